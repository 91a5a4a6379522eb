// Numbers read out of a text by the value blocks: always a point decimal, whatever the locale. The grammar is
// optional leading blanks, an optional sign, digits with at most one point (at least one digit), then an optional
// exponent (e or E, an optional sign, digits). Hex, "inf", "nan" and the like are no numbers, and a number that
// does not fit a double (1e400) is refused, so NaN and infinity never come from text.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/com/Variant.h"

namespace fmcore {

struct DecimalRead {
  std::size_t consumed = 0;  // characters that form the number; 0 when the text starts with none
  double value = 0.0;
  bool overflow = false;     // the number was read but does not fit a double
};
// Reads the longest number at the start of the text, as strtod would in the C locale.
DecimalRead read_decimal(std::string_view text);

// A Constant's value from its text: "True"/"False" (any case) as VT_BOOL; a whole text that is a number as VT_I4
// when it is a 32-bit integer, else VT_R8 (an empty text is VT_I4 0); anything else the text as a BSTR.
fm::Variant ParseConstantText(std::string_view text);

// A Variable's value from its text: VT_R8 when the whole text is a number, else the text as a BSTR.
fm::Variant ParseVariableText(std::string_view text);

}  // namespace fmcore
