// The spreadsheet stand-in's data: workbooks of named sheets of typed cells, cell addresses and sheet names.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/com/Variant.h"

namespace fmsheet {

// The application's general error, raised by every refused call.
inline constexpr SCODE kSheetError = static_cast<SCODE>(0x800A03EC);

// Error values of cells, as the application numbers them.
inline constexpr SCODE kErrNull = static_cast<SCODE>(0x800A07D0);
inline constexpr SCODE kErrDiv0 = static_cast<SCODE>(0x800A07D7);
inline constexpr SCODE kErrValue = static_cast<SCODE>(0x800A07DF);
inline constexpr SCODE kErrRef = static_cast<SCODE>(0x800A07E7);
inline constexpr SCODE kErrName = static_cast<SCODE>(0x800A07ED);
inline constexpr SCODE kErrNum = static_cast<SCODE>(0x800A07F4);
inline constexpr SCODE kErrNA = static_cast<SCODE>(0x800A07FA);

// "#N/A" for kErrNA; nullopt for a code that is no cell error.
std::optional<std::string> error_text(SCODE code);
std::optional<SCODE> error_of_text(std::string_view text);

// The address limits of Range: rows 1..65536, columns A..IV.
inline constexpr int kMaxRow = 65536;
inline constexpr int kMaxColumn = 256;

struct CellRef {
  int row = 0;     // 1-based
  int column = 0;  // 1-based
};
// "A1" or "$A$1" (any case) within the limits; nullopt otherwise.
std::optional<CellRef> parse_cell(std::string_view text);
// Column letters of any 1-based column ("A", "IV", "XFD"), for files beyond the limits too.
std::string column_name(int column);
// "A1" form of any row and column.
std::string cell_name(int row, int column);
// Row and column of an "A1" reference in a file, with no limits but the file format's; nullopt when it is none.
std::optional<CellRef> parse_file_cell(std::string_view text);

// Why a sheet name is refused ("" when it is fine); others are the names already in the workbook.
std::string refuse_sheet_name(std::string_view name, const std::vector<std::string>& others);

// One cell: VT_R8, VT_BSTR, VT_BOOL or VT_ERROR; a formula read from a file keeps its text beside its value.
struct Cell {
  fm::Variant value;
  std::string formula;  // without "="
};

// Cells of a sheet keyed row-major, so a rectangle is read row by row in order.
inline std::uint64_t cell_key(int row, int column) {
  return (static_cast<std::uint64_t>(row) << 20) | static_cast<std::uint64_t>(column);
}
inline int key_row(std::uint64_t key) { return static_cast<int>(key >> 20); }
inline int key_column(std::uint64_t key) { return static_cast<int>(key & 0xFFFFF); }

// ---- Cell formats ------------------------------------------------------------------------------------------

// The palette's colour indices as the application numbers them: 1..56, and the two special values.
inline constexpr int kPaletteSize = 56;
inline constexpr LONG kColorAutomatic = -4105;
inline constexpr LONG kColorNone = -4142;
// 0xRRGGBB of a palette index 1..56 (1 black, 2 white, 3 red, 5 blue, 6 yellow, 10 green, 15 light grey,
// 16 dark grey); 0 outside.
std::uint32_t palette_colour(int index);
// The index of exactly this colour; 0 when the palette has none.
int palette_index_of(std::uint32_t rgb);

// A cell's format: font style, font colour (0: automatic) and solid fill (0: none), both palette indices.
struct CellStyle {
  bool bold = false;
  bool italic = false;
  bool underline = false;  // single
  int font_colour = 0;
  int fill_colour = 0;
  bool plain() const { return !bold && !italic && !underline && font_colour == 0 && fill_colour == 0; }
  bool operator==(const CellStyle&) const = default;
};

// ---- Chart sheets ----------------------------------------------------------------------------------------------

// A value axis limit: automatic (computed from the data when read) or fixed.
struct AxisLimit {
  bool automatic = true;
  double value = 0;
};

struct SheetModel;

// A chart sheet: what the last chart wizard was given, and the value axis.
struct ChartModel {
  std::string name;
  std::shared_ptr<SheetModel> source;  // the data's sheet; null until a wizard names a range
  CellRef from{}, to{};
  int gallery = 4;  // the application's chart gallery code (4 line)
  int format = 1;
  int plot_by = 2;      // 1 rows, 2 columns
  int category_labels = 0;
  int series_labels = 0;
  bool has_legend = true;
  std::string title, category_title, value_title, extra_title;
  AxisLimit minimum, maximum;
};

// Formats a chart type has (its formats run 1..n); 0 for a code that is no chart type.
int chart_format_count(int gallery);

// The automatic value-axis limits of these numbers: lo the smallest if negative else 0, hi the largest if positive
// else 0, a step s of 1, 2 or 5 x 10^k, the smallest with (hi - lo) / s <= 10, and the limits floor(lo / s) s and
// ceil(hi / s) s; no numbers, or only zeros: 0 and 1.
std::pair<double, double> automatic_limits(const std::vector<double>& numbers);

struct SheetModel {
  std::string name;
  std::map<std::uint64_t, Cell> cells;
  std::map<std::uint64_t, CellStyle> styles;  // only cells whose format is not plain
  const Cell* find(int row, int column) const {
    auto it = cells.find(cell_key(row, column));
    return it == cells.end() ? nullptr : &it->second;
  }
};

struct BookModel {
  std::string name;                  // "Book1", or the file's name
  std::filesystem::path host_path;   // empty until it has a file
  std::vector<std::shared_ptr<SheetModel>> sheets;
  std::size_t active = 0;
  std::vector<std::shared_ptr<ChartModel>> charts;  // chart sheets, after the worksheets
  int active_chart = -1;                            // a chart sheet in front of the worksheets, or -1
  bool changed = false;
  bool open = true;
  std::vector<std::string> sheet_names() const;
  // Worksheets' and chart sheets' names: they share one name space.
  std::vector<std::string> all_sheet_names() const;
  std::shared_ptr<ChartModel> find_chart(std::string_view name) const;  // without case
  std::shared_ptr<SheetModel> find_sheet(std::string_view name) const;  // without case
};

// A value as a cell keeps it: numbers and dates become R8 (a non-finite one #NUM!), texts stay texts, booleans
// and error values stay; empty and null clear the cell (nullopt); anything else is #VALUE!.
std::optional<fm::Variant> cell_value_of(const VARIANT& value);

}  // namespace fmsheet
