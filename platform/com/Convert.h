// VariantChangeType: the one conversion routine between VARIANT types, in the configured number locale, and the
// text-number grammar it and IsNumeric-style checks share.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/com/Variant.h"

constexpr USHORT VARIANT_NOVALUEPROP = 0x01;     // objects are not asked for their default value
constexpr USHORT VARIANT_ALPHABOOL = 0x02;       // BOOL to text gives "True"/"False" instead of "-1"/"0"
constexpr USHORT VARIANT_NOUSEROVERRIDE = 0x04;
constexpr USHORT VARIANT_LOCALBOOL = 0x10;       // as ALPHABOOL, with the locale's words

constexpr LCID LOCALE_NEUTRAL = 0x0000;
constexpr LCID LOCALE_INVARIANT = 0x007F;        // always the C locale; any other LCID: the configured one

// dest may be src (in place). A BYREF source converts as the value it refers to. On failure dest is left as it
// was. Errors: DISP_E_TYPEMISMATCH (no conversion, or text that is no number), DISP_E_OVERFLOW (out of the
// target's range), DISP_E_BADVARTYPE, E_OUTOFMEMORY.
HRESULT VariantChangeType(VARIANT* pvargDest, const VARIANT* pvarSrc, USHORT wFlags, VARTYPE vt);
HRESULT VariantChangeTypeEx(VARIANT* pvargDest, const VARIANT* pvarSrc, LCID lcid, USHORT wFlags, VARTYPE vt);

namespace fm {

// ---- Number locale ---------------------------------------------------------------------------------------------

struct NumberLocale {
  char16_t decimal = u'.';
  char16_t grouping = 0;  // 0: no grouping separator
  std::u16string currency = u"$";
  std::u16string true_word = u"True";
  std::u16string false_word = u"False";

  static NumberLocale c_locale();       // point decimal, no grouping
  static NumberLocale decimal_comma();  // comma decimal, point grouping, euro sign
  static NumberLocale english();        // point decimal, comma grouping, "$"
};

// The locale every conversion without LOCALE_INVARIANT uses. At start it is the one the environment variable
// FLOWMESH_LOCALE names ("C", the default, "decimal-comma" or "english").
const NumberLocale& number_locale();
void set_number_locale(const NumberLocale& locale);
void reset_number_locale();

// Selects a locale for one scope (tests run the same table in both).
class ScopedNumberLocale {
 public:
  explicit ScopedNumberLocale(const NumberLocale& locale) : m_saved(number_locale()) { set_number_locale(locale); }
  ~ScopedNumberLocale() { set_number_locale(m_saved); }
  ScopedNumberLocale(const ScopedNumberLocale&) = delete;
  ScopedNumberLocale& operator=(const ScopedNumberLocale&) = delete;

 private:
  NumberLocale m_saved;
};

// ---- The text-number grammar -----------------------------------------------------------------------------------

// Blanks around; a leading currency symbol (before or after the sign); a sign; digits, with the locale's grouping
// separator between them; one decimal separator; an exponent (E, sign, digits); or "&H" hex / "&O" octal digits
// for a whole number (read as 32 bits: "&HFFFFFFFF" is -1).
struct TextNumber {
  enum class Status { Ok, NotANumber, Overflow } status = Status::NotANumber;
  bool negative = false;
  std::string digits;  // significant digits, no leading zeros ("" for zero)
  int exponent = 0;    // value = digits x 10^exponent
};
TextNumber parse_number_text(std::u16string_view text, const NumberLocale& locale);
// Whether the text is a number by the grammar (IsNumeric's acceptance): Ok or Overflow.
bool is_numeric_text(std::u16string_view text, const NumberLocale& locale);

// Shortest text that reads back as the same value: at most 15 (R8) or 7 (R4) significant digits, "1E+20"
// style beyond them, the locale's decimal separator.
std::u16string format_r8(double x, const NumberLocale& locale);
std::u16string format_r4(float x, const NumberLocale& locale);
// The same texts in UTF-8, written over out (whose storage a caller formatting many numbers reuses).
void format_r8_utf8(double x, const NumberLocale& locale, std::string& out);
void format_r4_utf8(float x, const NumberLocale& locale, std::string& out);

// Dates (days since 1899-12-30, the fraction's size the time of day) as "2026-12-27 17:02:30", the date alone at
// midnight and the time alone on day 0; the same forms read back (also "T" between date and time, no seconds).
std::u16string format_date(DATE d);
std::optional<DATE> parse_date_text(std::u16string_view text);

}  // namespace fm
