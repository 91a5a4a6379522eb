// Reading list files, and the leading-number rule they share with NumericText.
#include "uicontrols/ListFile.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/services/MachineRoot.h"

namespace fmui {

std::optional<double> leading_number(std::string_view text) {
  std::string s;
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\n') s += c;
  std::size_t i = 0;
  if (s.size() >= 2 && s[0] == '&' && (s[1] == 'H' || s[1] == 'h' || s[1] == 'O' || s[1] == 'o')) {
    const unsigned base = (s[1] == 'H' || s[1] == 'h') ? 16 : 8;
    std::uint32_t v = 0;
    for (i = 2; i < s.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(s[i]);
      const int digit = std::isdigit(c) ? c - '0' : base == 16 && std::isxdigit(c) ? std::tolower(c) - 'a' + 10 : -1;
      if (digit < 0 || static_cast<unsigned>(digit) >= base) break;
      v = v * base + static_cast<unsigned>(digit);
    }
    return static_cast<double>(static_cast<std::int32_t>(v));  // 32 bits: "&HFFFFFFFF" is -1
  }
  std::string number;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) number += s[i++];
  bool point = false, digits = false;
  for (; i < s.size(); ++i) {
    if (std::isdigit(static_cast<unsigned char>(s[i]))) {
      number += s[i];
      digits = true;
    } else if (s[i] == '.' && !point) {
      number += s[i];
      point = true;
    } else {
      break;
    }
  }
  if (!digits) return 0.0;
  if (i < s.size() && (s[i] == 'E' || s[i] == 'e')) {
    std::string exponent = "e";
    std::size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) exponent += s[j++];
    const std::size_t first = j;
    while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) exponent += s[j++];
    if (j > first) number += exponent;
  }
  const double d = std::strtod(number.c_str(), nullptr);
  if (std::isinf(d)) return std::nullopt;
  return d;
}

bool LoadListFile(std::string_view file_name, ListTarget& list) {
  if (file_name.empty()) return false;
  const auto path = fm::map_path(file_name);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  list.Clear();
  SHORT counter = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find_first_of("\r\n", at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end;
    if (at < text.size() && text[at] == '\r') ++at;
    if (at < text.size() && text[at] == '\n') ++at;
    if (line.empty()) continue;
    const std::size_t comma = line.find(',');
    if (!list.AddItem(comma == std::string::npos ? line : line.substr(0, comma))) return false;  // full
    if (comma != std::string::npos && comma + 1 < line.size()) {
      const std::optional<double> number = leading_number(std::string_view(line).substr(comma + 1));
      if (!number || !list.SetItemData(counter, *number)) return false;  // out of range: the load stops here
    }
    ++counter;
  }
  list.SetListIndex(list.ListCount() > 0 ? 0 : -1);
  return true;
}

}  // namespace fmui
