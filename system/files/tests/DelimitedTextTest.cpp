// The delimited text format: what a write adds to the file, how lines split and convert, what a read of
// several lines becomes, and the writer's name tokens.
#include "system/files/DelimitedText.h"

#include "platform/com/SafeArray.h"

#include <gtest/gtest.h>

namespace {

using namespace fmsystem;

// Values go into the array's flat storage in the order given, so the first dimension runs fastest.
// A bound is a count and an optional lower bound: {{2, 5}} is two elements starting at index 5.
// Pass no more values than the bounds make room for. Other element types ignore the values, so the
// VT_VARIANT case passes none.
fm::Variant array_of(VARTYPE vt, std::initializer_list<fm::SafeArray::Bound> bounds, std::vector<double> values) {
  fm::SafeArray a = fm::SafeArray::create(vt, bounds);
  for (std::size_t i = 0; i < values.size(); ++i) {
    switch (vt) {
      case VT_R8: a.elements<double>()[i] = values[i]; break;
      case VT_I4: a.elements<LONG>()[i] = static_cast<LONG>(values[i]); break;
      case VT_UI1: a.elements<BYTE>()[i] = static_cast<BYTE>(values[i]); break;
      default: break;
    }
  }
  return fm::Variant(std::move(a));
}

// The type tag and the union member have to agree, so each type fills its own member; a type
// outside the switch gets the tag alone.
fm::Variant scalar(VARTYPE vt, double x) {
  fm::Variant v;
  v.vt = vt;
  switch (vt) {
    case VT_I1: v.cVal = static_cast<char>(x); break;
    case VT_I2: v.iVal = static_cast<SHORT>(x); break;
    case VT_UI1: v.bVal = static_cast<BYTE>(x); break;
    case VT_R4: v.fltVal = static_cast<float>(x); break;
    case VT_R8: v.dblVal = x; break;
    // x is ignored here: the Boolean case passes 0 and still holds VARIANT_TRUE.
    case VT_BOOL: v.boolVal = VARIANT_TRUE; break;
    case VT_DATE: v.date = x; break;
    default: break;
  }
  return v;
}

// A scalar ends in a bare newline, while an array puts the delimiter after every element, the last
// one included. A vector takes one line per element. In a matrix the first dimension runs along
// the line, so {{3}, {2}} gives two lines of three. A precision of -1 gives six decimals.
TEST(DelimitedText, WritingValues) {
  struct Case {
    const char* name;
    fm::Variant value;
    char delimiter;
    LONG precision;
    HRESULT hr;
    const char* text;
  };
  // Column-major: a(0,0), a(1,0), a(2,0), then a(0,1) ...
  Case cases[] = {
      {"R8 scalar", scalar(VT_R8, 2.5), ',', 3, S_OK, "2.500\n"},
      {"I2 scalar", scalar(VT_I2, -7), ',', 3, S_OK, "-7\n"},
      {"I1 scalar", scalar(VT_I1, -1), ',', 3, S_OK, "-1\n"},
      {"R4 with default precision", scalar(VT_R4, 0.5), ',', -1, S_OK, "0.500000\n"},
      {"text scalar, delimiter inside kept", fm::Variant("a,b"), ',', 3, S_OK, "a,b\n"},
      {"vector", array_of(VT_R8, {{2}}, {1, 2}), ',', 3, S_OK, "1.000,\n2.000,\n"},
      {"vector with lower bound", array_of(VT_UI1, {{2, 5}}, {200, 7}), ';', 0, S_OK, "200;\n7;\n"},
      {"matrix", array_of(VT_I4, {{3}, {2}}, {1, 2, 3, 4, 5, 6}), ',', 3, S_OK, "1,2,3,\n4,5,6,\n"},
      {"matrix without delimiter", array_of(VT_I4, {{3}, {2}}, {1, 2, 3, 4, 5, 6}), 0, 3, S_OK, "123\n456\n"},
      {"Boolean", scalar(VT_BOOL, 0), ',', 3, kTypeNotWritable, ""},
      {"date", scalar(VT_DATE, 40000), ',', 3, kTypeNotWritable, ""},
      {"empty", fm::Variant(), ',', 3, kTypeNotWritable, ""},
      {"array of variants", array_of(VT_VARIANT, {{2}}, {}), ',', 3, kTypeNotWritable, ""},
      {"three dimensions", array_of(VT_R8, {{1}, {1}, {1}}, {1}), ',', 3, kDimensionsNotWritable, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The old text shows that a success replaces the string rather than appending to it, and that
    // a refusal empties it.
    std::string out = "stale";
    EXPECT_EQ(format_value(c.value, c.delimiter, c.precision, out), c.hr);
    EXPECT_EQ(out, c.hr == S_OK ? std::string(c.text) : std::string());
  }
}

// field_count is not always texts.size(): "42," yields one text but a count of 0, as does a line
// split with delimiter 0. An empty field between delimiters counts as numeric; hex and "inf" do
// not.
TEST(DelimitedText, SplittingLines) {
  struct Case {
    const char* line;
    char delimiter;
    std::size_t count;
    std::vector<std::string> texts;
    std::vector<bool> numeric;
  } cases[] = {
      {"1.5,2,abc\n", ',', 3, {"1.5", "2", "abc"}, {true, true, false}},
      {"42,\n", ',', 0, {"42"}, {true}},
      {"1,,3", ',', 3, {"1", "", "3"}, {true, true, true}},
      {" 7 ,x", ',', 2, {" 7 ", "x"}, {true, false}},
      {"\"Time\",\"Marker\",\"Saturation\"", ',', 3, {"\"Time\"", "\"Marker\"", "\"Saturation\""},
       {false, false, false}},
      {"1\t2\t\t", '\t', 2, {"1", "2"}, {true, true}},  // trailing tabs go with the trailing white space
      {"1,2", 0, 0, {"1,2"}, {false}},
      {"", ',', 0, {}, {}},
      {"1e3,-.5,+2.,0x10,inf,1e", ',', 6, {"1e3", "-.5", "+2.", "0x10", "inf", "1e"},
       {true, true, true, false, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const DelimitedLine l = split_line(c.line, c.delimiter);
    EXPECT_EQ(l.field_count, c.count);
    EXPECT_EQ(l.texts, c.texts);
    EXPECT_EQ(l.numeric, c.numeric);
  }
  // The number ignores the surrounding blanks that the field's text keeps.
  EXPECT_EQ(split_line(" 7 ", ',').numbers[0], 7.0);
  EXPECT_EQ(split_line("1e3", ',').numbers[0], 1000.0);
}

// Renders type, extents and elements in storage order, so one string comparison checks all three:
// "R8[3x2]" is three fields on each of two lines.
std::string describe(const fm::Variant& v) {
  if (!(v.vt & VT_ARRAY)) return v.vt == VT_EMPTY ? "empty" : (v.vt == VT_R8 ? "R8 " : "BSTR ") + *v.to_text();
  SAFEARRAY* psa = v.parray;
  // Everything that is not R8 is read as BSTR below, so pass arrays of these two types only.
  const bool numbers = (v.vt & VT_TYPEMASK) == VT_R8;
  std::string s = numbers ? "R8[" : "BSTR[";
  LONG ub = 0;
  SafeArrayGetUBound(psa, 1, &ub);
  // The upper bound is the last index, so adding 1 gives the count only for arrays that start at
  // 0.
  s += std::to_string(ub + 1);
  if (psa->cDims == 2) {
    SafeArrayGetUBound(psa, 2, &ub);
    s += "x" + std::to_string(ub + 1);
  }
  s += "]";
  for (ULONG i = 0; i < fm::safearray_count(psa); ++i) {
    if (numbers) {
      char buf[32];
      std::snprintf(buf, sizeof buf, " %g", static_cast<const double*>(psa->pvData)[i]);
      s += buf;
    } else {
      s += " '" + fm::bstr_to_utf8(static_cast<BSTR const*>(psa->pvData)[i]) + "'";
    }
  }
  return s;
}

// The shape follows the lines: one field gives a scalar, one line of several or several lines of
// one give a vector, and the rest a matrix. One non-numeric field turns the whole result into
// text. Short lines are filled with 0 or an empty string.
TEST(DelimitedText, BuildingTheValueOfARead) {
  struct Case {
    std::vector<const char*> lines;
    const char* value;
  } cases[] = {
      {{}, "empty"},
      {{"42"}, "R8 42"},
      {{"abc"}, "BSTR abc"},
      {{""}, "empty"},
      {{"1.5,2,abc"}, "BSTR[3] '1.5' '2' 'abc'"},
      {{"1,2,3"}, "R8[3] 1 2 3"},
      {{"1,", "2,", "3,"}, "R8[3] 1 2 3"},
      {{"1,2,3", "4,5"}, "R8[3x2] 1 2 3 4 5 0"},
      {{"a,b", ""}, "BSTR[2x2] 'a' 'b' '' ''"},
      {{"\"T\",\"M\"", "1,2"}, "BSTR[2x2] '\"T\"' '\"M\"' '1' '2'"},
      {{"x", "2"}, "BSTR[2] 'x' '2'"},
  };
  for (const Case& c : cases) {
    std::vector<DelimitedLine> lines;
    std::string name;
    for (const char* l : c.lines) {
      lines.push_back(split_line(l, ','));
      name += std::string(l) + "|";
    }
    SCOPED_TRACE(name);
    fm::Variant v;
    ASSERT_EQ(build_value(lines, v), S_OK);
    EXPECT_EQ(describe(v), c.value);
  }
}

TEST(DelimitedText, WrittenArraysReadBackInTheirShape) {
  // 1.25 is exact in binary, so one decimal is a true tie, which goes to the even digit.
  const fm::Variant m = array_of(VT_R8, {{3}, {2}}, {1.25, 2, 3, 4, 5, 6.5});
  std::string text;
  ASSERT_EQ(format_value(m, ',', 1, text), S_OK);
  std::vector<DelimitedLine> lines;
  std::size_t start = 0;
  // The substring runs to end + 1 so that each line keeps its newline. Text after the last newline
  // would be dropped, but format_value ends every line with one.
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(split_line(text.substr(start, end - start + 1), ','));
  fm::Variant v;
  ASSERT_EQ(build_value(lines, v), S_OK);
  EXPECT_EQ(describe(v), "R8[3x2] 1.2 2 3 4 5 6.5");  // rounded to the precision: 1.25 was written "1.2"
}

TEST(DelimitedText, FileNameTokens) {
  std::tm day{};
  // tm_year counts from 1900 and tm_mon from 0, so this is December 20, 2026, and "@" becomes
  // 122026.
  day.tm_year = 126;
  day.tm_mon = 11;
  day.tm_mday = 20;
  // Shared by all the calls below, so their order matters: a name with "&" raises it first and
  // then uses it, giving 1, then 2.
  unsigned long counter = 0;
  EXPECT_EQ(expand_file_name("C:\\log_@_&.txt", day, counter), "C:\\log_122026_1.txt");
  EXPECT_EQ(expand_file_name("C:\\log_@_&.txt", day, counter), "C:\\log_122026_2.txt");
  // Both "&" get the same number, since the counter rises once per name: 3, 122026, 3.
  EXPECT_EQ(expand_file_name("C:\\&@&.txt", day, counter), "C:\\31220263.txt");
  EXPECT_EQ(expand_file_name("C:\\plain.txt", day, counter), "C:\\plain.txt");
  EXPECT_EQ(counter, 3u);  // no "&": the counter stays
}

}  // namespace
