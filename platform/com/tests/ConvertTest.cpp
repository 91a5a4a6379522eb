/*
 * Checks VariantChangeType, VariantChangeTypeEx and the number formatters, largely through tables
 * that pair an input and a target type with the expected text. Many cases go through converted(),
 * which turns a result or a failure code into one string, so that a row can expect either. Tests
 * that depend on separators install a NumberLocale through ScopedNumberLocale for the length of a
 * scope, and the others run under the default one. Beyond single values, the tests cover what a
 * failed conversion leaves behind, numbers that go to text and back, objects with a default value,
 * and dates.
 */
#include "platform/com/Convert.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Memory.h"
#include "platform/com/SafeArray.h"
#include "platform/com/Unknown.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>

namespace {

// The result of a conversion as "I4 5" or the failure's HRESULT name.
std::string converted(const VARIANT& from, VARTYPE to, USHORT flags = 0) {
  // A fresh EMPTY destination for each call, so nothing from an earlier conversion can show up in
  // the described result.
  fm::Variant out;
  const HRESULT hr = VariantChangeType(&out, &from, flags, to);
  if (hr == DISP_E_BADVARTYPE) return "DISP_E_BADVARTYPE";
  if (FAILED(hr)) return fm::hresult_name(hr);
  return fm::describe(out);
}

// Makes a DECIMAL from text, because a double literal could not carry digits such as
// 79228162514264337593543950335. The check is EXPECT_EQ since ASSERT_EQ works only in functions
// that return void; after a failed parse v is still returned and the row that uses it goes on.
fm::Variant dec(const char* text) {
  fm::Variant v(text);
  EXPECT_EQ(v.change_type(VT_DECIMAL), S_OK) << text;
  return v;
}

// An object that offers IUnknown and nothing more. It has no default value to read, so conversions
// to numbers or text must refuse it, and so must a conversion to VT_DISPATCH.
class Counted final : public fm::ComObject<IUnknown> {};

// Every case the blocks rely on, in the default (C) locale.
TEST(Convert, ConversionTable) {
  const double inf = std::numeric_limits<double>::infinity();
  auto obj = fm::make_object<Counted>();
  struct Case { fm::Variant from; VARTYPE to; USHORT flags; const char* expected; };
  // Currency rows give the raw integer, scaled by 10000: 25000 is 2.5 and becomes I4 2, while
  // 15000 is 1.5 and also becomes 2, the even neighbour. The range check applies after rounding:
  // 32766.5 goes to 32766 and fits I2, 32767.5 would go to 32768 and overflows, and -32768.5 goes
  // to -32768 and fits. In the same way -0.5 fits UI1 as 0, but 255.5 would be 256.
  const Case cases[] = {
      // any scalar to BOOL: non-zero is TRUE; EMPTY is FALSE; text takes numbers and the words
      {fm::Variant(5), VT_BOOL, 0, "BOOL -1"},
      {fm::Variant(0), VT_BOOL, 0, "BOOL 0"},
      {fm::Variant(0.25), VT_BOOL, 0, "BOOL -1"},
      {fm::Variant(0.0f), VT_BOOL, 0, "BOOL 0"},
      {fm::Variant(std::int16_t(-2)), VT_BOOL, 0, "BOOL -1"},
      {fm::Variant(), VT_BOOL, 0, "BOOL 0"},
      {fm::Variant("True"), VT_BOOL, 0, "BOOL -1"},
      {fm::Variant(" false "), VT_BOOL, 0, "BOOL 0"},
      {fm::Variant("TRUE"), VT_BOOL, 0, "BOOL -1"},
      {fm::Variant("1"), VT_BOOL, 0, "BOOL -1"},
      {fm::Variant("0"), VT_BOOL, 0, "BOOL 0"},
      {fm::Variant("-2.5"), VT_BOOL, 0, "BOOL -1"},
      {fm::Variant("yes"), VT_BOOL, 0, "DISP_E_TYPEMISMATCH"},
      {fm::Variant(""), VT_BOOL, 0, "DISP_E_TYPEMISMATCH"},
      {fm::Variant::boolean_raw(1), VT_BOOL, 0, "BOOL 1"},  // same type: the value is kept
      // BOOL to text and numbers
      {fm::Variant(true), VT_BSTR, 0, "BSTR \"-1\""},
      {fm::Variant(false), VT_BSTR, 0, "BSTR \"0\""},
      {fm::Variant::boolean_raw(1), VT_BSTR, 0, "BSTR \"-1\""},
      {fm::Variant(true), VT_BSTR, VARIANT_ALPHABOOL, "BSTR \"True\""},
      {fm::Variant(false), VT_BSTR, VARIANT_ALPHABOOL, "BSTR \"False\""},
      {fm::Variant::boolean_raw(1), VT_I4, 0, "I4 1"},
      {fm::Variant(true), VT_R8, 0, "R8 -1"},
      // numbers to text
      {fm::Variant(5), VT_BSTR, 0, "BSTR \"5\""},
      {fm::Variant(-2147483647 - 1), VT_BSTR, 0, "BSTR \"-2147483648\""},
      {fm::Variant(2.5), VT_BSTR, 0, "BSTR \"2.5\""},
      {fm::Variant(1e20), VT_BSTR, 0, "BSTR \"1E+20\""},
      {fm::Variant(0.1f), VT_BSTR, 0, "BSTR \"0.1\""},
      {fm::Variant(1.0f / 3), VT_BSTR, 0, "BSTR \"0.3333333\""},
      {fm::Variant(1.0 / 3), VT_BSTR, 0, "BSTR \"0.333333333333333\""},
      {fm::Variant(std::uint64_t(~0ull)), VT_BSTR, 0, "BSTR \"18446744073709551615\""},
      {fm::Variant::currency(25000), VT_BSTR, 0, "BSTR \"2.5\""},
      {fm::Variant(), VT_BSTR, 0, "BSTR \"\""},
      // text to numbers and to a stored VARTYPE
      {fm::Variant("3"), VT_I4, 0, "I4 3"},
      {fm::Variant("5"), VT_UI2, 0, "UI2 5"},
      {fm::Variant(" 2.5 "), VT_R8, 0, "R8 2.5"},
      {fm::Variant("1E+20"), VT_R8, 0, "R8 1e+20"},
      {fm::Variant("&H10"), VT_I2, 0, "I2 16"},
      {fm::Variant("abc"), VT_I4, 0, "DISP_E_TYPEMISMATCH"},
      {fm::Variant("1e400"), VT_R8, 0, "DISP_E_OVERFLOW"},
      {fm::Variant("1e10"), VT_I4, 0, "DISP_E_OVERFLOW"},
      {fm::Variant("1e39"), VT_R4, 0, "DISP_E_OVERFLOW"},
      {fm::Variant("1e-400"), VT_R8, 0, "R8 0"},
      // any to R8; failure is reported
      {fm::Variant(std::int16_t(7)), VT_R8, 0, "R8 7"},
      {fm::Variant(), VT_R8, 0, "R8 0"},
      {fm::Variant::null(), VT_R8, 0, "DISP_E_TYPEMISMATCH"},
      // float to integer: a half goes to the even neighbour; out of range is overflow
      {fm::Variant(0.5), VT_I4, 0, "I4 0"},
      {fm::Variant(1.5), VT_I4, 0, "I4 2"},
      {fm::Variant(2.5), VT_I4, 0, "I4 2"},
      {fm::Variant(-2.5), VT_I4, 0, "I4 -2"},
      {fm::Variant(-3.5), VT_I4, 0, "I4 -4"},
      {fm::Variant(2.4999), VT_I4, 0, "I4 2"},
      {fm::Variant(2.5f), VT_I2, 0, "I2 2"},
      {fm::Variant(32766.5), VT_I2, 0, "I2 32766"},
      {fm::Variant(32767.5), VT_I2, 0, "DISP_E_OVERFLOW"},
      {fm::Variant(-32768.5), VT_I2, 0, "I2 -32768"},
      {fm::Variant(2147483647.5), VT_I4, 0, "DISP_E_OVERFLOW"},
      {fm::Variant(-0.5), VT_UI1, 0, "UI1 0"},
      {fm::Variant(255.5), VT_UI1, 0, "DISP_E_OVERFLOW"},
      {fm::Variant(inf), VT_I4, 0, "DISP_E_OVERFLOW"},
      {fm::Variant(std::nan("")), VT_I4, 0, "DISP_E_OVERFLOW"},
      {fm::Variant(9.3e18), VT_I8, 0, "DISP_E_OVERFLOW"},
      {fm::Variant(1.8e19), VT_UI8, 0, "UI8 18000000000000000000"},
      {fm::Variant(1.85e19), VT_UI8, 0, "DISP_E_OVERFLOW"},
      {fm::Variant(1e300), VT_I4, 0, "DISP_E_OVERFLOW"},
      {fm::Variant(-1e300), VT_UI8, 0, "DISP_E_OVERFLOW"},
      {fm::Variant::currency(-25000), VT_I2, 0, "I2 -2"},
      {fm::Variant(std::uint64_t(~0ull)), VT_R8, 0, "R8 18446744073709551616"},
      {fm::Variant(std::int64_t(-5)), VT_UI1, 0, "DISP_E_OVERFLOW"},
      {fm::Variant(1e39), VT_R4, 0, "DISP_E_OVERFLOW"},
      {fm::Variant(70000), VT_I2, 0, "DISP_E_OVERFLOW"},
      {fm::Variant(-1), VT_UI4, 0, "DISP_E_OVERFLOW"},
      {fm::Variant("2.5"), VT_I4, 0, "I4 2"},
      {fm::Variant("3.5"), VT_I4, 0, "I4 4"},
      {fm::Variant("2.50000000000000000001"), VT_I4, 0, "I4 3"},  // exact: beyond what a double holds
      {fm::Variant("-0.5"), VT_I4, 0, "I4 0"},
      {fm::Variant("0.0000001"), VT_I4, 0, "I4 0"},
      // integer widening and narrowing (argument coercion)
      {fm::Variant(std::int16_t(-7)), VT_I4, 0, "I4 -7"},
      {fm::Variant(2.5), VT_R4, 0, "R4 2.5"},
      {fm::Variant(100), VT_UI1, 0, "UI1 100"},
      // currency and decimal
      {fm::Variant(1.23456), VT_CY, 0, "CY 12346/10000"},
      {fm::Variant(0.00005), VT_CY, 0, "CY 0/10000"},
      {fm::Variant::currency(15000), VT_I4, 0, "I4 2"},
      {fm::Variant::currency(25000), VT_I4, 0, "I4 2"},
      {fm::Variant("123.456"), VT_DECIMAL, 0, "DECIMAL 123.456"},
      {fm::Variant(0.1), VT_DECIMAL, 0, "DECIMAL 0.1"},
      {dec("-2.5"), VT_I4, 0, "I4 -2"},
      {dec("79228162514264337593543950335"), VT_R8, 0, "R8 7.922816251426434e+28"},
      {fm::Variant("79228162514264337593543950336"), VT_DECIMAL, 0, "DISP_E_OVERFLOW"},
      {dec("0.1"), VT_BSTR, 0, "BSTR \"0.1\""},
      // date is a double
      {fm::Variant::from_date(36526.5), VT_R8, 0, "R8 36526.5"},
      {fm::Variant(36526.5), VT_DATE, 0, "DATE 36526.5"},
      {fm::Variant(1e10), VT_DATE, 0, "DISP_E_OVERFLOW"},
      // VT_ERROR, NULL, arrays and objects have no scalar form
      {fm::Variant::error(E_FAIL), VT_BSTR, 0, "DISP_E_TYPEMISMATCH"},
      {fm::Variant::missing(), VT_I4, 0, "DISP_E_TYPEMISMATCH"},
      {fm::Variant::null(), VT_BSTR, 0, "DISP_E_TYPEMISMATCH"},
      {fm::Variant::null(), VT_BOOL, 0, "DISP_E_TYPEMISMATCH"},
      {fm::Variant::null(), VT_NULL, 0, "NULL"},
      {fm::Variant(fm::SafeArray::create_vector(VT_R4, 3)), VT_R8, 0, "DISP_E_TYPEMISMATCH"},
      {fm::Variant(fm::SafeArray::create_vector(VT_R4, 3)), VT_BSTR, 0, "DISP_E_TYPEMISMATCH"},
      {fm::Variant(fm::SafeArray::create_vector(VT_R4, 3)), VT_ARRAY | VT_R4, 0, "ARRAY|R4 [3]"},
      {fm::Variant(fm::SafeArray::create_vector(VT_R4, 3)), VT_ARRAY | VT_R8, 0, "DISP_E_TYPEMISMATCH"},
      {fm::Variant(static_cast<IUnknown*>(obj.get())), VT_I4, 0, "DISP_E_TYPEMISMATCH"},
      {fm::Variant(static_cast<IUnknown*>(obj.get())), VT_BSTR, 0, "DISP_E_TYPEMISMATCH"},
      {fm::Variant(static_cast<IUnknown*>(obj.get())), VT_UNKNOWN, 0, "UNKNOWN object"},
      {fm::Variant(static_cast<IUnknown*>(obj.get())), VT_DISPATCH, 0, "DISP_E_TYPEMISMATCH"},
      {fm::Variant(5), VT_DISPATCH, 0, "DISP_E_TYPEMISMATCH"},
      {fm::Variant(5), VT_ERROR, 0, "DISP_E_TYPEMISMATCH"},
  };
  // The rows share one EXPECT_EQ, so the message gives the source value and the target type to
  // tell which row failed.
  for (const auto& c : cases)
    EXPECT_EQ(converted(c.from, c.to, c.flags), c.expected)
        << fm::describe(c.from) << " -> " << fm::vartype_name(c.to);
}

TEST(Convert, ByReferenceSourcesConvertTheReferredValue) {
  SHORT i2 = 12;
  BSTR text = SysAllocString(u"7.25");
  // A plain VARIANT that is not cleared at the end: it only points at i2 and text, which belong to
  // this test.
  VARIANT ref;
  VariantInit(&ref);
  ref.vt = VT_BYREF | VT_I2;
  ref.piVal = &i2;
  EXPECT_EQ(converted(ref, VT_I4), "I4 12");
  // The pointers share one union, so the type tag and the pointer have to change together; a tag
  // left at VT_I2 would have the string pointer read as a SHORT.
  ref.vt = VT_BYREF | VT_BSTR;
  ref.pbstrVal = &text;
  EXPECT_EQ(converted(ref, VT_R8), "R8 7.25");
  // VT_BYREF is taken on the source side only; as a target type it is refused with its own code,
  // not as a type mismatch.
  EXPECT_EQ(converted(ref, VT_BYREF | VT_R8), "DISP_E_BADVARTYPE");
  // ref merely borrowed the string, so it is freed here, after the last conversion that reads
  // through the reference.
  SysFreeString(text);
}

TEST(Convert, InPlaceAndFailureLeaveNoTrace) {
  fm::Variant v("41");
  // Source and destination are the same VARIANT, so the text must be read before it is released,
  // and the number written only after that.
  ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_I4), S_OK);  // the old BSTR is freed (the sanitizer build checks)
  EXPECT_EQ(fm::describe(v), "I4 41");

  // The destination starts with a value that the conversion could not produce, so an early clear
  // or a partial write would show in the check below.
  fm::Variant dest(9);
  fm::Variant bad("not a number");
  EXPECT_EQ(VariantChangeType(&dest, &bad, 0, VT_I4), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(fm::describe(dest), "I4 9");
  {
    // Turning I4 9 into a BSTR needs a new string, which makes this conversion fail for want of
    // memory. The inner block limits the failure to that one call, so the describe after it runs
    // normally. As source and destination are one VARIANT, the 9 must survive the failed attempt.
    fm::AllocationFailure fail;
    EXPECT_EQ(VariantChangeType(&dest, &dest, 0, VT_BSTR), E_OUTOFMEMORY);
  }
  EXPECT_EQ(fm::describe(dest), "I4 9");
}

// One table for the text-number grammar, run in every locale of ours. In the texts '@' stands for the locale's
// decimal separator, '#' for its grouping separator and '$' for its currency symbol. The locales with grouping
// (decimal comma, English) share the second column.
TEST(Convert, TextNumberGrammarInEveryLocale) {
  struct Case { const char* text; const char* c_locale; const char* grouping_locale; };
  // Malformed text is a type mismatch, while well-formed text that is too large is an overflow and
  // text that is too small becomes 0, even when the exponent itself is huge. Hex is read as a
  // signed 32-bit value: &HFFFFFFFF gives -1, and &H100000000, which needs one more bit,
  // overflows. A sign may stand before or after a leading currency symbol, but not before &H.
  const Case cases[] = {
      {"5", "R8 5", "R8 5"},
      {"  -5\t", "R8 -5", "R8 -5"},
      {"+5", "R8 5", "R8 5"},
      {"2@5", "R8 2.5", "R8 2.5"},
      {"@5", "R8 0.5", "R8 0.5"},
      {"5@", "R8 5", "R8 5"},
      {"-1@5E3", "R8 -1500", "R8 -1500"},
      {"1@5e-3", "R8 0.0015", "R8 0.0015"},
      {"1E+20", "R8 1e+20", "R8 1e+20"},
      {"&H1F", "R8 31", "R8 31"},
      {"&hff", "R8 255", "R8 255"},
      {"&O17", "R8 15", "R8 15"},
      {"&HFFFFFFFF", "R8 -1", "R8 -1"},
      {"&H100000000", "DISP_E_OVERFLOW", "DISP_E_OVERFLOW"},
      {"$5", "R8 5", "R8 5"},
      {"-$5", "R8 -5", "R8 -5"},
      {"$ -5@5", "R8 -5.5", "R8 -5.5"},
      {"1#234", "DISP_E_TYPEMISMATCH", "R8 1234"},       // no grouping in the C locale
      {"1#234#567@5", "DISP_E_TYPEMISMATCH", "R8 1234567.5"},
      {"#1", "DISP_E_TYPEMISMATCH", "DISP_E_TYPEMISMATCH"},
      {"1#", "DISP_E_TYPEMISMATCH", "DISP_E_TYPEMISMATCH"},
      {"1@2@3", "DISP_E_TYPEMISMATCH", "DISP_E_TYPEMISMATCH"},
      {"", "DISP_E_TYPEMISMATCH", "DISP_E_TYPEMISMATCH"},
      {"   ", "DISP_E_TYPEMISMATCH", "DISP_E_TYPEMISMATCH"},
      {"@", "DISP_E_TYPEMISMATCH", "DISP_E_TYPEMISMATCH"},
      {"-", "DISP_E_TYPEMISMATCH", "DISP_E_TYPEMISMATCH"},
      {"E5", "DISP_E_TYPEMISMATCH", "DISP_E_TYPEMISMATCH"},
      {"1E", "DISP_E_TYPEMISMATCH", "DISP_E_TYPEMISMATCH"},
      {"1E+", "DISP_E_TYPEMISMATCH", "DISP_E_TYPEMISMATCH"},
      {"5-", "DISP_E_TYPEMISMATCH", "DISP_E_TYPEMISMATCH"},
      {"5$", "DISP_E_TYPEMISMATCH", "DISP_E_TYPEMISMATCH"},
      {"1 2", "DISP_E_TYPEMISMATCH", "DISP_E_TYPEMISMATCH"},
      {"&H", "DISP_E_TYPEMISMATCH", "DISP_E_TYPEMISMATCH"},
      {"&HG", "DISP_E_TYPEMISMATCH", "DISP_E_TYPEMISMATCH"},
      {"&O8", "DISP_E_TYPEMISMATCH", "DISP_E_TYPEMISMATCH"},
      {"-&H1", "DISP_E_TYPEMISMATCH", "DISP_E_TYPEMISMATCH"},
      {"0x10", "DISP_E_TYPEMISMATCH", "DISP_E_TYPEMISMATCH"},
      {"inf", "DISP_E_TYPEMISMATCH", "DISP_E_TYPEMISMATCH"},
      {"nan", "DISP_E_TYPEMISMATCH", "DISP_E_TYPEMISMATCH"},
      {"1e400", "DISP_E_OVERFLOW", "DISP_E_OVERFLOW"},
      {"1e999999999999", "DISP_E_OVERFLOW", "DISP_E_OVERFLOW"},
      {"1e-999999999999", "R8 0", "R8 0"},
      {"000123@4500", "R8 123.45", "R8 123.45"},
  };
  const fm::NumberLocale locales[] = {fm::NumberLocale::c_locale(), fm::NumberLocale::decimal_comma(),
                                      fm::NumberLocale::english()};
  for (const auto& locale : locales) {
    // Lives for one pass of the outer loop, so the conversions below run under the same locale
    // that the texts are built from.
    fm::ScopedNumberLocale scoped(locale);
    for (const auto& c : cases) {
      std::u16string text;
      for (char16_t ch : fm::utf8_to_utf16(c.text)) {
        // Puts the locale's own characters in place of the marks: in the English locale
        // "1#234#567@5" becomes "1,234,567.5". A locale without grouping has 0 there, so '#' stays
        // a literal '#' and the text must be refused, as the first column expects.
        if (ch == u'@') text += locale.decimal;
        else if (ch == u'#') text += locale.grouping ? locale.grouping : u'#';
        else if (ch == u'$') text += locale.currency;
        else text += ch;
      }
      // Having no grouping separator is what selects the first column; a new locale in the list is
      // matched to its column by this test alone.
      const bool c_locale = locale.grouping == 0;
      const std::string expected = c_locale ? c.c_locale : c.grouping_locale;
      EXPECT_EQ(converted(fm::Variant(text), VT_R8), expected) << c.text << " (" << char(locale.decimal) << char(locale.grouping ? locale.grouping : ' ') << ")";
      // is_numeric_text must agree with the conversion about the grammar, not about the range:
      // "1e400" overflows as R8 but still counts as numeric, so only a type mismatch means false.
      EXPECT_EQ(fm::is_numeric_text(text, locale), expected != "DISP_E_TYPEMISMATCH") << c.text;
    }
  }
}

// The English entry of the table reads the texts of an English system as they are written there.
TEST(Convert, EnglishLocaleTexts) {
  fm::ScopedNumberLocale english(fm::NumberLocale::english());
  // In "1.000,5" the grouping comma comes after the decimal point, which is refused, so a text
  // written for a decimal-comma system is not quietly misread here.
  struct Case { const char16_t* text; const char* r8; } cases[] = {
      {u"1,000", "R8 1000"},
      {u"1,000.5", "R8 1000.5"},
      {u"$5", "R8 5"},
      {u"-$1,234,567.25", "R8 -1234567.25"},
      {u"1.000,5", "DISP_E_TYPEMISMATCH"},
      {u"1,0000", "R8 10000"},  // grouping is not checked for threes, as in the other locales
  };
  for (const Case& c : cases) EXPECT_EQ(converted(fm::Variant(c.text), VT_R8), c.r8) << fm::utf16_to_utf8(c.text);
  EXPECT_EQ(converted(fm::Variant(1000.5), VT_BSTR), "BSTR \"1000.5\"");  // numbers print without grouping
}

// Number to text: shortest form within the type's digits, in both locales ('@' is the decimal separator).
TEST(Convert, NumberTextInBothLocales) {
  struct Case { fm::Variant v; const char* text; bool reads_back = true; };
  // Plain notation holds while the decimal exponent is at least -4 and below the type's digit
  // count, 15 for R8 and 7 for R4. So 0.0001 stays plain and 0.00001 becomes 1E-05;
  // 123456789012345 stays plain and 1e15 does not. Rows marked false need more digits than are
  // printed: 16777216 as R4 is cut to 1.677722E+07, which reads back as 16777220.
  const Case cases[] = {
      {fm::Variant(2.5), "2@5"},
      {fm::Variant(-2.5), "-2@5"},
      {fm::Variant(0.1), "0@1"},
      {fm::Variant(0.0001), "0@0001"},
      {fm::Variant(0.00001), "1E-05"},
      {fm::Variant(1.5e-300), "1@5E-300"},
      {fm::Variant(1e15), "1E+15"},
      {fm::Variant(123456789012345.0), "123456789012345"},
      {fm::Variant(1234567890123456.0), "1@23456789012346E+15", false},  // 16 digits
      {fm::Variant(-0.0), "0"},
      {fm::Variant(100.0), "100"},
      {fm::Variant(16777216.0f), "1@677722E+07", false},
      {fm::Variant(1234567.0f), "1234567"},
      {fm::Variant(3.14159274f), "3@141593", false},
      {fm::Variant(1e-10f), "1E-10"},
      {fm::Variant::currency(12345), "1@2345"},
      {fm::Variant::currency(-50000), "-5"},
      {fm::Variant(123456), "123456"},
  };
  const fm::NumberLocale locales[] = {fm::NumberLocale::c_locale(), fm::NumberLocale::decimal_comma(),
                                      fm::NumberLocale::english()};
  for (const auto& locale : locales) {
    fm::ScopedNumberLocale scoped(locale);
    for (const auto& c : cases) {
      std::string expected = c.text;
      for (char& ch : expected)
        if (ch == '@') ch = static_cast<char>(locale.decimal);
      fm::Variant out;
      ASSERT_EQ(VariantChangeType(&out, &c.v, 0, VT_BSTR), S_OK);
      EXPECT_EQ(fm::bstr_to_utf8(out.bstrVal), expected) << fm::describe(c.v);
      // The UTF-8 formatting gives the same text, over whatever its buffer held.
      std::string utf8 = "stale text longer than any number";
      // Only R4 and R8 have a UTF-8 formatter to compare; the currency and integer rows go
      // straight on to the read-back.
      if (c.v.vt == VT_R4 || c.v.vt == VT_R8) {
        if (c.v.vt == VT_R4) fm::format_r4_utf8(c.v.fltVal, locale, utf8);
        else fm::format_r8_utf8(c.v.dblVal, locale, utf8);
        EXPECT_EQ(utf8, expected) << fm::describe(c.v);
      }
      // What is written reads back as the same value, when the type's digits hold it.
      if (!c.reads_back) continue;
      fm::Variant back;
      // Reads back into the source's own type, because the descriptions compared next include the
      // type name as well as the value.
      ASSERT_EQ(VariantChangeType(&back, &out, 0, c.v.vt), S_OK) << expected;
      // Negative zero is printed as "0", so its sign is lost in the text and plain zero is the
      // right value to get back.
      EXPECT_EQ(fm::describe(back), fm::describe(c.v) == "R8 -0" ? "R8 0" : fm::describe(c.v));
    }
  }
}

// A separator beyond ASCII and the values without digits come out the same in UTF-8 as in UTF-16.
TEST(Convert, NumberTextsInUtf8MatchUtf16) {
  // This locale is handed to the formatters directly and not installed. Its separator takes two
  // bytes in UTF-8, so a formatter that wrote the separator as a single char would be caught here.
  fm::NumberLocale arabic;
  arabic.decimal = u'\u066B';
  const double values[] = {2.5, -0.00012, 1.5e20, 0.0, std::nan(""), -std::numeric_limits<double>::infinity()};
  for (const fm::NumberLocale& locale : {arabic, fm::NumberLocale::decimal_comma()}) {
    for (double x : values) {
      // The buffer starts with old text, and the R4 call below then finds the R8 text in it, so
      // both formatters must replace what is there and not append.
      std::string utf8 = "stale";
      fm::format_r8_utf8(x, locale, utf8);
      EXPECT_EQ(utf8, fm::utf16_to_utf8(fm::format_r8(x, locale))) << x;
      fm::format_r4_utf8(static_cast<float>(x), locale, utf8);
      EXPECT_EQ(utf8, fm::utf16_to_utf8(fm::format_r4(static_cast<float>(x), locale))) << x;
    }
  }
  std::string text;
  // Pins the expected bytes by hand, since the loop above only shows that the two formatters agree
  // and would miss a mistake they share.
  fm::format_r8_utf8(2.5, arabic, text);
  EXPECT_EQ(text, "2\u066B5");
}

// Across magnitudes: the text reads back as the value at the type's digits (15 for R8, 7 for R4).
TEST(Convert, NumberTextsReadBackAtTheirPrecision) {
  // The fixed seed repeats the same sequence from run to run, so a failing value can be
  // reproduced.
  std::mt19937_64 gen(7);
  std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
  std::uniform_int_distribution<int> exponent(-40, 40);
  const fm::NumberLocale locales[] = {fm::NumberLocale::c_locale(), fm::NumberLocale::decimal_comma()};
  for (const auto& locale : locales) {
    fm::ScopedNumberLocale scoped(locale);
    for (int i = 0; i < 4000; ++i) {
      // Magnitudes run up to about 1e41 and down past 1e-40, which crosses both ends of the float
      // range; the R4 half has to allow for that.
      const double x = mantissa(gen) * std::pow(10.0, exponent(gen));
      char buf[64];
      // One digit before the point and 14 after it make 15 significant digits. Reading them back
      // gives the double nearest to that decimal, which is what the BSTR must yield too; x itself
      // can differ, as it may need up to 17 digits.
      std::snprintf(buf, sizeof buf, "%.14e", x);
      const double at15 = std::strtod(buf, nullptr);
      fm::Variant text;
      const fm::Variant r8(x);
      ASSERT_EQ(VariantChangeType(&text, &r8, 0, VT_BSTR), S_OK);
      fm::Variant back;
      ASSERT_EQ(VariantChangeType(&back, &text, 0, VT_R8), S_OK) << fm::describe(text);
      // Exact equality is intended: both sides are parsed from the same 15-digit decimal, so a
      // correct reader has no rounding difference to excuse.
      ASSERT_EQ(back.dblVal, at15) << fm::describe(text);

      const auto f = static_cast<float>(x);
      // The same with 7 digits. strtof rounds once, straight to float; strtod followed by a cast
      // would round twice and could land on a neighbouring float.
      std::snprintf(buf, sizeof buf, "%.6e", double(f));
      const float at7 = std::strtof(buf, nullptr);
      // An x beyond about 3.4e38 becomes an infinite float, which has no digits to read back, and
      // a tiny one may become zero. Only the R4 half is skipped, as the R8 checks for this x are
      // already done.
      if (std::isinf(f) || f == 0) continue;
      const fm::Variant r4(f);
      ASSERT_EQ(VariantChangeType(&text, &r4, 0, VT_BSTR), S_OK);
      ASSERT_EQ(VariantChangeType(&back, &text, 0, VT_R4), S_OK) << fm::describe(text);
      ASSERT_EQ(back.fltVal, at7) << fm::describe(text);
    }
  }
}

TEST(Convert, InvariantLocaleIgnoresTheSetting) {
  fm::ScopedNumberLocale comma(fm::NumberLocale::decimal_comma());
  fm::Variant text("2.5");
  fm::Variant out;
  // The same text gives 2.5 here and 25 in the plain call below, so the locale argument alone
  // accounts for the difference.
  ASSERT_EQ(VariantChangeTypeEx(&out, &text, LOCALE_INVARIANT, 0, VT_R8), S_OK);
  EXPECT_EQ(out.dblVal, 2.5);
  ASSERT_EQ(VariantChangeType(&out, &text, 0, VT_R8), S_OK);
  EXPECT_EQ(out.dblVal, 25.0);  // in the comma locale the point groups digits
  fm::Variant number(2.5);
  // The other direction: under the comma setting the plain call would write "2,5".
  ASSERT_EQ(VariantChangeTypeEx(&out, &number, LOCALE_INVARIANT, 0, VT_BSTR), S_OK);
  EXPECT_EQ(fm::bstr_to_utf8(out.bstrVal), "2.5");
}

// An object whose default member (DISPID 0) answers a fixed value.
class WithDefault final : public fm::ComObject<IDispatch> {
 public:
  explicit WithDefault(fm::Variant value) : m_value(std::move(value)) {}
  HRESULT GetTypeInfoCount(UINT* n) override { *n = 0; return S_OK; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  // No name is known to this object, so a conversion can reach the value only through the fixed
  // DISPID, not by looking up a name.
  HRESULT GetIDsOfNames(const IID&, OLECHAR**, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
  HRESULT Invoke(DISPID id, const IID&, LCID, WORD flags, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                 UINT*) override {
    // Tests the get bit with & and not for equality, so a caller that combines it with
    // DISPATCH_METHOD is still answered.
    if (id != DISPID_VALUE || !(flags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
    // Gives the caller a copy of its own and keeps m_value, so one object can be converted several
    // times. VariantCopy clears the destination first, so result must come in as an initialized
    // VARIANT.
    return VariantCopy(result, &m_value);
  }

 private:
  fm::Variant m_value;
};

TEST(Convert, ObjectsConvertThroughTheirDefaultValue) {
  // The default value is text, so a conversion takes two steps: the object yields "2.5", and that
  // text then becomes R8 2.5, or I4 2 with the half going to the even neighbour.
  auto number = fm::make_object<WithDefault>(fm::Variant("2.5"));
  // The default value of this one is itself an object. Only one level is followed, so converting
  // it to R8 is a type mismatch although the inner object holds a number.
  auto nested = fm::make_object<WithDefault>(fm::Variant(static_cast<IDispatch*>(number.get())));
  const fm::Variant v(static_cast<IDispatch*>(number.get()));
  EXPECT_EQ(converted(v, VT_R8), "R8 2.5");
  EXPECT_EQ(converted(v, VT_I4), "I4 2");
  // VARIANT_NOVALUEPROP forbids reading the default value, which leaves the object without a
  // scalar form.
  EXPECT_EQ(converted(v, VT_R8, VARIANT_NOVALUEPROP), "DISP_E_TYPEMISMATCH");
  // Going to VT_UNKNOWN keeps the object itself; the default value is not read for it.
  EXPECT_EQ(converted(v, VT_UNKNOWN), "UNKNOWN object");
  EXPECT_EQ(converted(fm::Variant(static_cast<IDispatch*>(nested.get())), VT_R8), "DISP_E_TYPEMISMATCH");
  // A VT_DISPATCH that holds a null pointer has nothing to ask, and gives an ordinary failure
  // code.
  EXPECT_EQ(converted(fm::Variant(static_cast<IDispatch*>(nullptr)), VT_R8), "DISP_E_TYPEMISMATCH");
}

TEST(Convert, DatesAsText) {
  struct Case { DATE date; const char* text; };
  // Day 0 is 1899-12-30 and prints as a time alone, while another day at midnight prints as a date
  // alone. 62550 seconds are 17 * 3600 + 22 * 60 + 30, hence 17:22:30. In a negative date the
  // fraction still counts forward from midnight: -1.25 is day -1, 1899-12-29, plus a quarter of a
  // day, 06:00.
  const Case cases[] = {
      {0.0, "00:00:00"},
      {0.75, "18:00:00"},
      {1.0, "1899-12-31"},
      {36526.5, "2000-01-01 12:00:00"},
      {46018.0 + 62550.0 / 86400, "2025-12-27 17:22:30"},
      {-1.25, "1899-12-29 06:00:00"},
      {2958465.0, "9999-12-31"},
      {-657434.0, "0100-01-01"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(converted(fm::Variant::from_date(c.date), VT_BSTR), std::string("BSTR \"") + c.text + "\"") << c.date;
    fm::Variant back;
    fm::Variant text(c.text);
    ASSERT_EQ(VariantChangeType(&back, &text, 0, VT_DATE), S_OK) << c.text;
    // The tolerance is in days: 1e-9 is less than a tenth of a millisecond, so a result off by a
    // second, about 1.2e-5, would fail.
    EXPECT_NEAR(back.date, c.date, 1e-9) << c.text;
  }
  // Rounding to the second: the text names the rounded moment and always reads back.
  const Case rounded[] = {
      {0.999999, "1899-12-31"},
      {-1.999999, "00:00:00"},
      {2958465.0 + 86399.5 / 86400, "9999-12-31 23:59:59"},
      {2958465.999999999, "9999-12-31 23:59:59"},
      {2958466.0, "2958466"},
      {1e300, "1E+300"},
      {-657435.0, "-657435"},
  };
  // 0.999999 is a fraction of a second short of midnight and rounds up to day 1, printed as a bare
  // date; -1.999999 rounds up from day -1 to day 0, printed as a bare time. At the end of 9999
  // there is no next day to round into, so the text stays at 23:59:59. Values outside the calendar
  // print as plain numbers.
  for (const auto& c : rounded) {
    EXPECT_EQ(converted(fm::Variant::from_date(c.date), VT_BSTR), std::string("BSTR \"") + c.text + "\"") << c.date;
    fm::Variant text(c.text);
    fm::Variant back;
    // Rows outside the calendar carry a plain number as text, so reading them as a date is not
    // tried. For the others only success is checked, since rounding has moved the value away from
    // c.date.
    if (c.date > -657435.0 && c.date < 2958466.0) {
      EXPECT_EQ(VariantChangeType(&back, &text, 0, VT_DATE), S_OK) << c.text;
    }
  }
  // The day is checked against the length of its month, and the next line shows that hour 24 is
  // refused as well.
  EXPECT_EQ(converted(fm::Variant("2026-02-30"), VT_DATE), "DISP_E_TYPEMISMATCH");
  EXPECT_EQ(converted(fm::Variant("2026-01-01 24:00"), VT_DATE), "DISP_E_TYPEMISMATCH");
  // 'T' is taken between date and time as a space is, and the seconds may be left out. 08:30 is
  // 30600 of 86400 seconds, the .354166 after day 46023.
  EXPECT_EQ(converted(fm::Variant("2026-01-01T08:30"), VT_DATE), "DATE 46023.354166666664");
  EXPECT_EQ(converted(fm::Variant::from_date(36526.5), VT_R8), "R8 36526.5");
}

// The to_ helpers return an optional: a failed conversion is nullopt, and its HRESULT is not
// passed on. Comparing with a plain value, as in to_bool() == true, therefore also checks that
// there is a result.
TEST(Convert, WrapperConversions) {
  EXPECT_EQ(fm::Variant("3").to_i4(), 3);
  EXPECT_EQ(fm::Variant("x").to_i4(), std::nullopt);
  EXPECT_EQ(fm::Variant(2.5).to_text(), "2.5");
  EXPECT_EQ(fm::Variant(std::int16_t(1)).to_bool(), true);
  EXPECT_EQ(fm::Variant::null().to_r8(), std::nullopt);
}

}  // namespace
