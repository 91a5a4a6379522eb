// Column identifiers and cell addresses of the spreadsheet blocks: letters to numbers and back, the reading of a
// column property ("3" is "C"), and "B7".
#pragma once

#include <string>
#include <string_view>

#include "platform/com/WinTypes.h"

namespace fmexcel {

// "B" and 7 give "B7".
std::string CellAddress(std::string_view column, LONG row);
// Upper-cased; "" is 1, one character its code - 64, more (first - 64) * 26 + (second - 64); outside 1..256, 1.
// Digits count as characters too ("A1" is 11).
LONG ColumnNumber(std::string_view text);
// n as a 16-bit value: 1..26 one letter, 27..256 two, anything else "".
std::string ColumnLetters(LONG n);
// Trimmed and upper-cased; a whole decimal number (not 0) whose integer part is 1..702 becomes its letters.
// Outside that range the text stays, so an address built from it is refused.
std::string NormalizeColumn(std::string_view text);

// Sign, digits with at most one decimal separator, an optional exponent, and nothing more. No hexadecimal,
// "inf" or "nan".
bool is_decimal_number(std::string_view text, char decimal = '.');

}  // namespace fmexcel
