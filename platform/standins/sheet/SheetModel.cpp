/*
 * Converts cell addresses, error values, sheet names, palette colours and chart axis ranges
 * between the forms that callers, the workbook model and files use. Address parsing runs through
 * one function whose limits and dollar rule the two public parsers choose, and column_name
 * reverses its letter part. Values from a caller pass through cell_value_of, which reduces them to
 * the kinds a cell holds or to nothing. The error and colour tables are searched in both
 * directions, so what is stored as a code or index can be found again from its text or colour.
 * Lookups by name ignore the case of ASCII letters only.
 */
#include "platform/standins/sheet/SheetModel.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/com/Bstr.h"
#include "platform/com/Dispatch.h"

namespace fmsheet {

namespace {

struct ErrorName {
  SCODE code;
  const char* text;
};
// Each code and each text occurs once, so error_text and error_of_text reverse each other over
// this table.
constexpr ErrorName kErrors[] = {{kErrNull, "#NULL!"}, {kErrDiv0, "#DIV/0!"}, {kErrValue, "#VALUE!"},
                                 {kErrRef, "#REF!"},   {kErrName, "#NAME?"},  {kErrNum, "#NUM!"},
                                 {kErrNA, "#N/A"}};

// The largest sheet a file may describe.
constexpr int kFileMaxRow = 1048576;
constexpr int kFileMaxColumn = 16384;

// Changes only a to z, whatever the locale; the bytes of multi-byte UTF-8 characters pass through
// as they are.
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Letters then digits, each part optionally behind '$' when dollars are allowed.
std::optional<CellRef> parse_reference(std::string_view text, bool dollars, int max_row, int max_column) {
  std::size_t i = 0;
  if (dollars && i < text.size() && text[i] == '$') ++i;
  long column = 0;
  const std::size_t letters_from = i;
  while (i < text.size() && upper(text[i]) >= 'A' && upper(text[i]) <= 'Z') {
    // Letters act as digits 1 to 26 with no zero: "IV" gives 9, then 9 * 26 + 22 = 256.
    column = column * 26 + (upper(text[i]) - 'A' + 1);
    // Checked after each letter, so a long run of letters ends here before column can overflow.
    if (column > max_column) return std::nullopt;
    ++i;
  }
  if (i == letters_from) return std::nullopt;
  if (dollars && i < text.size() && text[i] == '$') ++i;
  long row = 0;
  const std::size_t digits_from = i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    row = row * 10 + (text[i] - '0');
    if (row > max_row) return std::nullopt;
    ++i;
  }
  // Needs at least one digit and nothing behind the digits. Rows count from 1, so "A0" fails just
  // as "A1x" does.
  if (i == digits_from || i != text.size() || row < 1) return std::nullopt;
  return CellRef{static_cast<int>(row), static_cast<int>(column)};
}

// Compares byte by byte, so a letter outside ASCII matches only in the same case.
bool ascii_equal_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (upper(a[i]) != upper(b[i])) return false;
  return true;
}

}  // namespace

std::optional<std::string> error_text(SCODE code) {
  for (const ErrorName& e : kErrors)
    if (e.code == code) return e.text;
  return std::nullopt;
}

// The match is exact, case included: "#n/a" is ordinary text.
std::optional<SCODE> error_of_text(std::string_view text) {
  for (const ErrorName& e : kErrors)
    if (text == e.text) return e.code;
  return std::nullopt;
}

std::optional<CellRef> parse_cell(std::string_view text) { return parse_reference(text, true, kMaxRow, kMaxColumn); }

std::optional<CellRef> parse_file_cell(std::string_view text) {
  return parse_reference(text, false, kFileMaxRow, kFileMaxColumn);
}

std::string column_name(int column) {
  std::string letters;
  // n - 1 makes up for the missing zero digit: 28 gives 27 % 26 = 1, 'B', then 27 / 26 = 1, 'A',
  // so "AB". A column below 1 gives an empty string.
  for (int n = column; n > 0; n = (n - 1) / 26) letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
  return letters;
}

std::string cell_name(int row, int column) { return column_name(column) + std::to_string(row); }

// Gives the first reason that applies. A name differing from an entry of others only in ASCII case
// is refused, so others must leave out the sheet's own name if a change of case alone is to pass.
std::string refuse_sheet_name(std::string_view name, const std::vector<std::string>& others) {
  if (name.empty()) return "A sheet name cannot be empty.";
  // Characters, not bytes: the limit counts what the user sees.
  if (fm::utf8_to_utf16(name).size() > 31) return "A sheet name cannot be longer than 31 characters.";
  if (name.find_first_of(":\\/?*[]") != std::string_view::npos)
    return "A sheet name cannot contain any of these characters: : \\ / ? * [ ]";
  for (const std::string& other : others)
    if (ascii_equal_nocase(other, name)) return "Cannot rename a sheet to the same name as another sheet.";
  return {};
}

std::vector<std::string> BookModel::sheet_names() const {
  std::vector<std::string> names;
  for (const auto& s : sheets) names.push_back(s->name);
  return names;
}

std::shared_ptr<SheetModel> BookModel::find_sheet(std::string_view name) const {
  for (const auto& s : sheets)
    if (ascii_equal_nocase(s->name, name)) return s;
  return nullptr;
}

std::optional<fm::Variant> cell_value_of(const VARIANT& value) {
  const VARIANT* v = &value;
  // Looks through one level of reference to a variant; other references end as #VALUE! below.
  if (v->vt == (VT_BYREF | VT_VARIANT) && v->pvarVal) v = v->pvarVal;
  switch (v->vt) {
    case VT_EMPTY:
    case VT_NULL:
      return std::nullopt;
    case VT_BSTR:
      return fm::Variant::copy_of(*v);
    case VT_BOOL:
      // A nonzero boolean of any value becomes VARIANT_TRUE, so a cell holds just the two standard
      // values.
      return fm::Variant::boolean_raw(v->boolVal ? VARIANT_TRUE : VARIANT_FALSE);
    case VT_ERROR:
      return fm::Variant::error(v->scode);
    default:
      break;
  }
  // Arrays and the remaining references are turned away here, before change_type could try to
  // convert them.
  if (v->vt & (VT_ARRAY | VT_BYREF)) return fm::Variant::error(kErrValue);
  fm::Variant copy = fm::Variant::copy_of(*v);
  if (copy.change_type(VT_R8) != S_OK) return fm::Variant::error(kErrValue);
  if (!std::isfinite(copy.dblVal)) return fm::Variant::error(kErrNum);
  return copy;
}

// ---- Palette and charts --------------------------------------------------------------------------------------

namespace {

// The eight colours the blocks name sit at their indices; the other entries are the remaining colours of a
// four-level grid in order, so every entry is distinct and a saved colour maps back to one index.
std::array<std::uint32_t, kPaletteSize + 1> make_palette() {
  std::array<std::uint32_t, kPaletteSize + 1> p{};
  // Black is 0, the same as an entry not yet filled, which is why the fill loop below has to treat
  // index 1 separately.
  const std::pair<int, std::uint32_t> fixed[] = {{1, 0x000000}, {2, 0xFFFFFF}, {3, 0xFF0000}, {5, 0x0000FF},
                                                 {6, 0xFFFF00}, {10, 0x008000}, {15, 0xC0C0C0}, {16, 0x808080}};
  for (const auto& [i, rgb] : fixed) p[static_cast<std::size_t>(i)] = rgb;
  const std::uint32_t levels[] = {0x00, 0x55, 0xAA, 0xFF};
  std::size_t next = 1;
  for (std::uint32_t r : levels)
    for (std::uint32_t g : levels)
      for (std::uint32_t b : levels) {
        const std::uint32_t rgb = (r << 16) | (g << 8) | b;
        // Grid colours already placed are skipped. The first new one, 0x000055, lands at index 4
        // because 1 to 3 are fixed, and 0x0000AA at 7 because 5 and 6 are.
        if (std::find(p.begin() + 1, p.end(), rgb) != p.end()) continue;
        while (next <= kPaletteSize && (p[next] != 0 || next == 1)) ++next;
        // The grid offers more new colours than there are free entries, so filling ends here once
        // index 56 is taken.
        if (next > kPaletteSize) return p;
        p[next++] = rgb;
      }
  return p;
}

// Built on first use and shared from then on; entry 0 stands for no index.
const std::array<std::uint32_t, kPaletteSize + 1>& palette() {
  static const auto p = make_palette();
  return p;
}

}  // namespace

std::uint32_t palette_colour(int index) {
  if (index < 1 || index > kPaletteSize) return 0;
  return palette()[static_cast<std::size_t>(index)];
}

// The search starts at 1, so black gives 1 and a result of 0 can only mean that the colour was not
// found.
int palette_index_of(std::uint32_t rgb) {
  for (int i = 1; i <= kPaletteSize; ++i)
    if (palette()[static_cast<std::size_t>(i)] == rgb) return i;
  return 0;
}

int chart_format_count(int gallery) {
  switch (gallery) {
    case 1: return 5;       // area
    case 2: return 10;      // bar
    case 3: return 10;      // column
    case 4: return 7;       // line
    case 5: return 7;       // pie
    case -4151: return 6;   // radar
    case -4169: return 6;   // XY scatter
    case -4111: return 4;   // combination
    case -4098: return 8;   // 3-D area
    case -4099: return 5;   // 3-D bar
    case -4100: return 8;   // 3-D column
    case -4101: return 4;   // 3-D line
    case -4102: return 7;   // 3-D pie
    case -4103: return 4;   // 3-D surface
    case -4120: return 7;   // doughnut
    default: return 0;
  }
}

std::pair<double, double> automatic_limits(const std::vector<double>& numbers) {
  // Starting both at 0 keeps zero inside the range even when the numbers all lie on one side of
  // it.
  double lo = 0, hi = 0;
  for (double x : numbers) {
    lo = std::min(lo, x);
    hi = std::max(hi, x);
  }
  if (lo == 0 && hi == 0) return {0, 1};
  const double span = hi - lo;
  // From a step well below a tenth of the span upwards, the first of 1, 2 and 5 x 10^k that takes at most ten.
  const int k0 = static_cast<int>(std::floor(std::log10(span / 10))) - 1;
  for (int k = k0; k < k0 + 4; ++k)
    for (double m : {1.0, 2.0, 5.0}) {
      const double step = m * std::pow(10.0, k);
      // The slack lets a span of exactly ten steps pass despite rounding in the division.
      if (span / step <= 10 * (1 + 1e-12)) return {std::floor(lo / step) * step, std::ceil(hi / step) * step};
    }
  return {lo, hi};
}

std::vector<std::string> BookModel::all_sheet_names() const {
  std::vector<std::string> names = sheet_names();
  for (const auto& c : charts) names.push_back(c->name);
  return names;
}

std::shared_ptr<ChartModel> BookModel::find_chart(std::string_view name) const {
  for (const auto& c : charts)
    if (ascii_equal_nocase(c->name, name)) return c;
  return nullptr;
}

}  // namespace fmsheet
