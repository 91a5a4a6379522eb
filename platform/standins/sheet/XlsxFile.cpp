// Workbook files in the package format spreadsheet programs read.
#include "platform/standins/sheet/XlsxFile.h"

#include <xlsxwriter.h>
#include <libxml/xmlreader.h>
#include <minizip/unzip.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <random>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "platform/com/Bstr.h"
#include "platform/services/Files.h"

namespace fmsheet {

// ---- Writing ---------------------------------------------------------------------------------------------------

namespace {

// The temporary file lies in the target's own folder, so the later rename stays within one file
// system. The random tag keeps two saves of the same file from using one name.
std::filesystem::path temporary_beside(const std::filesystem::path& target) {
  std::random_device rd;
  const auto tag = std::to_string(rd()) + std::to_string(rd());
  return target.parent_path() / ("~" + target.filename().string() + "." + tag + ".tmp");
}

std::string write_error(lxw_error e) { return std::string("The file could not be written: ") + lxw_strerror(e); }

// Writes one cell in order of precedence: an error, then a formula with its cached value, then a
// plain value. The model counts rows and columns from 1 and the writer from 0. A null f means the
// default format.
lxw_error write_cell(lxw_worksheet* ws, int row, int column, const Cell& cell, lxw_format* f) {
  const auto r = static_cast<lxw_row_t>(row - 1);
  const auto c = static_cast<lxw_col_t>(column - 1);
  const fm::Variant& v = cell.value;
  // Errors are kept as a formula whose cached value is the error's text; a number stays a number.
  if (v.vt == VT_ERROR) {
    // A code outside the error table is stored as #VALUE!, so the file gets a text that
    // error_of_text recognises.
    const std::string text = error_text(v.scode).value_or("#VALUE!");
    // An error without a formula uses its own text as the formula. read_sheet needs a formula
    // beside a cached text to take that text as an error rather than as a string.
    const std::string formula = cell.formula.empty() ? text : cell.formula;
    return worksheet_write_formula_str(ws, r, c, formula.c_str(), f, text.c_str());
  }
  if (!cell.formula.empty()) {
    switch (v.vt) {
      case VT_R8: return worksheet_write_formula_num(ws, r, c, cell.formula.c_str(), f, v.dblVal);
      case VT_BOOL: return worksheet_write_formula_num(ws, r, c, cell.formula.c_str(), f, v.boolVal ? 1 : 0);
      case VT_BSTR:
        return worksheet_write_formula_str(ws, r, c, cell.formula.c_str(), f, fm::bstr_to_utf8(v.bstrVal).c_str());
      default: return worksheet_write_formula(ws, r, c, cell.formula.c_str(), f);
    }
  }
  switch (v.vt) {
    case VT_R8: return worksheet_write_number(ws, r, c, v.dblVal, f);
    case VT_BOOL: return worksheet_write_boolean(ws, r, c, v.boolVal ? 1 : 0, f);
    case VT_BSTR: {
      const std::string text = fm::bstr_to_utf8(v.bstrVal);
      // The writer refuses an empty string; an empty text cell reads back as blank anyway.
      if (text.empty()) return f ? worksheet_write_blank(ws, r, c, f) : LXW_NO_ERROR;
      return worksheet_write_string(ws, r, c, text.c_str(), f);
    }
    // A cell without a value is worth writing only for its format.
    default: return f ? worksheet_write_blank(ws, r, c, f) : LXW_NO_ERROR;
  }
}

// One format object of the writer per cell format used.
class Formats {
 public:
  explicit Formats(lxw_workbook* wb) : m_wb(wb) {}
  // Gives null for a missing or plain style, which the writer takes as its default format. Equal
  // styles share one format object, so a sheet with thousands of bold cells adds one format to the
  // file.
  lxw_format* of(const CellStyle* style) {
    if (!style || style->plain()) return nullptr;
    for (const auto& [s, f] : m_made)
      if (s == *style) return f;
    lxw_format* f = workbook_add_format(m_wb);
    // A format that cannot be made is not remembered, and the cell is then written without one.
    if (!f) return nullptr;
    if (style->bold) format_set_bold(f);
    if (style->italic) format_set_italic(f);
    if (style->underline) format_set_underline(f, LXW_UNDERLINE_SINGLE);
    // The writer's black is its own value: 0 means no colour.
    const auto colour = [](int index) {
      const std::uint32_t rgb = palette_colour(index);
      return rgb == 0 ? static_cast<lxw_color_t>(LXW_COLOR_BLACK) : static_cast<lxw_color_t>(rgb);
    };
    if (style->font_colour) format_set_font_color(f, colour(style->font_colour));
    if (style->fill_colour) {
      format_set_pattern(f, LXW_PATTERN_SOLID);
      // The writer stores the background colour of a solid pattern as the file's fgColor, which is
      // where read_styles looks for it.
      format_set_bg_color(f, colour(style->fill_colour));
    }
    m_made.emplace_back(*style, f);
    return f;
  }

 private:
  // Borrowed. The workbook owns the formats as well and frees them when it is closed, so of() must
  // not be used, nor its results, after workbook_close.
  lxw_workbook* m_wb;
  std::vector<std::pair<CellStyle, lxw_format*>> m_made;
};

// The writer's kind of a chart type and format: the flat kinds as themselves (bar and column formats 3 and 5
// stacked and 100 % stacked), the 3-D kinds flat, a surface as area, a combination as columns.
std::uint8_t chart_kind(int gallery, int format) {
  switch (gallery) {
    case 1: case -4098: case -4103: return LXW_CHART_AREA;
    case 2: case -4099:
      // The gallery is tested along with the format because the 3-D kinds share this case: format
      // 3 of gallery 2 is stacked, format 3 of -4099 is a plain bar chart.
      return gallery == 2 && format == 3 ? LXW_CHART_BAR_STACKED
             : gallery == 2 && format == 5 ? LXW_CHART_BAR_STACKED_PERCENT : LXW_CHART_BAR;
    case 3: case -4100: case -4111:
      return gallery == 3 && format == 3 ? LXW_CHART_COLUMN_STACKED
             : gallery == 3 && format == 5 ? LXW_CHART_COLUMN_STACKED_PERCENT : LXW_CHART_COLUMN;
    case 5: case -4102: return LXW_CHART_PIE;
    case -4151: return LXW_CHART_RADAR;
    case -4169: return LXW_CHART_SCATTER;
    case -4120: return LXW_CHART_DOUGHNUT;
    // Takes the line kinds, 4 and -4101, and also a code that is no chart type.
    default: return LXW_CHART_LINE;
  }
}

// A chart sheet: a series per column (plot by columns) or per row of the source, no category labels, the titles,
// the legend or none, and fixed limits unless automatic. A chart never given data takes the first sheet's A1.
lxw_error write_chart(lxw_workbook* wb, const BookModel& book, const ChartModel& model, bool active) {
  // A series must name a worksheet, and the fallback below takes the first one, so a book without
  // worksheets cannot hold a chart.
  if (book.sheets.empty()) return LXW_ERROR_PARAMETER_VALIDATION;
  lxw_chartsheet* cs = workbook_add_chartsheet(wb, model.name.c_str());
  const std::uint8_t kind = chart_kind(model.gallery, model.format);
  lxw_chart* chart = workbook_add_chart(wb, kind);
  if (!cs || !chart) return LXW_ERROR_MEMORY_MALLOC_FAILED;
  // The writer's x axis of a bar chart is the horizontal one: its values.
  const bool bar = kind == LXW_CHART_BAR || kind == LXW_CHART_BAR_STACKED || kind == LXW_CHART_BAR_STACKED_PERCENT;
  // From here on the axes are called by their role, so titles and limits go to the right one for
  // bars as well.
  lxw_chart_axis* category_axis = bar ? chart->y_axis : chart->x_axis;
  lxw_chart_axis* value_axis = bar ? chart->x_axis : chart->y_axis;
  const SheetModel* source = model.source.get();
  // The chart shares ownership of its source, which can therefore outlive its place in the book.
  // Comparing pointers shows whether the sheet is still there; writing the name of an absent sheet
  // would leave the series pointing nowhere.
  const bool known = source && std::any_of(book.sheets.begin(), book.sheets.end(),
                                           [source](const auto& s) { return s.get() == source; });
  const std::string sheet = known ? source->name : book.sheets.front()->name;
  const CellRef from = known ? model.from : CellRef{1, 1};
  const CellRef to = known ? model.to : CellRef{1, 1};
  const bool by_rows = model.plot_by == 1;
  // The loop runs over the dimension that separates the series. A1:B3 by columns runs from 1 to 2
  // and gives A1:A3 and B1:B3; by rows it runs from 1 to 3 and gives A1:B1, A2:B2 and A3:B3.
  const int first = by_rows ? from.row : from.column;
  const int last = by_rows ? to.row : to.column;
  for (int i = first; i <= last; ++i) {
    lxw_chart_series* series = chart_add_series(chart, nullptr, nullptr);
    if (!series) return LXW_ERROR_MEMORY_MALLOC_FAILED;
    // Across the series both ends are i, along it they are the corners of the source; the - 1
    // converts to the writer's count from 0.
    const auto r0 = static_cast<lxw_row_t>((by_rows ? i : from.row) - 1);
    const auto r1 = static_cast<lxw_row_t>((by_rows ? i : to.row) - 1);
    const auto c0 = static_cast<lxw_col_t>((by_rows ? from.column : i) - 1);
    const auto c1 = static_cast<lxw_col_t>((by_rows ? to.column : i) - 1);
    chart_series_set_values(series, sheet.c_str(), r0, c0, r1, c1);
    // The writer needs x values for an XY chart; its own cells serve (the read leaves them out).
    if (kind == LXW_CHART_SCATTER) chart_series_set_categories(series, sheet.c_str(), r0, c0, r1, c1);
  }
  if (!model.title.empty()) chart_title_set_name(chart, model.title.c_str());
  if (!model.category_title.empty()) chart_axis_set_name(category_axis, model.category_title.c_str());
  if (!model.value_title.empty()) chart_axis_set_name(value_axis, model.value_title.c_str());
  if (!model.has_legend) chart_legend_set_position(chart, LXW_CHART_LEGEND_NONE);
  // An automatic limit is left out of the file, and chart_of keeps a limit automatic when the file
  // has none.
  if (!model.minimum.automatic) chart_axis_set_min(value_axis, model.minimum.value);
  if (!model.maximum.automatic) chart_axis_set_max(value_axis, model.maximum.value);
  if (const lxw_error e = chartsheet_set_chart(cs, chart); e != LXW_NO_ERROR) return e;
  if (active) chartsheet_activate(cs);
  return LXW_NO_ERROR;
}

}  // namespace

// Builds the whole workbook in a temporary file and renames it over the target only when
// everything was written, so a failure before that step leaves an existing file as it was. Returns
// an empty string on success, otherwise the reason. The book itself is not changed; updating its
// path or its changed flag is up to the caller.
std::string save_workbook(const BookModel& book, const std::filesystem::path& target, bool stop_before_rename) {
  std::error_code ec;
  // A target without a parent path is relative to the current folder and needs no check. Passing
  // ec keeps the file system calls from throwing.
  if (!target.parent_path().empty() && !std::filesystem::is_directory(target.parent_path(), ec))
    return "The folder of the file does not exist.";
  const std::filesystem::path temp = temporary_beside(target);
  lxw_workbook* wb = workbook_new(temp.c_str());
  if (!wb) return "The file could not be created.";
  // Holds the first failure. It stops the loops below, but control still reaches workbook_close.
  lxw_error failure = LXW_NO_ERROR;
  Formats formats(wb);
  for (std::size_t i = 0; i < book.sheets.size() && failure == LXW_NO_ERROR; ++i) {
    const SheetModel& sheet = *book.sheets[i];
    lxw_worksheet* ws = workbook_add_worksheet(wb, sheet.name.c_str());
    if (!ws) {
      failure = LXW_ERROR_SHEETNAME_ALREADY_USED;
      break;
    }
    // One tab is in front: a worksheet only when no chart sheet is, otherwise write_chart
    // activates the chart sheet.
    if (i == book.active && book.active_chart < 0) worksheet_activate(ws);
    // The map's keys run row by row, so cells reach the writer in the order of the sheet.
    for (const auto& [key, cell] : sheet.cells) {
      const auto style = sheet.styles.find(key);
      failure = write_cell(ws, key_row(key), key_column(key), cell,
                           formats.of(style == sheet.styles.end() ? nullptr : &style->second));
      if (failure != LXW_NO_ERROR) break;
    }
    // Formatted cells without a value.
    for (const auto& [key, style] : sheet.styles) {
      if (failure != LXW_NO_ERROR) break;
      // This cell was written above together with its format; a blank written now would replace
      // its value.
      if (sheet.cells.count(key)) continue;
      if (lxw_format* f = formats.of(&style))
        failure = worksheet_write_blank(ws, static_cast<lxw_row_t>(key_row(key) - 1),
                                        static_cast<lxw_col_t>(key_column(key) - 1), f);
    }
  }
  for (std::size_t i = 0; i < book.charts.size() && failure == LXW_NO_ERROR; ++i)
    failure = write_chart(wb, book, *book.charts[i], static_cast<int>(i) == book.active_chart);
  // Must run even after a failure because it frees the workbook and the formats in it. It also
  // writes the package, so its own error counts, but only when nothing failed earlier.
  const lxw_error closed = workbook_close(wb);
  if (failure == LXW_NO_ERROR) failure = closed;
  if (failure != LXW_NO_ERROR || stop_before_rename) {
    // A failed removal is ignored: ec takes the error, and the caller gets the reason the save
    // failed.
    std::filesystem::remove(temp, ec);
    return failure != LXW_NO_ERROR ? write_error(failure) : "The save was stopped before the file was replaced.";
  }
  // The file is complete and closed by now, so the target goes from the old content to the new in
  // one step.
  if (fm::rename_file(temp, target, true) != 0) {
    std::filesystem::remove(temp, ec);
    return "The file could not be replaced.";
  }
  return {};
}

// ---- Reading ---------------------------------------------------------------------------------------------------

namespace {

// Owns the open archive. A path that does not open as an archive leaves m_zip null, so valid() has
// to be checked before part() is called.
class Package {
 public:
  explicit Package(const std::filesystem::path& path) : m_zip(unzOpen64(path.c_str())) {}
  ~Package() {
    if (m_zip) unzClose(m_zip);
  }
  // A copy would close the same handle a second time.
  Package(const Package&) = delete;
  Package& operator=(const Package&) = delete;
  bool valid() const { return m_zip != nullptr; }

  // The unpacked part; nullopt when it is missing. A damaged or oversized part sets *error.
  std::optional<std::string> part(const std::string& name, std::string* error) {
    // The 2 makes the name match without regard to case. *error stays untouched here, and callers
    // rely on that to tell an optional part that is absent from one that is damaged.
    if (unzLocateFile(m_zip, name.c_str(), 2) != UNZ_OK) return std::nullopt;
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(m_zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
      *error = "The part " + name + " is damaged.";
      return std::nullopt;
    }
    // Refuses a part by its declared size before any of it is unpacked.
    if (info.uncompressed_size > kMaxPartBytes) {
      *error = "The part " + name + " is too large.";
      return std::nullopt;
    }
    if (unzOpenCurrentFile(m_zip) != UNZ_OK) {
      *error = "The part " + name + " cannot be opened.";
      return std::nullopt;
    }
    std::string data;
    char buffer[65536];
    int got = 0;
    // The header's size is not trusted: reading stops at the limit whatever it said.
    while ((got = unzReadCurrentFile(m_zip, buffer, sizeof buffer)) > 0) {
      // Checked before appending, so data never grows beyond the limit.
      if (data.size() + static_cast<std::size_t>(got) > kMaxPartBytes) {
        unzCloseCurrentFile(m_zip);
        *error = "The part " + name + " is too large.";
        return std::nullopt;
      }
      data.append(buffer, static_cast<std::size_t>(got));
    }
    // The checksum is verified on closing, once the part has been read to its end, so a damaged
    // part may show only here.
    const int closed = unzCloseCurrentFile(m_zip);
    if (got < 0 || closed != UNZ_OK) {
      *error = "The part " + name + " is damaged.";
      return std::nullopt;
    }
    return data;
  }

 private:
  unzFile m_zip;
};

// A streaming reader over one part, freed with it.
class XmlPart {
 public:
  // Nothing is fetched over the network, and the parser prints no messages: a failure shows only
  // as -1 from next(). Each caller keeps data alive for as long as the reader.
  explicit XmlPart(const std::string& data)
      : m_reader(xmlReaderForMemory(data.data(), static_cast<int>(data.size()), nullptr, nullptr,
                                    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING)) {}
  ~XmlPart() {
    if (m_reader) xmlFreeTextReader(m_reader);
  }
  XmlPart(const XmlPart&) = delete;
  XmlPart& operator=(const XmlPart&) = delete;

  // 1 at the next node, 0 at the end, -1 on a parse error.
  int next() { return m_reader ? xmlTextReaderRead(m_reader) : -1; }
  // Meaningful only after next() has returned 1. Without a reader next() gives -1, so the loops
  // end before they ask about a node.
  int type() const { return xmlTextReaderNodeType(m_reader); }
  bool element() const { return type() == XML_READER_TYPE_ELEMENT; }
  bool end_element() const { return type() == XML_READER_TYPE_END_ELEMENT; }
  // An element such as <v/> has no end node. Code that waits for an end, or keeps a stack of open
  // elements, has to ask this first.
  bool empty_element() const { return xmlTextReaderIsEmptyElement(m_reader) == 1; }
  int depth() const { return xmlTextReaderDepth(m_reader); }
  // The local name, without a namespace prefix.
  std::string name() const { return text_of(xmlTextReaderConstLocalName(m_reader)); }
  // The parser owns the text and may reuse it at the next node, so it is copied into a string.
  std::string value() const { return text_of(xmlTextReaderConstValue(m_reader)); }
  bool is_text() const {
    const int t = type();
    return t == XML_READER_TYPE_TEXT || t == XML_READER_TYPE_SIGNIFICANT_WHITESPACE ||
           t == XML_READER_TYPE_CDATA || t == XML_READER_TYPE_WHITESPACE;
  }
  std::optional<std::string> attribute(const char* local) const {
    // Plain names first; relationship ids carry the relationships namespace.
    xmlChar* v = xmlTextReaderGetAttribute(m_reader, reinterpret_cast<const xmlChar*>(local));
    if (!v) {
      v = xmlTextReaderGetAttributeNs(
          m_reader, reinterpret_cast<const xmlChar*>(local),
          reinterpret_cast<const xmlChar*>("http://schemas.openxmlformats.org/officeDocument/2006/relationships"));
    }
    if (!v) return std::nullopt;
    std::string s = text_of(v);
    // Unlike names and values, an attribute comes as a fresh allocation that the caller must free.
    xmlFree(v);
    return s;
  }
  // The text inside the current element, up to its end; false on a parse error.
  bool inner_text(std::string* out) {
    out->clear();
    // Without an end node the loop below would run on into the elements that follow.
    if (empty_element()) return true;
    // An end node has the depth of its start, so this tells the element's own end from that of a
    // nested one.
    const int d = depth();
    int skip_depth = -1;  // inside an element whose text does not count (phonetic runs)
    int r = 0;
    // Text of nested elements is joined: <si><r><t>ab</t></r><r><t>c</t></r></si> gives "abc". On
    // success the reader stands on the element's end node, so the caller's loop will not meet that
    // end again.
    while ((r = next()) == 1) {
      if (end_element() && depth() == d) return true;
      if (element() && name() == "rPh" && !empty_element() && skip_depth < 0) skip_depth = depth();
      else if (end_element() && depth() == skip_depth) skip_depth = -1;
      else if (is_text() && skip_depth < 0) *out += value();
    }
    return false;
  }

 private:
  static std::string text_of(const xmlChar* s) { return s ? reinterpret_cast<const char*>(s) : ""; }
  xmlTextReaderPtr m_reader;
};

// Turns a relationship's target into the name of a part in the archive, which has no leading
// slash. The base folder must be empty or end in '/', because the two are simply joined.
std::string resolve_target(const std::string& base_folder, const std::string& target) {
  if (!target.empty() && target[0] == '/') return target.substr(1);
  // "worksheets/sheet1.xml" relative to "xl/"; ".." steps up.
  std::vector<std::string> parts;
  // "xl/worksheets/" with "../drawings/drawing1.xml" collects xl and worksheets, drops worksheets
  // at "..", and gives "xl/drawings/drawing1.xml".
  std::string path = base_folder + target;
  std::size_t from = 0;
  while (from <= path.size()) {
    const std::size_t slash = path.find('/', from);
    const std::string piece = path.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
    if (piece == "..") {
      // A ".." above the root is dropped, so the result stays inside the package.
      if (!parts.empty()) parts.pop_back();
    } else if (!piece.empty() && piece != ".") {
      parts.push_back(piece);
    }
    if (slash == std::string::npos) break;
    from = slash + 1;
  }
  std::string joined;
  for (const auto& p : parts) joined += (joined.empty() ? "" : "/") + p;
  return joined;
}

// The type is a long URI, of which callers compare only the last segment; the target is kept as
// written and still has to be resolved.
struct Relationship {
  std::string type;
  std::string target;
};

// Id -> relationship of one .rels part; false on a parse error.
bool read_relationships(const std::string& data, std::unordered_map<std::string, Relationship>* out) {
  XmlPart xml(data);
  int r = 0;
  while ((r = xml.next()) == 1) {
    if (!xml.element() || xml.name() != "Relationship") continue;
    const auto id = xml.attribute("Id");
    const auto target = xml.attribute("Target");
    // An entry without an id or target is passed over, and a repeated id keeps the last one.
    if (id && target) (*out)[*id] = {xml.attribute("Type").value_or(""), *target};
  }
  // The reader gives 0 only at a regular end, so a part broken off halfway counts as a failure
  // even though some entries were stored.
  return r == 0;
}

bool ends_with(const std::string& s, const char* tail) {
  const std::size_t n = std::strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// The whole text has to be one finite number, whatever the locale: "1.5E3" gives 1500, while
// "12x", "inf" and an empty text give nullopt. from_chars takes neither leading spaces nor a plus
// sign, so these are stepped over first.
std::optional<double> parse_number(const std::string& text) {
  double d = 0;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  while (first < last && *first == ' ') ++first;
  if (first < last && *first == '+') ++first;
  const auto [end, ec] = std::from_chars(first, last, d);
  if (ec != std::errc() || end != last || !std::isfinite(d)) return std::nullopt;
  return d;
}

// Worksheets and chart sheets stay together in one list in tab order, because the active tab is
// counted over both.
struct SheetEntry {
  std::string name;
  std::string part;
  bool chart = false;  // a chart sheet
};

// The relationships part beside a part: "xl/chartsheets/sheet1.xml" has "xl/chartsheets/_rels/sheet1.xml.rels".
std::string rels_part_of(const std::string& part) {
  const std::size_t slash = part.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : part.substr(0, slash + 1);
  return folder + "_rels/" + part.substr(slash == std::string::npos ? 0 : slash + 1) + ".rels";
}
// Keeps the trailing slash that resolve_target needs, and gives an empty folder for a part at the
// root.
std::string folder_of(const std::string& part) {
  const std::size_t slash = part.rfind('/');
  return slash == std::string::npos ? "" : part.substr(0, slash + 1);
}

// What a chart part says, before it is matched with the workbook's sheets.
struct ChartPart {
  std::string kind;  // the plot's element: "lineChart", "barChart" ...
  std::string bar_direction;
  std::string grouping;
  // In document order and still as text; chart_of parses them.
  std::vector<std::string> references;  // each series' values
  std::string title, category_title, value_title;
  bool legend = false;
  std::optional<double> minimum, maximum;
};

// Reads the chart in one pass. An element's meaning depends on what encloses it, since a title's
// text may belong to the chart or to an axis, so the names of the open elements are kept on a
// stack. Returns false when the part does not parse or an axis limit is no number.
bool read_chart_part(const std::string& data, ChartPart* chart) {
  XmlPart xml(data);
  std::vector<std::string> stack;  // open elements, outermost first
  // Counts value axes as they start, so inside the second one it is already 2.
  int value_axes = 0;
  const auto inside = [&stack](const char* name) { return std::find(stack.begin(), stack.end(), name) != stack.end(); };
  // The axis an element sits in: category or value; a scatter chart's first value axis is its x axis.
  const auto axis_is_value = [&]() {
    if (inside("catAx") || inside("dateAx")) return false;
    // In a scatter chart both axes are valAx: the first is met with a count of 1 and serves as the
    // category axis, the second with 2 as the value axis.
    return chart->kind != "scatterChart" || value_axes >= 2;
  };
  int r = 0;
  while ((r = xml.next()) == 1) {
    if (xml.end_element()) {
      // Matches the push at the end of the loop, which leaves out empty elements because no end
      // node follows them.
      if (!stack.empty()) stack.pop_back();
      continue;
    }
    if (!xml.element()) continue;
    const std::string name = xml.name();
    const std::string parent = stack.empty() ? "" : stack.back();
    if (parent == "plotArea" && name.size() > 5 && name.compare(name.size() - 5, 5, "Chart") == 0 && chart->kind.empty())
      chart->kind = name;
    else if (name == "barDir" && parent == chart->kind)
      chart->bar_direction = xml.attribute("val").value_or("");
    else if (name == "grouping" && parent == chart->kind)
      chart->grouping = xml.attribute("val").value_or("");
    else if (name == "valAx")
      ++value_axes;
    else if (name == "legend" && parent == "chart")
      chart->legend = true;
    else if ((name == "max" || name == "min") && parent == "scaling" && inside("valAx") && axis_is_value()) {
      const auto v = parse_number(xml.attribute("val").value_or(""));
      // A limit that is present but unreadable fails the chart; taking it as automatic would
      // silently change the axis.
      if (!v) return false;
      (name == "max" ? chart->maximum : chart->minimum) = *v;
    } else if (name == "f" && inside("ser") && (inside("val") || inside("yVal"))) {
      std::string text;
      // inner_text reads past the element's end node, so the element must not be pushed
      // afterwards: nothing would pop it, and every later parent would be wrong.
      if (!xml.inner_text(&text)) return false;
      chart->references.push_back(text);
      continue;  // its end was read
    } else if (name == "t" && inside("title")) {
      std::string text;
      if (!xml.inner_text(&text)) return false;
      // The title belongs to the chart unless an axis encloses it; the stack decides, since the
      // text element is the same in each case.
      std::string& into = !inside("catAx") && !inside("valAx") && !inside("dateAx") ? chart->title
                          : axis_is_value()                                         ? chart->value_title
                                                                                    : chart->category_title;
      // A title can be split into several runs, each with its own text element.
      into += text;
      continue;
    }
    if (!xml.empty_element()) stack.push_back(name);
  }
  return r == 0;
}

// "Sheet1!$A$1:$A$3" or "'My data'!$B$2": the sheet's name and the rectangle.
bool parse_reference(const std::string& text, std::string* sheet, CellRef* from, CellRef* to) {
  // The last '!' separates the parts, because a quoted sheet name may contain one and an address
  // cannot.
  const std::size_t bang = text.rfind('!');
  if (bang == std::string::npos) return false;
  std::string name = text.substr(0, bang);
  if (name.size() >= 2 && name.front() == '\'' && name.back() == '\'') {
    std::string plain;
    // Runs between the outer quotes and takes a doubled quote as one: 'It''s' gives It's.
    for (std::size_t i = 1; i + 1 < name.size(); ++i) {
      plain += name[i];
      if (name[i] == '\'' && name[i + 1] == '\'') ++i;
    }
    name = plain;
  }
  // Dollars are removed first because parse_file_cell does not accept them.
  std::string cells;
  for (char c : text.substr(bang + 1))
    if (c != '$') cells += c;
  const std::size_t colon = cells.find(':');
  // Without a colon the whole text is the first corner, and it serves as the second one too.
  const auto a = parse_file_cell(cells.substr(0, colon));
  const auto b = colon == std::string::npos ? a : parse_file_cell(cells.substr(colon + 1));
  // Nothing has been stored yet, so a failure leaves the outputs as they were. Below, the corners
  // are put in order: "B3:A1" gives A1 to B3.
  if (!a || !b) return false;
  *sheet = name;
  *from = {std::min(a->row, b->row), std::min(a->column, b->column)};
  *to = {std::max(a->row, b->row), std::max(a->column, b->column)};
  return true;
}

// The chart as the application would hold it after a wizard: the type from the plot's kind (bar or column by its
// direction, stacked formats 3 and 5), the source as the rectangle of all series and their orientation.
void chart_of(const ChartPart& part, const BookModel& book, ChartModel* chart) {
  const std::pair<const char*, int> kinds[] = {
      {"areaChart", 1},       {"lineChart", 4},        {"pieChart", 5},         {"radarChart", -4151},
      {"scatterChart", -4169}, {"doughnutChart", -4120}, {"area3DChart", -4098}, {"line3DChart", -4101},
      {"pie3DChart", -4102},  {"surfaceChart", -4103}, {"surface3DChart", -4103}};
  // A plot of a kind not in the table becomes a line chart.
  chart->gallery = 4;
  for (const auto& [kind, gallery] : kinds)
    if (part.kind == kind) chart->gallery = gallery;
  // Bars and columns share one element and differ only in direction, so they cannot be in the
  // table. A direction other than "bar" means columns.
  if (part.kind == "barChart" || part.kind == "bar3DChart") {
    const bool bar = part.bar_direction == "bar";
    chart->gallery = part.kind == "barChart" ? (bar ? 2 : 3) : (bar ? -4099 : -4100);
  }
  chart->format = 1;
  // Matches chart_kind, which writes formats 3 and 5 of flat bars and columns as stacked and 100 %
  // stacked; other groupings become format 1.
  if (part.kind == "barChart") chart->format = part.grouping == "stacked" ? 3 : part.grouping == "percentStacked" ? 5 : 1;
  chart->title = part.title;
  chart->category_title = part.category_title;
  chart->value_title = part.value_title;
  chart->has_legend = part.legend;
  // A limit the file does not give stays automatic, as the model starts out.
  if (part.minimum) chart->minimum = AxisLimit{false, *part.minimum};
  if (part.maximum) chart->maximum = AxisLimit{false, *part.maximum};
  bool all_rows = true, all_columns = true, first = true;
  std::string sheet_name;
  for (const std::string& ref : part.references) {
    std::string name;
    CellRef from{}, to{};
    // A reference that is not one plain rectangle is left out, and the chart is built from the
    // other series.
    if (!parse_reference(ref, &name, &from, &to)) continue;
    all_rows = all_rows && from.row == to.row;
    all_columns = all_columns && from.column == to.column;
    if (first) {
      // The first readable series decides the sheet; series on other sheets do not widen the
      // rectangle.
      sheet_name = name;
      chart->from = from;
      chart->to = to;
      first = false;
    } else if (name == sheet_name) {
      chart->from = {std::min(chart->from.row, from.row), std::min(chart->from.column, from.column)};
      chart->to = {std::max(chart->to.row, to.row), std::max(chart->to.column, to.column)};
    }
  }
  // No series could be read, so the chart keeps its type and titles but has no source.
  if (first) return;
  // Null when the book has no worksheet of that name. The sheets must be in the book before this
  // is called.
  chart->source = book.find_sheet(sheet_name);
  // One series of one row across columns is by rows; anything else is read by columns.
  chart->plot_by = all_rows && !all_columns ? 1 : 2;
}

// The chart part of a chart sheet part, through its drawing; "" when it has none.
std::string chart_part_of(Package& zip, const std::string& sheet_part, std::string* error) {
  // Goes one step along the package's links: reads the relationships beside a part and resolves
  // the target of one whose type has the given ending. A damaged relationships part also gives an
  // empty string, but sets *error.
  const auto find = [&](const std::string& part, const char* type) -> std::string {
    const auto data = zip.part(rels_part_of(part), error);
    if (!data) return {};
    std::unordered_map<std::string, Relationship> rels;
    if (!read_relationships(*data, &rels)) return {};
    for (const auto& [id, rel] : rels)
      if (ends_with(rel.type, type)) return resolve_target(folder_of(part), rel.target);
    return {};
  };
  // A chart sheet does not name its chart directly: its relationships lead to a drawing, and the
  // drawing's lead to the chart.
  const std::string drawing = find(sheet_part, "/drawing");
  return drawing.empty() ? std::string() : find(drawing, "/chart");
}

// An "FFRRGGBB" or "RRGGBB" colour as its palette index; 0 for none, a theme or indexed colour, or a colour the
// palette does not hold exactly.
int colour_index(const std::optional<std::string>& argb) {
  if (!argb || (argb->size() != 8 && argb->size() != 6)) return 0;
  std::uint32_t value = 0;
  // Keeps the last six digits and so drops the alpha: "FFFF0000" becomes "FF0000", palette index
  // 3.
  const std::string rgb = argb->substr(argb->size() - 6);
  const auto [end, ec] = std::from_chars(rgb.data(), rgb.data() + rgb.size(), value, 16);
  // A digit that is not hexadecimal ends the conversion early, and the colour then counts as none.
  if (ec != std::errc() || end != rgb.data() + rgb.size()) return 0;
  return palette_index_of(value);
}

// The cell formats of the styles part, by their index (the cells' "s"); false when it does not parse or refers
// to a font or fill it lacks.
bool read_styles(const std::string& data, std::vector<CellStyle>* xfs) {
  struct FontEntry {
    bool bold = false, italic = false, underline = false;
    int colour = 0;
  };
  struct FillEntry {
    bool solid = false;
    int colour = 0;
  };
  std::vector<FontEntry> fonts;
  std::vector<FillEntry> fills;
  // Font and fill index of each cell format. They are looked up after the pass, when both lists
  // are complete.
  std::vector<std::pair<std::size_t, std::size_t>> cell_xfs;
  XmlPart xml(data);
  // The list being read. The same element names occur in several lists: an xf under cellStyleXfs
  // or a font under dxfs must not be taken for a cell's, since that would shift the indices.
  std::string section;
  int r = 0;
  // A flag element is on unless its val says otherwise.
  const auto on = [&xml](const char* off) {
    // <b/> and <b val="1"/> are on, <b val="0"/> is off. The extra word serves underlining, which
    // is switched off by "none".
    const auto val = xml.attribute("val");
    return !val || (*val != "0" && *val != "false" && *val != off);
  };
  while ((r = xml.next()) == 1) {
    const std::string name = xml.name();
    if (xml.end_element()) {
      if (name == section) section.clear();
      continue;
    }
    if (!xml.element()) continue;
    if (name == "fonts" || name == "fills" || name == "cellXfs" || name == "cellStyleXfs" || name == "dxfs") {
      // An empty list has no end node to clear the section, so it must not become the current one.
      if (!xml.empty_element()) section = name;
    } else if (section == "fonts") {
      // A font starts a new entry, and the elements that follow set properties of the latest one.
      if (name == "font") fonts.emplace_back();
      else if (fonts.empty()) continue;
      else if (name == "b") fonts.back().bold = on("0");
      else if (name == "i") fonts.back().italic = on("0");
      else if (name == "u") fonts.back().underline = on("none");
      else if (name == "color") fonts.back().colour = colour_index(xml.attribute("rgb"));
    } else if (section == "fills") {
      if (name == "fill") fills.emplace_back();
      else if (fills.empty()) continue;
      else if (name == "patternFill") fills.back().solid = xml.attribute("patternType").value_or("") == "solid";
      else if (name == "fgColor" && fills.back().solid) fills.back().colour = colour_index(xml.attribute("rgb"));
    } else if (section == "cellXfs" && name == "xf") {
      // A missing id means entry 0.
      const auto font = parse_number(xml.attribute("fontId").value_or("0"));
      const auto fill = parse_number(xml.attribute("fillId").value_or("0"));
      if (!font || !fill || *font < 0 || *fill < 0) return false;
      cell_xfs.emplace_back(static_cast<std::size_t>(*font), static_cast<std::size_t>(*fill));
    }
  }
  // Checked before the indices are resolved, as a part that broke off may lack some of its fonts
  // or fills.
  if (r != 0) return false;
  for (const auto& [font, fill] : cell_xfs) {
    CellStyle style;
    if (font < fonts.size()) {
      style.bold = fonts[font].bold;
      style.italic = fonts[font].italic;
      style.underline = fonts[font].underline;
      style.font_colour = fonts[font].colour;
    } else if (!fonts.empty() || font != 0) {
      return false;
    }
    if (fill < fills.size()) style.fill_colour = fills[fill].colour;
    else if (!fills.empty() || fill != 0) return false;
    // One style per xf, plain ones included, since a cell refers to its format by position in this
    // list.
    xfs->push_back(style);
  }
  return true;
}

// Fills the sheet cell by cell and returns an empty string, or the reason it stopped. After a
// failure the sheet may be partly filled, so the caller has to discard it.
std::string read_sheet(const std::string& data, const std::vector<std::string>& shared,
                       const std::vector<CellStyle>& xfs, SheetModel* sheet) {
  XmlPart xml(data);
  int row = 0;
  int column = 0;
  int r = 0;
  while ((r = xml.next()) == 1) {
    if (!xml.element()) continue;
    const std::string name = xml.name();
    if (name == "row") {
      // A row without its number follows the one before.
      const auto number = xml.attribute("r");
      // After row 4 a row without a number becomes row 5.
      int n = row + 1;
      if (number) {
        const auto parsed = parse_number(*number);
        if (!parsed || *parsed < 1 || *parsed > 1048576 || *parsed != std::floor(*parsed))
          return "A row number is not valid.";
        n = static_cast<int>(*parsed);
      }
      row = n;
      // Cells without a reference are counted afresh in each row.
      column = 0;
      continue;
    }
    if (name != "c") continue;
    // Covers a cell that comes before any row element, as keys need a row of at least 1.
    if (row == 0) row = 1;
    if (const auto ref = xml.attribute("r")) {
      const auto cell = parse_file_cell(*ref);
      if (!cell) return "A cell reference is not valid.";
      // The cell's own reference wins over the row element, and later cells without a reference
      // continue from it.
      row = cell->row;
      column = cell->column;
    } else {
      ++column;
      if (column > 16384) return "A row has too many cells.";
    }
    const std::string type = xml.attribute("t").value_or("n");
    if (const auto index = xml.attribute("s")) {
      const auto n = parse_number(*index);
      // Index 0 passes even when xfs is empty, because a workbook without a styles part may still
      // name the default format.
      if (!n || *n < 0 || *n != std::floor(*n) || (*n >= static_cast<double>(xfs.size()) && *n != 0))
        return "A cell format index is not valid.";
      // Plain formats are not stored, which keeps the rule for SheetModel::styles. The format is
      // stored before the value is read, so a blank cell keeps its format even though it gets no
      // entry in cells.
      if (*n < static_cast<double>(xfs.size()) && !xfs[static_cast<std::size_t>(*n)].plain())
        sheet->styles[cell_key(row, column)] = xfs[static_cast<std::size_t>(*n)];
    }
    std::string v_text;
    std::string formula;
    std::string inline_text;
    // Tells an absent value from an empty one, which v_text alone cannot show.
    bool has_v = false;
    if (!xml.empty_element()) {
      const int d = xml.depth();
      int rr = 0;
      while ((rr = xml.next()) == 1) {
        // The children's own ends are read by inner_text or lie deeper, so an end at this depth
        // closes the cell.
        if (xml.end_element() && xml.depth() == d) break;
        if (!xml.element()) continue;
        const std::string child = xml.name();
        if (child == "v") {
          has_v = true;
          if (!xml.inner_text(&v_text)) return "The sheet does not parse.";
        } else if (child == "f") {
          if (!xml.inner_text(&formula)) return "The sheet does not parse.";
        } else if (child == "is") {
          if (!xml.inner_text(&inline_text)) return "The sheet does not parse.";
        }
      }
      // The loop leaves with 1 only through the break at the cell's end; anything else means that
      // the part ended or broke inside the cell.
      if (rr != 1) return "The sheet does not parse.";
    }
    Cell cell;
    cell.formula = formula;
    if (type == "inlineStr") {
      cell.value = fm::Variant(inline_text);
    } else if (!has_v) {
      // A cell with a formula but no cached value is kept, with an empty value.
      if (formula.empty()) continue;  // a styled blank
    } else if (type == "s") {
      const auto index = parse_number(v_text);
      // The index must lie inside the table: with three shared strings, 0 to 2 are valid.
      if (!index || *index < 0 || *index >= static_cast<double>(shared.size()))
        return "A shared string index is not valid.";
      cell.value = fm::Variant(shared[static_cast<std::size_t>(*index)]);
    } else if (type == "str") {
      // A formula's cached text; an error's text is the error itself.
      if (const auto e = error_of_text(v_text); e && !formula.empty()) cell.value = fm::Variant::error(*e);
      else cell.value = fm::Variant(v_text);
    } else if (type == "b") {
      if (v_text != "0" && v_text != "1") return "A boolean cell is not valid.";
      cell.value = fm::Variant(v_text == "1");
    } else if (type == "e") {
      // An error text outside the table becomes #VALUE!, so the cell remains an error.
      cell.value = fm::Variant::error(error_of_text(v_text).value_or(kErrValue));
    } else if (type == "n") {
      const auto number = parse_number(v_text);
      if (!number) return "A number cell is not valid.";
      cell.value = fm::Variant(*number);
    } else {
      return "A cell type is not valid.";
    }
    // If the same address occurs twice, the later cell replaces the earlier one.
    sheet->cells[cell_key(row, column)] = std::move(cell);
  }
  return r == 0 ? "" : "The sheet does not parse.";
}

}  // namespace

// Finds the main part, lists its sheets, reads the shared strings and formats they refer to, then
// the worksheets, and last the charts. Everything goes into a local model, so *book is unchanged
// when a reason is returned; an empty string means success.
std::string load_workbook(const std::filesystem::path& path, BookModel* book) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return "The file could not be found.";
  Package zip(path);
  if (!zip.valid()) return "The file is not a workbook or is damaged.";
  std::string error;

  // The main part, by the package's relationships when it has them.
  std::string main_part = "xl/workbook.xml";
  if (const auto rels = zip.part("_rels/.rels", &error)) {
    std::unordered_map<std::string, Relationship> root;
    if (!read_relationships(*rels, &root)) return "The package's relationships do not parse.";
    for (const auto& [id, rel] : root)
      if (ends_with(rel.type, "/officeDocument")) main_part = resolve_target("", rel.target);
  }
  // An absent part leaves error empty and the default name in use; a damaged one is reported. The
  // optional parts below follow the same pattern.
  if (!error.empty()) return error;
  // For a main part at the root rfind gives npos, and npos + 1 wraps to 0, so the folder is empty.
  const std::string folder = main_part.substr(0, main_part.rfind('/') + 1);
  const auto workbook = zip.part(main_part, &error);
  if (!workbook) return error.empty() ? "The file has no workbook part." : error;

  std::unordered_map<std::string, Relationship> rels;
  const std::string rels_name =
      folder + "_rels/" + main_part.substr(main_part.rfind('/') + 1) + ".rels";
  if (const auto data = zip.part(rels_name, &error)) {
    if (!read_relationships(*data, &rels)) return "The workbook's relationships do not parse.";
  }
  if (!error.empty()) return error;

  std::vector<SheetEntry> entries;
  std::size_t active = 0;
  {
    XmlPart xml(*workbook);
    int r = 0;
    while ((r = xml.next()) == 1) {
      if (!xml.element()) continue;
      const std::string name = xml.name();
      if (name == "workbookView") {
        if (const auto tab = xml.attribute("activeTab")) {
          const auto n = parse_number(*tab);
          // An unreadable or negative tab is ignored, and the first one stays active.
          if (n && *n >= 0) active = static_cast<std::size_t>(*n);
        }
      } else if (name == "sheet") {
        const auto sheet_name = xml.attribute("name");
        // This is the relationship id, found through the namespace lookup in attribute(); it leads
        // to the sheet's part.
        const auto id = xml.attribute("id");
        if (!sheet_name || !id) return "A sheet of the workbook has no name or part.";
        const auto rel = rels.find(*id);
        if (rel == rels.end()) return "A sheet of the workbook has no part.";
        // Sheets other than worksheets and chart sheets (dialog and macro sheets) are not read.
        const bool chart = ends_with(rel->second.type, "/chartsheet");
        if (!chart && !ends_with(rel->second.type, "/worksheet")) continue;
        entries.push_back({*sheet_name, resolve_target(folder, rel->second.target), chart});
      }
    }
    if (r != 0) return "The workbook part does not parse.";
  }
  // Chart sheets alone are not enough, since the model's active index needs a worksheet to refer
  // to.
  if (std::none_of(entries.begin(), entries.end(), [](const SheetEntry& e) { return !e.chart; }))
    return "The workbook has no worksheets.";

  std::vector<std::string> shared;
  std::string shared_part = folder + "sharedStrings.xml";
  for (const auto& [id, rel] : rels)
    if (ends_with(rel.type, "/sharedStrings")) shared_part = resolve_target(folder, rel.target);
  // A workbook without text may lack this part. The table then stays empty, and a cell that refers
  // to it fails in read_sheet.
  if (const auto data = zip.part(shared_part, &error)) {
    XmlPart xml(*data);
    int r = 0;
    while ((r = xml.next()) == 1) {
      if (!xml.element() || xml.name() != "si") continue;
      std::string text;
      if (!xml.inner_text(&text)) return "The shared strings do not parse.";
      // A string's index is its position, so empty strings are kept too.
      shared.push_back(std::move(text));
    }
    if (r != 0) return "The shared strings do not parse.";
  }
  if (!error.empty()) return error;

  std::vector<CellStyle> xfs;
  std::string styles_part = folder + "styles.xml";
  for (const auto& [id, rel] : rels)
    if (ends_with(rel.type, "/styles")) styles_part = resolve_target(folder, rel.target);
  if (const auto data = zip.part(styles_part, &error)) {
    if (!read_styles(*data, &xfs)) return "The cell formats do not parse.";
  }
  if (!error.empty()) return error;

  BookModel loaded;
  std::size_t tab = 0;
  for (const SheetEntry& e : entries) {
    // The tab number counts both kinds of sheet, the model keeps them apart. With tabs Sheet1,
    // Chart1, Sheet2 and tab 1 active, active_chart becomes 0 and active becomes 1, the worksheet
    // behind it.
    if (tab++ == active) {
      loaded.active = loaded.sheets.size();
      loaded.active_chart = e.chart ? static_cast<int>(loaded.charts.size()) : -1;
    }
    if (e.chart) {
      auto chart = std::make_shared<ChartModel>();
      chart->name = e.name;
      // Added now with only its name, so that active_chart and the order of charts are settled
      // before their content is read.
      loaded.charts.push_back(std::move(chart));
      continue;
    }
    const auto data = zip.part(e.part, &error);
    if (!data) return error.empty() ? "A sheet's part is missing." : error;
    auto sheet = std::make_shared<SheetModel>();
    sheet->name = e.name;
    if (std::string why = read_sheet(*data, shared, xfs, sheet.get()); !why.empty()) return why;
    loaded.sheets.push_back(std::move(sheet));
  }
  // When the active chart sheet follows the last worksheet, active equals the number of worksheets
  // and is brought back to 0.
  if (loaded.active >= loaded.sheets.size()) loaded.active = 0;
  // Charts once every sheet is known, so their sources can be found by name.
  std::size_t c = 0;
  for (const SheetEntry& e : entries) {
    if (!e.chart) continue;
    // c advances for each chart entry, also for those skipped below, so it stays in step with the
    // order in which the charts were added.
    ChartModel& chart = *loaded.charts[c++];
    const std::string part = chart_part_of(zip, e.part, &error);
    // chart_part_of returns an empty string both for no chart and for a damaged part, so the error
    // has to be checked before part.
    if (!error.empty()) return error;
    if (part.empty()) continue;  // a chart sheet without a chart stays empty
    const auto data = zip.part(part, &error);
    if (!data) return error.empty() ? "A chart's part is missing." : error;
    ChartPart read;
    if (!read_chart_part(*data, &read)) return "A chart does not parse.";
    chart_of(read, loaded, &chart);
  }
  // Only the content is replaced. The book's name, path and its changed and open flags are left to
  // the caller.
  book->sheets = std::move(loaded.sheets);
  book->active = loaded.active;
  book->charts = std::move(loaded.charts);
  book->active_chart = loaded.active_chart;
  return {};
}

}  // namespace fmsheet
