// The runtime's functions that handler code calls on numbers, dates and text lines: Val, IsNumeric, Round,
// Format$, the list-item number form and Line Input.
#pragma once

#include <string>
#include <string_view>

#include "platform/com/WinTypes.h"

namespace fm {

// The leading number of a text with the point as decimal separator in every locale: blanks, tabs and line feeds
// anywhere are skipped; a sign, digits, one point, an exponent (E, sign, digits); "&H" / "&O" for a 32-bit
// whole number ("&HFFFFFFFF" is -1). Reading stops at the first character that cannot go on; no number gives 0.
// Past the double range it raises Overflow (fm::DispatchException, error 6).
double Val(std::string_view text);
// The same, answering CTL_E_OVERFLOW instead of raising.
HRESULT try_Val(std::string_view text, double* value);

// Whether the whole text is a number by the grammar of the configured locale (grouping, decimal separator and
// currency of the locale, unlike Val).
bool IsNumeric(std::string_view text);

// Rounded to `decimals` places, a half to the even neighbour (Round(12.5) is 12, Round(2.25, 1) is 2.2).
// Negative decimals raise "Invalid procedure call or argument" (error 5).
double Round(double x, int decimals = 0);

// Format$ of a number or a date value (days since 1899-12-30). A format with digit placeholders ("0", "#",
// ".", ",", "%", "E+") formats the number, a half rounded away from zero, with the locale's separators; up to
// three sections ";" for positive, negative and zero. A format with date and time codes ("d" to "dddddd", "m"
// to "mmmm", "yy", "yyyy", "h", "hh", "n", "nn", "s", "ss", "ttttt", "c", "AM/PM", "A/P"; case does not matter;
// "m" after an hour or before a second is the minute) formats the date. Texts in double quotes and characters
// after "\" stand as they are. An empty format gives the shortest text of the number.
std::string Format(double value, std::string_view format = {});

// The shortest text of a number as list files write it: point decimal whatever the locale, no zero before the
// point (".07", "-.5"), no blanks; at most 15 significant digits, 7 for a single.
std::string list_number_text(double x);
std::string list_number_text(float x);

// Line Input over the text of a file: the line starting at `at`, without its end (CR LF, a lone CR or a lone
// LF); a last line without an end is read too. Moves `at` past the line. false at the end of the text.
bool LineInput(std::string_view text, std::size_t& at, std::string& line);

}  // namespace fm
