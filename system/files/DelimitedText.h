// The delimited text file both file blocks share: values and arrays written as lines of fields, lines read back
// into numbers, texts and arrays, and the writer's file-name tokens.
#pragma once

#include "platform/com/Variant.h"

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace fmsystem {

// DELIMITER_TYPE: the delimiter is the character's code; fmNone writes nothing between fields.
enum DelimiterType : SHORT {
  fmNone = 0, fmTab = 9, fmSpace = 32, fmComma = 44, fmSemicolon = 59, fmColon = 58, fmForeslash = 47,
  fmBackslash = 92,
};

inline constexpr HRESULT kTypeNotWritable = static_cast<HRESULT>(0x80028CA0);
inline constexpr HRESULT kDimensionsNotWritable = static_cast<HRESULT>(0x80028CA1);

// The text one write adds to the file (LF line ends; the file is written in text mode): a scalar alone on a
// line, a vector one element per line, a matrix one line per index of its second dimension; in arrays every
// element is followed by the delimiter. S_OK, or the refusal (nothing to write then).
HRESULT format_value(const VARIANT& value, char delimiter, LONG precision, std::string& out);

// The index ranges of a one- or two-dimensional array (a vector's second range is 0..0).
struct ArrayRanges {
  LONG lb1 = 0, ub1 = -1, lb2 = 0, ub2 = 0;
};
ArrayRanges ranges_of(SAFEARRAY* psa);

// A new file's name: every "@" the local date "%m%d%y", then, when there is a "&", the counter goes up by one
// and every "&" becomes it.
std::string expand_file_name(std::string_view name, const std::tm& local, unsigned long& counter);

// One line as read: its fields' texts, whether each is a number, and the field count (a line of one field
// counts as 0, as an empty line does).
struct DelimitedLine {
  std::vector<std::string> texts;
  std::vector<double> numbers;
  std::vector<bool> numeric;
  std::size_t field_count = 0;
};
// The line's trailing white space is removed first (so trailing tabs or spaces as delimiters go with it).
DelimitedLine split_line(std::string_view line, char delimiter);

// The value of a read of these lines: empty, a scalar, a vector (one line's fields, or the first fields of
// several lines) or a matrix [field, line]; VT_R8 when every field is numeric, else VT_BSTR. E_OUTOFMEMORY
// when the array cannot be made, or would be larger than kMaxValueBytes (then nothing is allocated).
HRESULT build_value(const std::vector<DelimitedLine>& lines, fm::Variant& out);

// The most one read may hold: the array's elements, and the text of the lines read. A short first line of many
// fields above many short lines makes a matrix far larger than its file.
inline constexpr std::size_t kMaxValueBytes = std::size_t{64} << 20;

// The bytes of the array build_value makes of lines of at most `fields` fields (the widest), `count` lines.
std::size_t value_bytes(std::size_t fields, std::size_t count);

}  // namespace fmsystem
