// The lookup table file, read only: a text file read in pieces of at most 255 characters (a longer line is read
// as several lines), holding either key-value rows (Lookup) or a case list (Switch). Names are Windows paths,
// mapped into the machine root.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/com/WinTypes.h"

namespace fmmath {

enum class CompareMode { Numeric, Text };

// Rows of a lookup table: numbers in a numeric file, texts in a text file.
struct LookupRows {
  CompareMode mode = CompareMode::Text;
  std::vector<double> keys, values;            // numeric
  std::vector<std::string> key_texts, value_texts;  // text
  std::size_t size() const { return mode == CompareMode::Numeric ? keys.size() : key_texts.size(); }
};

// Cases of a switch: at most eight.
struct CaseList {
  CompareMode mode = CompareMode::Text;
  std::vector<std::string> items;  // trimmed
  std::vector<double> numbers;     // numeric: each item's number
  std::size_t size() const { return items.size(); }
};

inline constexpr std::size_t kMaxLookupRows = 512;
inline constexpr std::size_t kMaxCases = 8;
inline constexpr std::size_t kPieceCapacity = 256;  // 255 characters and the terminator

// S_OK (also for a file without rows), or 0x8007001E when the file can't be opened.
HRESULT read_lookup_file(std::string_view windows_path, char delimiter, LookupRows& out);
HRESULT read_case_file(std::string_view windows_path, char delimiter, CaseList& out);
// The pieces of a file with their trailing white space removed (the table pages show them); nullopt-like
// failure as above.
HRESULT read_file_lines(std::string_view windows_path, std::vector<std::string>& out, std::size_t max_lines = SIZE_MAX);
// The same, keeping only the pieces that hold must_hold; max_lines counts those kept.
HRESULT read_file_lines_holding(std::string_view windows_path, char must_hold, std::vector<std::string>& out,
                                std::size_t max_lines);

// Helpers shared with the table pages.
std::string trim(std::string_view text);
std::string trim_right(std::string_view text);
// strtod's reading: leading white space skipped; false when no character was taken as a number.
bool begins_with_number(std::string_view text, double* value = nullptr);
// The whole text (trimmed) is one number, nothing left over.
bool is_whole_number(std::string_view text, double* value = nullptr);

}  // namespace fmmath
