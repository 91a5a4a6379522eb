/*
 * Holds what the string blocks share: the base profile they are constructed with, white space
 * trimming, and conversion between UTF-8 and code points. Blocks turn text into code points to
 * count and cut by character, then turn the pieces back with utf8_of. The two conversions are
 * exact inverses for input that starts as bytes, even malformed bytes, so text passes through a
 * block without loss.
 */
#include "system/strings/StringBlock.h"

namespace flstring {

namespace {

// All six are ASCII. Bytes of a multi-byte UTF-8 sequence are 0x80 or above, so trimming byte by
// byte cannot split a character.
constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";

fmmath::BaseProfile make_profile() {
  fmmath::BaseProfile p;
  p.cancel_groups = {0};
  p.order = fmmath::ReportOrder::ErrorOutFirst;
  p.no_memory_code = 14;
  p.divide_by_zero_text = false;
  return p;
}

}  // namespace

// Built on the first call, so static initializers in other files can use it whatever order they
// run in. Later calls return the same object.
const fmmath::BaseProfile& string_profile() {
  static const fmmath::BaseProfile profile = make_profile();
  return profile;
}

std::string_view trim_left(std::string_view s) {
  const std::size_t b = s.find_first_not_of(kWhiteSpace);
  // Text of white space alone gives npos, and substr(npos) would throw, hence the separate empty
  // result. Otherwise the view points into the caller's text and must not outlive it.
  return b == std::string_view::npos ? std::string_view{} : s.substr(b);
}

namespace {
// Stand-ins for bytes that begin no valid sequence, as lone low surrogates that no valid text holds.
constexpr char32_t kRawByte = 0xDC00;
}  // namespace

std::u32string code_points(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    // The lead byte gives the number of continuation bytes; -1 marks a byte that cannot start a
    // sequence. C3 A9 has one: (0x03 << 6) | 0x29 = 0xE9.
    const int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    char32_t cp = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
    bool valid = extra >= 0 && i + static_cast<std::size_t>(extra) < s.size();
    for (int k = 1; valid && k <= extra; ++k) {
      const auto c = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
      valid = (c & 0xC0) == 0x80;
      cp = (cp << 6) | (c & 0x3F);
    }
    constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    // Rejects overlong forms, values past U+10FFFF and surrogates. C0 80 decodes to 0, below the
    // least value 0x80 for two bytes, so it becomes two raw bytes.
    if (valid && extra > 0 && (cp < kLeast[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) valid = false;
    if (!valid) {
      out.push_back(kRawByte + b);
      // Only one byte is skipped, so the next is tried as a start of its own. A cut-off E2 82
      // yields 0xDCE2 and 0xDC82, two characters.
      ++i;
      continue;
    }
    out.push_back(cp);
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

std::string utf8_of(std::u32string_view cps) {
  std::string out;
  out.reserve(cps.size());
  for (const char32_t cp : cps) {
    if (cp >= kRawByte + 0x80 && cp <= kRawByte + 0xFF) {
      out.push_back(static_cast<char>(cp - kRawByte));
    } else if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

std::string_view trim_right(std::string_view s) {
  const std::size_t e = s.find_last_not_of(kWhiteSpace);
  return e == std::string_view::npos ? std::string_view{} : s.substr(0, e + 1);
}

std::string text_setting(const fm::Variant& value) { return value.to_text().value_or(""); }

LONG integer_setting(const fm::Variant& value, LONG def) { return value.to_i4().value_or(def); }

}  // namespace flstring
