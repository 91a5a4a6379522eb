/*
 * Turns delimited text files into lookup rows, case lists or plain lists of lines, with the
 * trimming and number parsing this takes. The readers share for_each_piece, which opens the file,
 * strips trailing white space and hands over one piece at a time until the callback returns false.
 * They clear their output before opening, so a file that can't be opened leaves it empty. Lookup
 * rows and case lists also get a numeric or text mode, judged from their content.
 */
#include "math/blocks/LookupFile.h"

#include <cctype>
#include <cstdlib>

#include "platform/com/HResult.h"
#include "platform/services/MachineRoot.h"
#include "platform/services/TextFiles.h"

namespace fmmath {

namespace {

constexpr HRESULT kCannotOpen = hr_of(0x8007001E);

// isspace is undefined for negative values other than EOF, and char may be signed, so bytes above
// 127 must pass through unsigned char.
bool space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Reads the named file piece by piece (fgets into 256 characters); false when it can't be opened.
template <class Each>
bool for_each_piece(std::string_view windows_path, Each&& each) {
  fm::TextReader reader;
  if (reader.open(fm::map_path(windows_path)) != 0) return false;
  std::string piece;
  while (reader.read_piece(piece, kPieceCapacity))
    if (!each(trim_right(piece))) break;
  // Stopping early still gives true, because the result speaks only of opening the file.
  return true;
}

}  // namespace

std::string trim_right(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && space(text[end - 1])) --end;
  return std::string(text.substr(0, end));
}

std::string trim(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size() && space(text[begin])) ++begin;
  return trim_right(text.substr(begin));
}

bool begins_with_number(std::string_view text, double* value) {
  // strtod needs a terminated string, which a string_view doesn't promise.
  const std::string copy(text);
  char* end = nullptr;
  const double x = std::strtod(copy.c_str(), &end);
  if (end == copy.c_str()) return false;
  if (value) *value = x;
  return true;
}

bool is_whole_number(std::string_view text, double* value) {
  const std::string t = trim(text);
  char* end = nullptr;
  const double x = std::strtod(t.c_str(), &end);
  // Empty text needs its own test: strtod takes nothing there, so end would equal the end of the
  // text and pass.
  if (t.empty() || end != t.c_str() + t.size()) return false;
  if (value) *value = x;
  return true;
}

HRESULT read_lookup_file(std::string_view windows_path, char delimiter, LookupRows& out) {
  out = LookupRows{};
  bool decided = false;
  const bool opened = for_each_piece(windows_path, [&](const std::string& line) {
    const std::size_t at = line.find(delimiter);
    if (at == std::string::npos) return true;
    const std::string_view key(line.data(), at);
    const std::string_view value = std::string_view(line).substr(at + 1);
    if (!decided) {
      decided = true;
      // The first piece holding the delimiter fixes the mode for good, even if its row is then
      // skipped. With a comma, "10,20" makes the file numeric and a later "abc,5" is dropped;
      // after a first "name,value", "10,20" is kept as two texts.
      out.mode = begins_with_number(key) && begins_with_number(value) ? CompareMode::Numeric : CompareMode::Text;
    }
    if (out.mode == CompareMode::Numeric) {
      double k = 0, v = 0;
      if (value.empty() || !begins_with_number(line, &k) || !begins_with_number(value, &v)) return true;
      out.keys.push_back(k);
      out.values.push_back(v);
    } else {
      std::string v = trim(value);
      if (v.empty()) return true;
      out.key_texts.push_back(trim(key));
      out.value_texts.push_back(std::move(v));
    }
    return out.size() < kMaxLookupRows;
  });
  return opened ? S_OK : kCannotOpen;
}

HRESULT read_case_file(std::string_view windows_path, char delimiter, CaseList& out) {
  out = CaseList{};
  std::size_t lines = 0;
  const bool opened = for_each_piece(windows_path, [&](const std::string& line) {
    std::size_t from = 0;
    while (out.items.size() < kMaxCases) {
      const std::size_t at = line.find(delimiter, from);
      // Empty fields count as cases: "1,,3" gives three items, and the empty one makes the list
      // Text.
      out.items.push_back(trim(std::string_view(line).substr(from, at == std::string::npos ? std::string::npos : at - from)));
      if (at == std::string::npos) break;
      from = at + 1;
    }
    return ++lines < kMaxCases && out.items.size() < kMaxCases;
  });
  if (!opened) return kCannotOpen;
  bool numeric = !out.items.empty();
  for (const std::string& item : out.items) {
    double x = 0;
    // After the first item that isn't a number the parse is skipped and 0 is pushed, so numbers
    // stays as long as items: "5", "x", "7" give 5, 0, 0.
    numeric = numeric && begins_with_number(item, &x);
    out.numbers.push_back(x);
  }
  out.mode = numeric ? CompareMode::Numeric : CompareMode::Text;
  return S_OK;
}

HRESULT read_file_lines(std::string_view windows_path, std::vector<std::string>& out, std::size_t max_lines) {
  out.clear();
  const bool opened = for_each_piece(windows_path, [&](const std::string& line) {
    out.push_back(line);
    return out.size() < max_lines;
  });
  return opened ? S_OK : kCannotOpen;
}

HRESULT read_file_lines_holding(std::string_view windows_path, char must_hold, std::vector<std::string>& out,
                                std::size_t max_lines) {
  out.clear();
  const bool opened = for_each_piece(windows_path, [&](const std::string& line) {
    if (line.find(must_hold) != std::string::npos) out.push_back(line);
    return out.size() < max_lines;
  });
  return opened ? S_OK : kCannotOpen;
}

}  // namespace fmmath
