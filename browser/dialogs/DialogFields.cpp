/*
 * Reads text and numbers out of dialog items and formats channel values for them; bad input gives
 * an empty text or 0 rather than an error.
 */
#include "browser/dialogs/DialogFields.h"

#include "browser/state/Browser.h"
#include "browser/text/NumberText.h"
#include "platform/win/Dialog.h"
#include "platform/win/Window.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace kestraex {

std::string ItemText(HWND dialog, int id) {
  HWND item = GetDlgItem(dialog, id);
  if (!item) return {};
  const int n = GetWindowTextLength(item);
  // Room for the NUL that GetWindowText writes; the resize below takes it off.
  std::string text(static_cast<std::size_t>(n) + 1, '\0');
  GetWindowText(item, text.data(), n + 1);
  text.resize(static_cast<std::size_t>(std::max(n, 0)));
  return text;
}

double ReadNumber(const std::string& text) {
  std::size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  const char* first = text.data() + at;
  const char* last = text.data() + text.size();
  // from_chars does not accept a leading plus sign, which atof does.
  if (first < last && *first == '+') ++first;
  double value = 0;
  // from_chars is the C locale's strtod without the locale; it takes the longest number at the start.
  const auto r = std::from_chars(first, last, value, std::chars_format::general);
  // "abc" has no number and "1e999" is out of range; both give 0, so a caller can't tell them from
  // a typed 0.
  if (r.ec != std::errc() || !std::isfinite(value)) return 0;
  return value;
}

std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

// The channel is clamped to the table, so an index outside it borrows the decimals of the nearest
// end.
std::string FieldValueText(const Browser& b, int channel, double value) {
  const int decimals = b.File.ChannelDecimals[static_cast<std::size_t>(std::clamp(channel, 0, kMaxEntries))];
  return Trimmed(FormatFixed10(decimals, value));
}

}  // namespace kestraex
