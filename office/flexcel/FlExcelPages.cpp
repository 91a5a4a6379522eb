/*
 * Implements the property pages on which a user sets up the read, write and chart blocks. Most
 * controls are bound to a block property by name, and the base page moves those values; the cell
 * format, chart type and chart format have no binding and are carried by hand in OnInitPage and
 * OnApply. GeneralPage holds the file, sheet and start cell fields with their checks, and the read
 * and chart pages run its validation before their own. The read page also keeps start, end and
 * count in step as fields are left. Unbound values are read from the first selected block but
 * written to all of them.
 */
#include "office/flexcel/FlExcelPages.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "office/flexcel/CellFormatBits.h"
#include "office/flexcel/ColumnNames.h"
#include "office/flexcel/FlExcelBaseCtrl.h"
#include "office/flexcel/FlExcelChartCtrl.h"
#include "platform/com/ClassRegistry.h"
#include "platform/com/Dispatch.h"

namespace fmexcel {

using namespace fm::ole;

namespace {

// Read page ids.
constexpr int kEndRow = 236, kEndColumn = 235, kNumberOfRows = 217, kNumberOfColumns = 216, kSpecifyRows = 241,
              kSpecifyColumns = 242, kAutoIncrementColumn = 243;
// Write page ids.
constexpr int kValue = 204, kTemplate = 245, kTemplateBrowse = 246, kWriteAutoIncrementColumn = 244;
// Cell format page ids.
constexpr int kBold = 211, kItalic = 212, kUnderline = 213, kFontColour = 214, kFillColour = 215;
// The packed cell format is both read and written by this number and not by name, so it has to
// agree with the member's number in the block's dispatch table.
constexpr DISPID kCellFormatDispid = 13;
// Chart pages' ids.
constexpr int kPlotBy = 220, kHasLegend = 228, kAutoScale = 229, kChartName = 222, kChartType = 223,
              kChartFormat = 224, kMainTitle = 225, kCategoryTitle = 226, kValueTitle = 227, kYMaximum = 231,
              kYMinimum = 230;

// Strips spaces only, not tabs, and raises only a to z, so the result does not depend on the
// locale: " ab " becomes "AB".
std::string trimmed_upper(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  // Text that is empty or all spaces ends here. Going on would pass npos to substr, which throws.
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(' ');
  std::string s(text.substr(first, last - first + 1));
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// The integer part of a text that is wholly a decimal number; nullopt otherwise.
std::optional<long long> whole_number(const std::string& text) {
  // The whole text is tested first because strtod alone would accept a leading number and ignore
  // what follows, reading "12abc" as 12.
  if (text.empty() || !is_decimal_number(text)) return std::nullopt;
  const double d = std::strtod(text.c_str(), nullptr);
  // Converting a double outside the range of long long is undefined, so larger values are refused.
  // Written as a negated range, the test also turns away NaN, for which both comparisons are
  // false.
  if (!(d > -9e18 && d < 9e18)) return std::nullopt;
  // The cast cuts toward zero: 12.7 gives 12.
  return static_cast<long long>(d);
}

PageControl text_field(int id, std::string label, std::string property) {
  return edit(id, std::move(label), std::move(property));
}

// The fields shared by the read, write and chart pages. Their ids come from page_id so that
// GeneralPage can validate them and fill the sheet list whichever page is open. The Fill List
// button has no property behind it; OnClicked acts on it.
std::vector<PageControl> general_fields() {
  return {text_field(page_id::FileName, "File Name", "FileName"),
          combo_edit(page_id::WorkSheet, "WorkSheet", "WorkSheet"),
          integer_edit(page_id::StartRow, "Start Row", "StartRow"),
          text_field(page_id::StartColumn, "Start Column", "StartColumn"),
          browse(page_id::Browse, page_id::FileName, kWorkbookFilter, FileDialogKind::Open, "xls"),
          button(page_id::FillList, "Fill List")};
}

// In both Specify lists the order of the choices matters: index 1 is the one that goes by number,
// and enable_by_specify() and OnValidate() test for that index.
std::vector<PageControl> read_fields() {
  std::vector<PageControl> c = general_fields();
  const PageControl more[] = {
      integer_edit(kEndRow, "End Row", "EndRow"),
      text_field(kEndColumn, "End Column", "EndColumn"),
      integer_edit(kNumberOfRows, "Number of Rows", "NumberOfRows"),
      integer_edit(kNumberOfColumns, "Number of Columns", "NumberOfColumns"),
      drop_down(kSpecifyRows, "Specify Rows", "SpecifyRows",
                {"By start and end row", "By start row and number of rows"}),
      drop_down(kSpecifyColumns, "Specify Columns", "SpecifyColumns",
                {"By start and end column", "By start column and number of columns"}),
      check_box(page_id::AutoIncrement, "Auto Increment Row", "AutoIncrement"),
      check_box(kAutoIncrementColumn, "Auto Increment Column", "AutoIncrementColumn"),
      check_box(page_id::CloseOnExit, "Close On Exit", "CloseOnExit"),
  };
  c.insert(c.end(), std::begin(more), std::end(more));
  return c;
}

// Auto Increment Column has a different id here than on the read page, while the property name
// behind both is the same.
std::vector<PageControl> write_fields() {
  std::vector<PageControl> c = general_fields();
  const PageControl more[] = {
      text_field(kValue, "Value", "Value"),
      text_field(kTemplate, "Template File", "TemplateName"),
      browse(kTemplateBrowse, kTemplate, kWorkbookFilter, FileDialogKind::Open, "xls"),
      check_box(page_id::AutoIncrement, "Auto Increment Row", "AutoIncrement"),
      check_box(kWriteAutoIncrementColumn, "Auto Increment Column", "AutoIncrementColumn"),
      check_box(page_id::CloseOnExit, "Close On Exit", "CloseOnExit"),
  };
  c.insert(c.end(), std::begin(more), std::end(more));
  return c;
}

// The radio labels and the values after them pair up by position, so Rows stores flRows and
// Columns stores flColumns.
std::vector<PageControl> chart_fields() {
  std::vector<PageControl> c = general_fields();
  const PageControl more[] = {
      integer_edit(kNumberOfRows, "Number of Rows", "NumberOfRows"),
      integer_edit(kNumberOfColumns, "Number of Columns", "NumberOfColumns"),
      check_box(page_id::CloseOnExit, "Close On Exit", "CloseOnExit"),
      radio_group(kPlotBy, "PlotBy", {"Rows", "Columns"}, {flRows, flColumns}),
  };
  c.insert(c.end(), std::begin(more), std::end(more));
  return c;
}

// A colour's position is what the format helpers receive as the choice, so reordering or inserting
// names changes which colour bits are stored.
const std::vector<std::string>& colour_names() {
  static const std::vector<std::string> names = {"Black", "White", "Red", "Blue", "Yellow", "Green",
                                                 "Light Gray (25%)", "Dark Gray (50%)"};
  return names;
}

// Works on a copy and adds "No Fill" at the end. The eight colours keep indexes 0 to 7 in both
// lists, and "No Fill" is 8 in the fill list only.
std::vector<std::string> fill_names() {
  std::vector<std::string> names = colour_names();
  names.push_back("No Fill");
  return names;
}

// ---- Chart types and their formats ---------------------------------------------------------------------------

struct ChartTypeEntry {
  // Pairs the name shown in the drop-down with the value stored in the block's ChartType property.
  const char* name;
  SHORT type;
};
// An entry's position is also its index in the Chart Type list, so the order here decides what a
// selection means.
constexpr ChartTypeEntry kChartTypes[] = {
    {"Area", flArea},           {"Bar", flBar},           {"Column", flColumn},       {"Line", flLine},
    {"XYScatter", flXYScatter}, {"Pie", flPie},           {"Radar", flRadar},         {"Combination", flCombination},
    {"3DArea", fl3DArea},       {"3DBar", fl3DBar},       {"3DColumn", fl3DColumn},   {"3DLine", fl3DLine},
    {"3DPie", fl3DPie},         {"3DSurface", fl3DSurface}, {"Doughnut", flDoughnut}};
// Position of "Line" in the table above, counting from 0. It has to move with that entry, since it
// is the fallback both for an unknown type and for an empty selection.
constexpr int kLineIndex = 3;

// Gives a valid table index for any input: a type not in the table is shown as Line, so callers
// can index without a further check.
int chart_type_index(LONG type) {
  for (int i = 0; i < static_cast<int>(std::size(kChartTypes)); ++i)
    if (kChartTypes[i].type == type) return i;
  return kLineIndex;
}

// Keeps the table's order, which lets a selection in the list be used directly as an index into
// kChartTypes.
std::vector<std::string> chart_type_names() {
  std::vector<std::string> names;
  for (const ChartTypeEntry& e : kChartTypes) names.push_back(e.name);
  return names;
}

// The stored ChartFormat is the position in this list plus 1, matching the number at the start of
// each text. The length of the list matters too: OnInitPage uses it to decide whether a stored
// format exists for the type.
std::vector<std::string> format_names(SHORT type) {
  const std::vector<std::string> bar = {"1 - Default",
                                        "2 - Default2",
                                        "3 - Stacked bar chart",
                                        "4 - Default with bars sharing boundaries",
                                        "5 - 100% stacked bar chart",
                                        "6 - Default with vertical grid lines",
                                        "7 - Default with data labels",
                                        "8 - Default with series grouped together",
                                        "9 - Stacked with comparison lines",
                                        "10 - 100% stacked with comparison lines"};
  const std::vector<std::string> pie = {"1 - Default",
                                        "2 - Black and white",
                                        "3 - One slice exploded",
                                        "4 - All slices exploded",
                                        "5 - All slices exploded with series labels",
                                        "6 - All slices exploded with data(%) labels",
                                        "7 - All slices exploded with series and data(%) labels"};
  switch (type) {
    case flArea:
      return {"1 - Default", "2 - 100% stacked area chart", "3 - Vertical grid lines", "4 - Horizontal grid lines",
              "5 - Series labels"};
    case flBar:
      return bar;
    case flColumn: {
      // Starts from the bar texts and replaces the third to sixth, which speak of bars or of the
      // grid direction; the other six hold for both types. The replacements rely on the order of
      // the bar list.
      std::vector<std::string> column = bar;
      column[2] = "3 - Stacked column chart";
      column[3] = "4 - Default with columns sharing boundaries";
      column[4] = "5 - 100% stacked column chart";
      column[5] = "6 - Default with horizontal grid lines";
      return column;
    }
    case flXYScatter:
      return {"1 - Default", "2 - Default with lines", "3 - Vertical and horizontal grid lines", "4 - Semi-log",
              "5 - Full log", "6 - Lines only - no data points"};
    // Flat pie, 3D pie and doughnut share the same seven formats.
    case flPie:
    case fl3DPie:
    case flDoughnut:
      return pie;
    case flRadar:
      return {"1 - Radar with data points", "2 - Without data points", "3 - Without grid lines",
              "4 - With axial and radial grid lines", "5 - Semi-log radar", "6 - Filled radar"};
    case flCombination:
      return {"1 - Columns and lines", "2 - Columns and lines on second Y-axis", "3 - Lines with second Y-axis",
              "4 - Area chart and columns"};
    case fl3DArea:
      return {"1 - Stacked",
              "2 - Stacked with series labels",
              "3 - Stacked with vertical grid lines",
              "4 - Stacked with vertical and horizontal grid lines",
              "5 - Not stacked",
              "6 - Vertical and horizontal grid lines",
              "7 - Vertical grid lines",
              "8 - Stacked with horizontal grid lines"};
    case fl3DBar:
      return {"1 - Default", "2 - Stacked", "3 - 100% stacked", "4 - Vertical grid lines",
              "5 - Vertical grid lines - non-3D grid"};
    case fl3DColumn:
      return {"1 - Default",
              "2 - Stacked",
              "3 - 100% stacked",
              "4 - Horizontal grid lines",
              "5 - 3D series",
              "6 - 3D series - vertical and horizontal grid lines",
              "7 - 3D series - vertical grid lines",
              "8 - Horizontal grid lines - non-3D grid"};
    case fl3DLine:
      return {"1 - Default", "2 - Vertical and horizontal grid lines", "3 - Vertical grid lines", "4 - Semi-log"};
    case fl3DSurface:
      return {"1 - Default", "2 - Surface with wire frame", "3 - Surface top view",
              "4 - Surface top view with wire frame"};
    // Line charts have no case of their own and land here together with any unlisted type, in
    // keeping with the fallback in chart_type_index().
    default:
      return {"1 - Line with data points",
              "2 - Lines only - no data points",
              "3 - Data points only",
              "4 - Horizontal grid lines",
              "5 - Horizontal and vertical grid lines",
              "6 - Semi-log - horizontal grid lines",
              "7 - Hi/Low"};
  }
}

// An object's member as an object; null when the call fails or gives none.
fm::ComPtr<IDispatch> object_of(fm::DispatchDriver& d, DISPID member, WORD kind, std::vector<fm::Variant> args = {}) {
  fm::Variant result;
  // The arguments are handed on as a run of plain VARIANTs. That works only while fm::Variant adds
  // no data to VARIANT, because the span steps through memory at VARIANT's size.
  const std::span<const VARIANT> span(static_cast<const VARIANT*>(args.data()), args.size());
  // Arguments go along with a property read as well, which is how an indexed property such as
  // Item(i) is fetched.
  const HRESULT hr = kind == DISPATCH_METHOD ? d.call(member, span, &result) : d.get(member, &result, span);
  // A call can succeed and still give an empty value or a null object; both count as failure, so
  // callers need only one test.
  if (FAILED(hr) || result.vt != VT_DISPATCH || !result.pdispVal) return nullptr;
  return fm::ComPtr<IDispatch>(result.pdispVal);
}

}  // namespace

// Turns a column number into letters and leaves other text trimmed and in capitals. With A as 1,
// "28" becomes "AB"; "300" is held at 256 and becomes "IV"; "-3" is raised to 1 and becomes "A".
std::string PageNormalizeColumn(std::string_view text) {
  std::string s = trimmed_upper(text);
  const auto n = whole_number(s);
  // Zero is not raised to 1 but returned as "0", which IsValidColumnIdentifier() then refuses.
  if (!n || *n == 0) return s;
  return ColumnLetters(static_cast<LONG>(std::clamp<long long>(*n, 1, 256)));
}

// Takes one or two characters standing for a column from 1 to 256. Length is tested before value,
// so a three-digit number is refused here; the read page has already turned such a number into
// letters when the field was left.
bool IsValidColumnIdentifier(std::string_view text) {
  const std::string s = trimmed_upper(text);
  if (s.empty() || s.size() > 2) return false;
  long long value = 0;
  // A number counts as itself, otherwise letters are read in base 26 with 'A' (65) less 64 giving
  // 1. "IV" is 9 * 26 + 22 = 256 and passes, "IW" is 257 and fails. A lone "0" falls through to
  // the letter rule, gives 48 - 64 = -16 and fails.
  if (const auto n = whole_number(s); n && *n != 0) value = *n;
  else if (s.size() == 1) value = s[0] - 64;
  else value = (s[0] - 64) * 26LL + (s[1] - 64);
  return value >= 1 && value <= 256;
}

// ---- General pages ---------------------------------------------------------------------------------------------

std::optional<long long> GeneralPage::number(int id) const { return whole_number(trimmed_upper(text(id))); }

// Always returns false, so a validator can report and reject in one return statement. The focus is
// set after the message box closes, which leaves the user in the field at fault.
bool GeneralPage::refuse(int id, std::string_view text) {
  message_box(text);
  set_focus(id);
  return false;
}

void GeneralPage::OnClicked(int id) {
  if (id == page_id::FillList) FillList();
}

// Stops at the first field that fails, so the user sees one message at a time. Derived pages call
// this first and can then count on a start row from 1 to 65536.
bool GeneralPage::OnValidate() {
  const auto start_row = number(page_id::StartRow);
  if (!start_row || *start_row < 1 || *start_row > 65536)
    return refuse(page_id::StartRow, "Please enter an integer between 1 and 65536.");
  const std::string start_column = text(page_id::StartColumn);
  // Length is tested on the trimmed text and separately from the identifier, only to give a more
  // exact message. An empty field passes this line and is refused by the next check.
  if (trimmed_upper(start_column).size() > 2) return refuse(page_id::StartColumn, "Enter no more than 2 characters.");
  if (!IsValidColumnIdentifier(start_column))
    return refuse(page_id::StartColumn, start_column + " is not a valid column identifier");
  return true;
}

// Starts Excel, opens the workbook named on the page, collects its worksheet names and puts them
// in the WorkSheet list. Each step needs the object from the one before, so a failure shows a
// message and returns with the list as it was.
void GeneralPage::FillList() {
  // An application of the page's own: the blocks' link and its workbooks stay out of it.
  fm::ComPtr<IDispatch> application;
  {
    CLSID clsid{};
    fm::ComPtr<IUnknown> unknown;
    // CLSIDFromString accepts a ProgID as well as a braced identifier, so whichever Excel is
    // registered on the machine is found.
    HRESULT hr = CLSIDFromString(u"Excel.Application", &clsid);
    if (SUCCEEDED(hr)) hr = CoCreateInstance(clsid, nullptr, 7, IID_IUnknown, unknown.put_void());
    // Makes sure the server is running before its dispatch interface is asked for. Each step runs
    // only if the last one succeeded, so unknown is set by the time it is used.
    if (SUCCEEDED(hr)) hr = OleRun(unknown.get());
    if (SUCCEEDED(hr)) hr = unknown->QueryInterface(IID_IDispatch, application.put_void());
    if (FAILED(hr)) {
      message_box("Could not start Excel");
      return;
    }
  }
  fm::DispatchDriver app(application);
  // Quit and let go on every path, so no application is left running behind the page.
  struct QuitAtEnd {
    fm::DispatchDriver& app;
    // Locals are destroyed in reverse order. The workbook and sheet objects, declared after quit,
    // are let go first, then Quit is called, and app still exists because it was declared earlier.
    // Keep quit directly after app for this to hold.
    ~QuitAtEnd() { app.call(dispid::Quit); }
  } quit{app};
  fm::ComPtr<IDispatch> books = object_of(app, dispid::Workbooks, DISPATCH_PROPERTYGET);
  if (!books) return message_box("Could not get workbooks object");
  fm::DispatchDriver workbooks(books);
  std::vector<fm::Variant> open_args{fm::Variant(text(page_id::FileName))};
  // Open is called with 13 arguments: the file name and 12 marked as missing, which tells Excel to
  // use its defaults. Empty values would count as arguments given.
  open_args.resize(13, fm::Variant::missing());
  fm::Variant opened;
  if (FAILED(workbooks.call(dispid::Open, {static_cast<const VARIANT*>(open_args.data()), open_args.size()},
                            &opened)))
    return message_box("Could not open file specified");
  // The workbook is taken from the application as the active one, which a workbook just opened
  // becomes, and not from the value returned by Open.
  fm::ComPtr<IDispatch> book = object_of(app, dispid::ActiveWorkbook, DISPATCH_PROPERTYGET);
  if (!book) return message_box("Could not get workbook object");
  fm::DispatchDriver workbook(book);
  fm::ComPtr<IDispatch> sheets_object = object_of(workbook, dispid::Worksheets, DISPATCH_PROPERTYGET);
  if (!sheets_object) return message_box("Could not get worksheets object");
  fm::DispatchDriver sheets(sheets_object);
  LONG count = 0;
  if (FAILED(sheets.get_as<VT_I4>(dispid::Count, &count))) return message_box(sheets.fault().description);
  std::vector<std::string> names;
  // Office collections count from 1, so the last index is count itself.
  for (LONG i = 1; i <= count; ++i) {
    fm::ComPtr<IDispatch> sheet = object_of(sheets, dispid::Item, DISPATCH_PROPERTYGET, {fm::Variant(i)});
    if (!sheet) continue;  // an item that cannot be fetched is left out
    fm::Variant name;
    // A name that cannot be read or is not a string is skipped, and the remaining sheets are still
    // listed.
    if (SUCCEEDED(fm::DispatchDriver(sheet).get(dispid::Name, &name)) && name.vt == VT_BSTR)
      names.push_back(fm::bstr_to_utf8(name.bstrVal));
  }
  // The typed text stays and is selected when the list holds it.
  set_items(page_id::WorkSheet, std::move(names));
}

// ---- Read page -----------------------------------------------------------------------------------------------

ReadPage::ReadPage() : GeneralPage("General", read_fields()) {}

// Leaves exactly one of end and number open to typing for rows, and likewise for columns. Any
// selection other than index 1, including none, counts as going by the end, the same reading
// OnValidate() uses.
void ReadPage::enable_by_specify() {
  // Start and end, or start and number: the other field is derived.
  const bool rows_by_number = selection(kSpecifyRows) == 1;
  enable(kEndRow, !rows_by_number);
  enable(kNumberOfRows, rows_by_number);
  const bool columns_by_number = selection(kSpecifyColumns) == 1;
  enable(kEndColumn, !columns_by_number);
  enable(kNumberOfColumns, columns_by_number);
}

// Sets the enabled state from the values just loaded, since the user has not changed either list
// yet.
void ReadPage::OnInitPage() { enable_by_specify(); }

void ReadPage::OnControlChanged(int id) {
  if (id == kSpecifyRows || id == kSpecifyColumns) enable_by_specify();
}

// Both ends are counted: B to D is 4 - 2 + 1 = 3. An end before the start gives zero or less, as D
// to B gives -1; this is written to the field as it is, and OnValidate() turns it into the End
// Column message.
void ReadPage::derive_number_of_columns() {
  const LONG n = ColumnNumber(text(kEndColumn)) - ColumnNumber(text(page_id::StartColumn)) + 1;
  set_text(kNumberOfColumns, std::to_string(n));
}

// Recomputes the dependent field once a field is left, not at each keystroke. Leaving a count
// moves the end, while leaving the start or the end changes the count. Input that is not usable
// leaves the other row field, or the end column, untouched.
void ReadPage::OnControlLeft(int id) {
  switch (id) {
    case kNumberOfColumns: {
      const auto n = number(kNumberOfColumns);
      if (!n || *n <= 0) break;
      // Added in 64 bits so that a huge count cannot wrap. Starting at C (3) with 5 columns gives
      // 3 + 5 - 1 = 7, which is "G"; with 300 columns the sum is 302 and the end is held at 256,
      // "IV".
      const std::int64_t sum = std::int64_t{ColumnNumber(text(page_id::StartColumn))} + *n - 1;
      // A sum past the 32-bit range is "A", as the page's own arithmetic wrapped.
      set_text(kEndColumn, sum > INT32_MAX ? "A" : ColumnLetters(static_cast<LONG>(std::min<std::int64_t>(256, sum))));
      break;
    }
    case kNumberOfRows: {
      const auto n = number(kNumberOfRows);
      const auto start = number(page_id::StartRow);
      // Start row 10 with 5 rows ends at 10 + 5 - 1 = 14.
      if (n && *n > 0 && start) set_text(kEndRow, std::to_string(*start + *n - 1));
      break;
    }
    case kEndRow:
    case page_id::StartRow: {
      const auto end = number(kEndRow);
      const auto start = number(page_id::StartRow);
      // The reverse of the case above: 10 to 14 gives 14 - 10 + 1 = 5. An end above the start row
      // gives zero or less, which validation refuses.
      if (end && start && *end > 0 && *start > 0) set_text(kNumberOfRows, std::to_string(*end - *start + 1));
      break;
    }
    case kEndColumn:
    case page_id::StartColumn:
      // The field is rewritten as letters before the count is worked out, because
      // derive_number_of_columns() reads the text back from the page.
      set_text(id, PageNormalizeColumn(text(id)));
      derive_number_of_columns();
      break;
    default:
      break;
  }
}

// The general checks come first, so the start row and column are known to be good when the ends
// and counts are compared with them.
bool ReadPage::OnValidate() {
  if (!GeneralPage::OnValidate()) return false;
  // The end row is compared only when it is the field the user controls. The row count after it is
  // checked in both modes, as it is either typed or derived.
  if (selection(kSpecifyRows) != 1) {
    const auto end = number(kEndRow);
    const auto start = number(page_id::StartRow);
    if (!end || !start || *end < *start)
      return refuse(kEndRow, "End Row must be greater than or equal to Start Row");
  }
  if (const auto rows = number(kNumberOfRows); !rows || *rows < 1 || *rows > 65536)
    return refuse(kNumberOfRows, "Please enter an integer between 1 and 65536.");
  // When going by the end column, a count of zero or less means the end lies before the start. The
  // message therefore names End Column and the focus goes there, since the count field is
  // disabled.
  if (selection(kSpecifyColumns) != 1) {
    if (const auto columns = number(kNumberOfColumns); !columns || *columns <= 0)
      return refuse(kEndColumn, "End Column must be greater than or equal to Start Column");
  }
  if (const auto columns = number(kNumberOfColumns); !columns || *columns < 1 || *columns > 256)
    return refuse(kNumberOfColumns, "Please enter an integer between 1 and 256.");
  // Checked in both modes, so an end column derived from a count has to be valid as well.
  if (!IsValidColumnIdentifier(text(kEndColumn)))
    return refuse(kEndColumn, text(kEndColumn) + " is not a valid column identifier");
  return true;
}

// ---- Array page ------------------------------------------------------------------------------------------------

ArrayPage::ArrayPage()
    : PropertyPage("Array Properties",
                   {check_box(237, "End read if empty cell is encountered", "EndOnEmptyCell"),
                    check_box(239, "Ignore empty cells", "IgnoreEmptyCells"),
                    check_box(238, "Ignore cells that contain errors", "IgnoreErrCells"),
                    check_box(240, "Ignore non-numeric cells", "IgnoreNANCells")}) {}

// ---- Write page ------------------------------------------------------------------------------------------------

WritePage::WritePage() : GeneralPage("General", write_fields()) {}

// Tells the kind of block by asking the first selected object whether it has a member named
// EndRow. With no object selected the Value field is shown.
void WritePage::OnInitPage() {
  // A read block has a value of its own making: the page leaves it alone.
  const bool read_block = !objects().empty() && fm::dispid_of(objects().front().get(), "EndRow") != DISPID_UNKNOWN;
  show(kValue, !read_block);
}

// ---- Cell format page ------------------------------------------------------------------------------------------

CellFormatPage::CellFormatPage()
    : PropertyPage("Format", {check_box(kBold, "Bold Font", {}), check_box(kItalic, "Italic Font", {}),
                              check_box(kUnderline, "Underline Font", {}),
                              drop_down(kFontColour, "Font Color", {}, colour_names()),
                              drop_down(kFillColour, "Fill Color", {}, fill_names())}) {}

// These controls carry no property name, so the base page cannot load them; the single packed
// number is taken apart here instead. Only the first selected block is read, and with none
// selected the number stays 0.
void CellFormatPage::OnInitPage() {
  LONG bits = 0;
  if (!objects().empty()) fm::DispatchDriver(objects().front()).get_as<VT_I4>(kCellFormatDispid, &bits);
  show_checked(kBold, (bits & kFormatBold) != 0);
  show_checked(kItalic, (bits & kFormatItalic) != 0);
  show_checked(kUnderline, (bits & kFormatUnderline) != 0);
  // The choice functions undo what font_colour_bit() and fill_colour_bit() do in OnApply(), so the
  // two pairs have to change together.
  show_selection(kFontColour, font_colour_choice(bits));
  show_selection(kFillColour, fill_colour_choice(bits));
}

// IsPageDirty answers S_OK for a changed page, and that case takes the normal route. Otherwise
// OnApply() is called directly. With several blocks selected, applying an untouched page therefore
// gives all of them the first block's format.
HRESULT CellFormatPage::Apply() {
  // Saved whether or not anything was changed: what the page shows is what the block gets.
  if (IsPageDirty() == S_OK) return PropertyPage::Apply();
  return OnApply();
}

// Builds the number afresh from the five controls and keeps nothing of the old value, so a new
// format bit would need a control here to survive an apply.
HRESULT CellFormatPage::OnApply() {
  LONG bits = (checked(kBold) ? kFormatBold : 0) | (checked(kItalic) ? kFormatItalic : 0) |
              (checked(kUnderline) ? kFormatUnderline : 0);
  bits |= font_colour_bit(selection(kFontColour));
  bits |= fill_colour_bit(selection(kFillColour));
  for (const auto& object : objects()) {
    fm::DispatchDriver d(object);
    // Stops at the first block that refuses the value. Blocks earlier in the list keep the new
    // format, as nothing is rolled back.
    if (FAILED(d.put(kCellFormatDispid, fm::Variant(static_cast<std::int32_t>(bits))))) {
      if (!d.fault().description.empty()) message_box(d.fault().description);
      return E_FAIL;
    }
  }
  return S_OK;
}

// ---- Chart page --------------------------------------------------------------------------------------------------

ChartPage::ChartPage() : GeneralPage("General", chart_fields()) {}

// Both counts are typed directly on this page, with no end fields to derive them from, so only
// their ranges are checked.
bool ChartPage::OnValidate() {
  if (!GeneralPage::OnValidate()) return false;
  if (const auto columns = number(kNumberOfColumns); !columns || *columns < 1 || *columns > 256)
    return refuse(kNumberOfColumns, "Please enter an integer between 1 and 256.");
  // No worksheet has more rows than this.
  if (const auto rows = number(kNumberOfRows); !rows || *rows < 1 || *rows > 65536)
    return refuse(kNumberOfRows, "Please enter an integer between 1 and 65536.");
  return true;
}

// ---- Chart format page ---------------------------------------------------------------------------------------------

ChartFormatPage::ChartFormatPage()
    : PropertyPage("Format", {check_box(kHasLegend, "Has Legend", "HasLegend"),
                              check_box(kAutoScale, "AutoScale", "AutoScale"),
                              edit(kChartName, "Chart Name", "ChartName"),
                              drop_down(kChartType, "Chart Type", {}, chart_type_names()),
                              drop_down(kChartFormat, "Chart Format", {}, format_names(flLine)),
                              edit(kMainTitle, "Main Title", "ChartTitle"),
                              edit(kCategoryTitle, "Category Title", "CategoryTitle"),
                              edit(kValueTitle, "Value Title", "ValueTitle"),
                              number_edit(kYMaximum, "Y-Axis Maximum", "YAxisMaximum"),
                              number_edit(kYMinimum, "Y-Axis Minimum", "YAxisMinimum")}) {}

// Uses the index without a check. Callers pass either the result of chart_type_index() or a
// selection already known not to be negative.
void ChartFormatPage::fill_formats(int type_index) {
  set_items(kChartFormat, format_names(kChartTypes[type_index].type));
}

// The axis limits can be edited only while AutoScale is off; their contents are not cleared when
// it is on.
void ChartFormatPage::enable_limits() {
  const bool manual = !checked(kAutoScale);
  enable(kYMaximum, manual);
  enable(kYMinimum, manual);
}

// Type and format are loaded by hand from the first block, because the stored numbers are not list
// positions. The type is settled first, since it decides which formats the second list holds.
void ChartFormatPage::OnInitPage() {
  LONG type = flLine, format = 0;
  if (!objects().empty()) {
    fm::DispatchDriver block(objects().front());
    block.get_as<VT_I4>("ChartType", &type);
    block.get_as<VT_I4>("ChartFormat", &format);
  }
  const int index = chart_type_index(type);
  show_selection(kChartType, index);
  fill_formats(index);
  const int formats = static_cast<int>(format_names(kChartTypes[index].type).size());
  // Stored formats count from 1 and list positions from 0, so format 3 selects index 2. A number
  // the type does not have, such as 9 for a radar chart with its six formats, selects nothing.
  show_selection(kChartFormat, format >= 1 && format <= formats ? format - 1 : -1);
  enable_limits();
}

void ChartFormatPage::OnControlChanged(int id) {
  // An empty selection is -1 and would index in front of the type table, so it is ignored.
  if (id == kChartType && selection(kChartType) >= 0) {
    // A new type's formats, none chosen yet.
    fill_formats(selection(kChartType));
    // A format number means something else for each type: 3 is stacked for a bar chart but one
    // exploded slice for a pie. Carrying the old choice over would pick an unrelated format.
    show_selection(kChartFormat, -1);
    // The format was reset by the page and not by the user, so it is marked as changed here.
    mark_changed(kChartFormat);
  }
  if (id == kAutoScale) enable_limits();
}

// The base call stores the controls bound by name, and only if that succeeds are type and format
// written to each selected block.
HRESULT ChartFormatPage::OnApply() {
  if (FAILED(PropertyPage::OnApply())) return E_FAIL;
  // With no type selected, Line is stored, the same fallback used when the page is loaded.
  const int index = selection(kChartType) >= 0 ? selection(kChartType) : kLineIndex;
  // A format left unselected is stored as 0; the block's run corrects it.
  const SHORT format = static_cast<SHORT>(selection(kChartFormat) + 1);
  for (const auto& object : objects()) {
    fm::DispatchDriver d(object);
    fm::Variant type, chosen;
    // Tagged as 16-bit integers by hand to match the iVal members filled in next; the tag and the
    // member used must agree.
    type.vt = chosen.vt = VT_I2;
    type.iVal = kChartTypes[index].type;
    chosen.iVal = format;
    // The type is put before the format, and if it fails the format is not sent. A failure ends
    // the loop, leaving blocks already handled with their new values.
    if (FAILED(d.put("ChartType", type)) || FAILED(d.put("ChartFormat", chosen))) {
      if (!d.fault().description.empty()) message_box(d.fault().description);
      return E_FAIL;
    }
  }
  return S_OK;
}

}  // namespace fmexcel
