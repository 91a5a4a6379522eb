// The private-profile calls over settings files in the machine root.
#include "platform/services/Profile.h"

#include "platform/services/Files.h"
#include "platform/services/MachineRoot.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>

namespace {

bool same_text(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lo = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
    if (lo(static_cast<unsigned char>(a[i])) != lo(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

std::string_view trimmed(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// The value of key in section, or nullopt.
std::optional<std::string> lookup(std::string_view section, std::string_view key, std::string_view file_name) {
  const auto text = fm::read_whole_file(fm::map_path(fm::profile_file_path(file_name)));
  if (!text) return std::nullopt;
  std::string_view rest = *text;
  bool in_section = false;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string_view line = trimmed(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      const std::size_t close = line.find(']');
      if (close == std::string_view::npos) continue;
      in_section = same_text(trimmed(line.substr(1, close - 1)), section);
      continue;
    }
    if (!in_section) continue;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos || !same_text(trimmed(line.substr(0, eq)), key)) continue;
    std::string_view value = trimmed(line.substr(eq + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    return std::string(value);
  }
  return std::nullopt;
}

}  // namespace

namespace fm {

std::string profile_file_path(std::string_view file_name) {
  if (file_name.find_first_of("\\/:") == std::string_view::npos) {
    return std::string(kWindowsFolder) + "\\" + std::string(file_name);
  }
  return full_windows_path(file_name);
}

}  // namespace fm

DWORD GetPrivateProfileStringA(const char* section, const char* key, const char* default_value, char* out,
                               DWORD size, const char* file_name) {
  if (!out || size == 0) return 0;
  out[0] = '\0';
  if (!section || !key || !file_name) return 0;
  const std::optional<std::string> value = lookup(section, key, file_name);
  const std::string text = value ? *value : std::string(default_value ? default_value : "");
  const std::size_t n = std::min<std::size_t>(text.size(), size - 1);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
  return static_cast<DWORD>(n);
}

UINT GetPrivateProfileIntA(const char* section, const char* key, INT default_value, const char* file_name) {
  if (!section || !key || !file_name) return static_cast<UINT>(default_value);
  const std::optional<std::string> value = lookup(section, key, file_name);
  if (!value) return static_cast<UINT>(default_value);
  std::string_view s = *value;
  bool negative = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  long long n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') break;
    n = std::min<long long>(n * 10 + (c - '0'), static_cast<long long>(INT_MAX) + 1);
  }
  if (negative) n = -n;
  n = std::clamp<long long>(n, INT_MIN, INT_MAX);
  return static_cast<UINT>(static_cast<INT>(n));
}
