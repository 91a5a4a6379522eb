/*
 * Converts between VARIANT values and delimited text, and expands the placeholders in file names.
 * For writing, format_value turns a scalar or an array of one or two dimensions into lines. For
 * reading, split_line breaks each line into fields and notes which are numeric, and build_value
 * then picks the smallest shape that holds all lines: a scalar, a vector or a matrix. In both
 * directions the first array index runs along a line and the second counts the lines. The
 * functions keep no values between calls; the file counter belongs to the caller.
 */
#include "system/files/DelimitedText.h"

#include "platform/com/SafeArray.h"

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstdio>
#include <cstdlib>

namespace fmsystem {

namespace {

// The runtime's "%.*f" in the C locale; a negative precision is the runtime's default of six digits.
std::string fixed(double v, LONG precision) {
  // Enough for any double at six digits: the largest has 309 digits before the point. With the
  // precision at its cap of 300 it needs over 600 characters, and the text is then made again in a
  // string of the length snprintf reported.
  char buf[512];
  const int p = precision < 0 ? 6 : static_cast<int>(std::min<LONG>(precision, 300));
  const int n = std::snprintf(buf, sizeof buf, "%.*f", p, v);
  if (n >= 0 && static_cast<std::size_t>(n) < sizeof buf) return buf;
  std::string big(static_cast<std::size_t>(n) + 1, '\0');
  std::snprintf(big.data(), big.size(), "%.*f", p, v);
  big.resize(static_cast<std::size_t>(n));
  return big;
}

// One element or scalar as text; false for a type that cannot be written.
bool element_text(VARTYPE vt, const void* p, LONG precision, std::string& out) {
  // The pointer must lead to an element of exactly the type vt names, as each case reads it
  // through that type. The precision matters only for VT_R4 and VT_R8.
  switch (vt) {
    case VT_I1: out = std::to_string(*static_cast<const signed char*>(p)); return true;
    case VT_I2: out = std::to_string(*static_cast<const SHORT*>(p)); return true;
    case VT_I4: out = std::to_string(*static_cast<const LONG*>(p)); return true;
    case VT_INT: out = std::to_string(*static_cast<const INT*>(p)); return true;
    case VT_UI1: out = std::to_string(*static_cast<const BYTE*>(p)); return true;
    case VT_UI2: out = std::to_string(*static_cast<const USHORT*>(p)); return true;
    case VT_UI4: out = std::to_string(*static_cast<const ULONG*>(p)); return true;
    case VT_UINT: out = std::to_string(*static_cast<const UINT*>(p)); return true;
    case VT_R4: out = fixed(*static_cast<const float*>(p), precision); return true;
    case VT_R8: out = fixed(*static_cast<const double*>(p), precision); return true;
    case VT_BSTR: out = fm::bstr_to_utf8(*static_cast<BSTR const*>(p)); return true;
    default: return false;
  }
}

// Gives element_text the address of the member that vt selects, so scalars and array elements
// share one conversion. The two lists of types must stay alike. A scalar passed by reference has
// VT_BYREF in its type, matches no case and gives null.
const void* scalar_data(const VARIANT& v) {
  switch (v.vt) {
    case VT_I1: return &v.cVal;
    case VT_I2: return &v.iVal;
    case VT_I4: return &v.lVal;
    case VT_INT: return &v.intVal;
    case VT_UI1: return &v.bVal;
    case VT_UI2: return &v.uiVal;
    case VT_UI4: return &v.ulVal;
    case VT_UINT: return &v.uintVal;
    case VT_R4: return &v.fltVal;
    case VT_R8: return &v.dblVal;
    case VT_BSTR: return &v.bstrVal;
    default: return nullptr;
  }
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// strtod in the C locale: numeric when only white space follows the number; a blank field is 0.
bool parse_number(const std::string& text, double& out) {
  // The text is checked by hand first, and only the part that passed goes to strtod_l. " 12.5 "
  // gives 12.5, and ".5" and "5." are numbers, while "0x10" fails at the "x" and "." fails for
  // want of a digit.
  std::size_t i = 0;
  while (i < text.size() && is_blank(text[i])) ++i;
  if (i == text.size()) {
    out = 0.0;
    return true;
  }
  // No hexadecimal, infinities or NaN: the runtime's strtod of the time read none of them.
  std::size_t j = i;
  if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
  std::size_t digits = 0;
  while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j, ++digits;
  if (j < text.size() && text[j] == '.') {
    ++j;
    while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j, ++digits;
  }
  if (digits == 0) return false;
  // The exponent is taken only if a digit follows. For "1e" the position stays at the "e", which
  // the check for trailing white space then rejects, so the field is text.
  if (j < text.size() && (text[j] == 'e' || text[j] == 'E')) {
    std::size_t k = j + 1;
    if (k < text.size() && (text[k] == '+' || text[k] == '-')) ++k;
    if (k < text.size() && std::isdigit(static_cast<unsigned char>(text[k]))) {
      while (k < text.size() && std::isdigit(static_cast<unsigned char>(text[k]))) ++k;
      j = k;
    }
  }
  for (std::size_t k = j; k < text.size(); ++k)
    if (!is_blank(text[k])) return false;
  // The number's own characters hold no locale-dependent separator other than '.', so the C reading applies.
  const std::string number = text.substr(i, j - i);
  char* end = nullptr;
  // Created on the first call and kept for the life of the program, so that a change of the
  // process locale cannot alter how the decimal point is read.
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  out = strtod_l(number.c_str(), &end, c_locale);
  return true;
}

}  // namespace

// The delimiter follows every array element, the last one of a line included; a scalar gets none.
// With a comma, the vector 1, 2 becomes "1,\n2,\n", and a matrix with two elements in its first
// dimension gives lines such as "1,2,\n". A delimiter of '\0' writes the elements with nothing
// between them.
HRESULT format_value(const VARIANT& value, char delimiter, LONG precision, std::string& out) {
  out.clear();
  const std::string after = delimiter ? std::string(1, delimiter) : std::string();
  if (!(value.vt & VT_ARRAY)) {
    const void* p = scalar_data(value);
    std::string text;
    if (!p || !element_text(value.vt, p, precision, text)) return kTypeNotWritable;
    out = text + "\n";
    return S_OK;
  }
  SAFEARRAY* psa = (value.vt & VT_BYREF) ? (value.pparray ? *value.pparray : nullptr) : value.parray;
  const VARTYPE vt = static_cast<VARTYPE>(value.vt & VT_TYPEMASK);
  if (!psa) return kTypeNotWritable;
  if (psa->cDims != 1 && psa->cDims != 2) return kDimensionsNotWritable;
  {
    // Tries the element type on a dummy value before the loops. An empty array never reaches the
    // conversion in the loops, so without this an unsupported type would pass as an empty text.
    // The zero double is wide enough for every numeric type that element_text reads.
    std::string probe;
    const BSTR empty = nullptr;
    const double zero = 0;
    if (!element_text(vt, vt == VT_BSTR ? static_cast<const void*>(&empty) : &zero, precision, probe))
      return kTypeNotWritable;
  }
  const ArrayRanges r = ranges_of(psa);
  std::string text;
  for (LONG j = r.lb2; j <= r.ub2; ++j) {
    for (LONG i = r.lb1; i <= r.ub1; ++i) {
      // SafeArrayPtrOfIndex takes the first dimension's index first. For a vector it reads only
      // that one, and the second entry is ignored.
      const LONG index[2] = {i, j};
      void* p = nullptr;
      if (FAILED(SafeArrayPtrOfIndex(psa, index, &p)) || !element_text(vt, p, precision, text)) return kTypeNotWritable;
      out += text + after;
      if (psa->cDims == 1) out += "\n";
    }
    if (psa->cDims == 2) out += "\n";
  }
  return S_OK;
}

// Bounds are inclusive, and an empty dimension has its upper bound one below its lower. For a
// vector the second pair keeps the defaults of ArrayRanges, which must let format_value's outer
// loop run exactly once.
ArrayRanges ranges_of(SAFEARRAY* psa) {
  ArrayRanges r;
  SafeArrayGetLBound(psa, 1, &r.lb1);
  SafeArrayGetUBound(psa, 1, &r.ub1);
  if (psa->cDims == 2) {
    SafeArrayGetLBound(psa, 2, &r.lb2);
    SafeArrayGetUBound(psa, 2, &r.ub2);
  }
  return r;
}

// Replaces each "@" by the date as month, day and two-digit year, and each "&" by a running
// number. On 5 March 2024 "@" becomes "030524". tm_mon counts from 0, hence the 1 added, and
// tm_year counts from 1900, so 124 % 100 gives 24.
std::string expand_file_name(std::string_view name, const std::tm& local, unsigned long& counter) {
  std::string out(name);
  if (out.find('@') != std::string::npos) {
    char date[40];
    std::snprintf(date, sizeof date, "%02d%02d%02d", local.tm_mon + 1, local.tm_mday, local.tm_year % 100);
    std::string expanded;
    for (char c : out) expanded += c == '@' ? std::string(date) : std::string(1, c);
    out = expanded;
  }
  if (out.find('&') != std::string::npos) {
    // Counts once per name, not once per "&": with the counter at 4, "a&_&.txt" becomes "a5_5.txt"
    // and the counter ends at 5. A name without "&" leaves it alone.
    ++counter;
    const std::string number = std::to_string(counter);
    std::string expanded;
    for (char c : out) expanded += c == '&' ? number : std::string(1, c);
    out = expanded;
  }
  return out;
}

// Trailing white space goes first, which also removes a "\r" left from the line end. The fields
// keep their leading blanks. texts, numeric and numbers always have the same length, which
// build_value relies on when it uses one index for all three.
DelimitedLine split_line(std::string_view line, char delimiter) {
  DelimitedLine out;
  std::size_t end = line.size();
  while (end > 0 && is_blank(line[end - 1])) --end;
  std::string_view rest = line.substr(0, end);
  // An empty field between two delimiters is kept, but a delimiter at the very end adds none:
  // "a,,b," gives "a", "" and "b". A delimiter of '\0' makes the whole line one field.
  while (!rest.empty()) {
    const std::size_t at = delimiter ? rest.find(delimiter) : std::string_view::npos;
    out.texts.emplace_back(rest.substr(0, at));
    rest = at == std::string_view::npos ? std::string_view() : rest.substr(at + 1);
  }
  for (const std::string& t : out.texts) {
    double v = 0;
    const bool n = parse_number(t, v);
    out.numeric.push_back(n);
    out.numbers.push_back(n ? v : 0.0);
  }
  // A count of 0 stands for a line without a separate second field, be it a single field or an
  // empty line. build_value tells these two apart by looking at texts.
  out.field_count = out.texts.size() == 1 ? 0 : out.texts.size();
  return out;
}

std::size_t value_bytes(std::size_t fields, std::size_t count) {
  // Both element types (a double, a BSTR) take 8 bytes; saturated rather than wrapped.
  const std::size_t elements = std::max<std::size_t>(fields, 1);
  // Divides instead of multiplying, so the test itself cannot overflow. Three fields on two lines
  // give 48 bytes; a field count of 0 is taken as one element per line.
  if (count != 0 && elements > SIZE_MAX / 8 / count) return SIZE_MAX;
  return elements * count * 8;
}

// Expects lines as split_line made them. No lines, or one empty line, leave the result empty and
// still succeed.
HRESULT build_value(const std::vector<DelimitedLine>& lines, fm::Variant& out) {
  out.clear();
  if (lines.empty()) return S_OK;
  std::size_t n = 0;
  bool all_numeric = true;
  for (const DelimitedLine& l : lines) {
    n = std::max(n, l.field_count);
    // One text field anywhere turns the whole result into strings, since an array has a single
    // element type. Blank fields count as numeric and empty lines have no say.
    for (bool b : l.numeric) all_numeric = all_numeric && b;
  }
  const std::size_t h = lines.size();
  // Checked before anything is allocated. It also comes before the counts are narrowed to ULONG
  // below.
  if (value_bytes(n, h) > kMaxValueBytes) return E_OUTOFMEMORY;
  if (h == 1 && n == 0) {
    const DelimitedLine& l = lines.front();
    if (l.texts.empty()) return S_OK;  // an empty line
    // A single field becomes a scalar: "42" gives the double 42, "abc" a string.
    if (l.numeric[0]) out = fm::Variant(l.numbers[0]);
    else out = fm::Variant(l.texts[0].c_str());
    return S_OK;
  }
  // A vector of one line's fields, or of each line's first field; else a matrix [field, line].
  const std::size_t fields = n == 0 ? 1 : n;
  const VARTYPE vt = all_numeric ? VT_R8 : VT_BSTR;
  fm::SafeArray a = h == 1   ? fm::SafeArray::create_vector(vt, static_cast<ULONG>(n))
                    : n == 0 ? fm::SafeArray::create_vector(vt, static_cast<ULONG>(h))
                             : fm::SafeArray::create(vt, {{static_cast<ULONG>(n)}, {static_cast<ULONG>(h)}});
  if (!a) return E_OUTOFMEMORY;
  for (std::size_t j = 0; j < h; ++j) {
    const DelimitedLine& l = lines[j];
    // Lines may be shorter than the longest one; their missing elements stay as the array was
    // created.
    for (std::size_t i = 0; i < fields && i < l.texts.size(); ++i) {
      const std::size_t at = h == 1 ? i : j * fields + i;  // memory order: first index fastest
      if (vt == VT_R8) {
        a.elements<double>()[at] = l.numbers[i];
      } else {
        BSTR b = fm::alloc_bstr_utf8(l.texts[i]);
        if (!b && !l.texts[i].empty()) return E_OUTOFMEMORY;
        // The array takes over the string, so it is not freed here.
        a.elements<BSTR>()[at] = b;
      }
    }
  }
  out = fm::Variant(std::move(a));
  return S_OK;
}

}  // namespace fmsystem
