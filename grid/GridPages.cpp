// The grid's property pages: the fill from the first selected grid, the start positions that follow the fixed
// counts, and Apply with its rules.
#include "grid/GridPages.h"

#include <cmath>
#include <limits>

#include "platform/forms/LateBound.h"
#include "platform/services/RuntimeFunctions.h"

namespace flgrid {

namespace settings {

namespace {
// Each name gets its index as prefix, so {"None", "Light"} gives "0 - None" and "1 - Light". The
// pages put the selected index rather than the text, so the order of the names fixes the value of
// each choice.
std::vector<std::string> items(std::initializer_list<const char*> names) {
  std::vector<std::string> out;
  int n = 0;
  for (const char* name : names) out.push_back(std::to_string(n++) + " - " + name);
  return out;
}

// The range is tested on the rounded number and before the cast, since casting a double that does
// not fit an integer type is undefined. For 16 bits 32767.4 gives 32767, while 32768 gives none.
// Infinity and NaN also give none, which lets callers pass on a failed number() unchecked.
template <class T>
std::optional<T> rounded(double x) {
  if (!std::isfinite(x)) return std::nullopt;
  const double r = fm::Round(x);
  if (r < static_cast<double>(std::numeric_limits<T>::min()) || r > static_cast<double>(std::numeric_limits<T>::max()))
    return std::nullopt;
  return static_cast<T>(r);
}
}  // namespace

std::vector<std::string> scroll_bars() { return items({"None", "Horizontal", "Vertical", "Both"}); }
std::vector<std::string> highlight() { return items({"Never", "Always", "With Focus"}); }
std::vector<std::string> focus_rect() { return items({"None", "Light", "Heavy"}); }
std::vector<std::string> mouse_pointer() {
  return items({"Default", "Arrow", "Cross", "IBeam", "Icon", "Size", "SizeNESW", "SizeNS", "SizeNWSE", "SizeEW",
                "UpArrow", "Hourglass", "NoDrop", "ArrowHourGlass", "ArrowQuestion", "SizeAll"});
}
std::vector<std::string> user_resizing() { return items({"None", "Columns", "Rows", "Both"}); }
std::vector<std::string> grid_lines() { return items({"None", "Flat", "Inset", "Raised"}); }
std::vector<std::string> text_style() { return items({"Flat", "Raised", "Inset", "Raised Light", "Inset Light"}); }

// A text that cannot be evaluated becomes infinity instead of an error. Infinity still takes part
// in the comparisons of the rules, but rounded() turns it into none, so whole(), whole16(),
// follow() and offset() report it as no value.
double number(std::string_view text) {
  double x = 0;
  return SUCCEEDED(fm::try_Val(text, &x)) ? x : std::numeric_limits<double>::infinity();
}
std::optional<LONG> whole(std::string_view text) { return rounded<std::int32_t>(number(text)); }
std::optional<SHORT> whole16(std::string_view text) { return rounded<std::int16_t>(number(text)); }

// Compares the numbers before rounding. With a count of 2 the fixed count may be 0 or 1, but not
// 2. An infinite count passes against a finite fixed count, so a caller must still check both with
// whole() before it puts them.
bool counts_valid(std::string_view count, std::string_view fixed) {
  const double c = number(count), f = number(fixed);
  return c > f && f >= 0;
}
// Also compares before rounding: "0.6" is refused although it would round to 1. There is no upper
// limit here; whole16() supplies that.
bool line_width_valid(std::string_view width) { return number(width) >= 1; }

// The sum is formed in floating point, so a large fixed count cannot overflow a LONG on the way.
// Fixed "2" with offset 1 gives 3; fixed "0" with offset -1 gives -1, which is raised to 0.
std::optional<LONG> follow(std::string_view fixed, LONG offset) {
  const std::optional<LONG> r = rounded<std::int32_t>(number(fixed) + offset);
  if (!r) return std::nullopt;
  return *r < 0 ? 0 : *r;
}
// Start "3" with fixed "1" gives 2. If both texts fail, infinity minus infinity is NaN, and
// rounded() gives none for that as well.
std::optional<LONG> offset(std::string_view start, std::string_view fixed) {
  return rounded<std::int32_t>(number(start) - number(fixed));
}

}  // namespace settings

namespace {

using fm::ole::check_box;
using fm::ole::drop_down;
using fm::ole::edit;
using fm::ole::static_text;

// A put into the first selected grid; its error stops the Apply.
HRESULT put(IDispatch* grid, const char* member, const fm::Variant& value) {
  // The member is found by name at run time, so the strings in both OnApply methods must match the
  // grid's member names; the compiler does not check them.
  return fm::DispatchDriver(grid).put(std::string_view(member), value);
}

}  // namespace

// ---- General --------------------------------------------------------------------------------------------------

GridPpg::GridPpg()
    : PropertyPage("General",
                   {
                       edit(txtRows, "Rows:", "Rows"),
                       edit(txtFixedRows, "Fixed Rows:", "FixedRows"),
                       edit(txtCols, "Cols:", "Cols"),
                       edit(txtFixedCols, "Fixed Cols:", "FixedCols"),
                       edit(txtStartRow, "Start Row:", "StartRow"),
                       edit(txtStartColumn, "Start Column:", "StartColumn"),
                       check_box(chkAutoSize, "AutoSize", "AutoSize"),
                       check_box(chkAutoIncrement, "AutoIncrement Row", "AutoIncrement"),
                       check_box(chkAllowBigSelection, "Allow Big Selection", "AllowBigSelection"),
                       drop_down(cbScrollBars, "Scroll Bars:", "ScrollBars", settings::scroll_bars()),
                       drop_down(cbHighlight, "Highlight:", "HighLight", settings::highlight()),
                       drop_down(cbFocusRect, "Focus Rect:", "FocusRect", settings::focus_rect()),
                       drop_down(cbMousePointer, "Mouse Pointer:", "MousePointer", settings::mouse_pointer()),
                       drop_down(cbResize, "Allow User Resizing:", "AllowUserResizing", settings::user_resizing()),
                   }) {}

// The fill is the framework's reading of the bound members; then the offsets, then the changes count.
void GridPpg::OnInitPage() {
  // While this is false OnControlChanged returns at once, so a change reported during the setup
  // cannot move a start position by an offset left from an earlier showing.
  m_controls_loaded = false;
  // Start Row 3 with Fixed Rows 1 stores 2. A pair that yields no number counts as distance 0, so
  // the start then equals the fixed count when that is edited.
  m_start_row_offset = settings::offset(text(txtStartRow), text(txtFixedRows)).value_or(0);
  m_start_column_offset = settings::offset(text(txtStartColumn), text(txtFixedCols)).value_or(0);
  m_focus = 0;
  m_controls_loaded = true;
}

// Start and fixed boxes are coupled by their distance. Editing a start box measures the distance
// again; editing a fixed box moves the start by it. With Fixed Rows 1 and Start Row 3, typing 2
// into Fixed Rows gives Start Row 4.
void GridPpg::OnControlChanged(int id) {
  if (!m_controls_loaded) return;
  // When the difference has no valid number, the last good offset stays in use.
  auto track_offset = [&](int start, int fixed, LONG& off) {
    if (std::optional<LONG> o = settings::offset(text(start), text(fixed))) off = *o;
  };
  // Writes only into the start box. Should that write be reported as a change too, its case merely
  // measures the offset and types nothing, so the two boxes cannot drive each other in a loop.
  auto follow = [&](int start, int fixed, LONG off) {
    if (std::optional<LONG> s = settings::follow(text(fixed), off)) type(start, std::to_string(*s));
  };
  switch (id) {
    case txtStartRow: track_offset(txtStartRow, txtFixedRows, m_start_row_offset); break;
    case txtStartColumn: track_offset(txtStartColumn, txtFixedCols, m_start_column_offset); break;
    case txtFixedRows: follow(txtStartRow, txtFixedRows, m_start_row_offset); break;
    case txtFixedCols: follow(txtStartColumn, txtFixedCols, m_start_column_offset); break;
    default: break;
  }
}

// Two sorts of failure are kept apart. A put that fails ends the Apply at once with its error,
// while a broken rule shows its message, lets the other settings go through and yields E_FAIL at
// the end. Values put before a failure stay in the grid.
HRESULT GridPpg::OnApply() {
  if (objects().empty()) return S_OK;
  IDispatch* grid = objects()[0].get();
  bool valid = true;
  // Each refusal overwrites the focus, so after two of them m_focus names the box of the later
  // one.
  auto refuse = [&](const char* message, int focus) {
    message_box(message);
    m_focus = focus;
    valid = false;
  };
  // A pair under its rule: both values rounded to 32 bits, or the message and nothing put.
  auto pair = [&](int count, int fixed, const char* count_name, const char* fixed_name, const char* rule) -> HRESULT {
    // S_OK here means only that no put failed; the refusal itself is remembered in valid, so a bad
    // row pair does not keep the columns from being applied.
    if (!settings::counts_valid(text(count), text(fixed))) {
      refuse(rule, fixed);
      return S_OK;
    }
    // Rows "3000000000" with Fixed Rows "1" satisfies the rule but does not fit 32 bits, so it is
    // refused here with the focus on the count box.
    const std::optional<LONG> c = settings::whole(text(count)), f = settings::whole(text(fixed));
    if (!c || !f) {
      refuse(settings::kInvalidValue, c ? fixed : count);
      return S_OK;
    }
    // The count goes first: in a change from 2 and 1 to 5 and 3, the table must have its five rows
    // before three of them can be fixed.
    if (const HRESULT hr = put(grid, count_name, fm::Variant(*c)); FAILED(hr)) return hr;
    return put(grid, fixed_name, fm::Variant(*f));
  };
  auto list = [&](int id) { return fm::Variant(static_cast<std::int32_t>(selection(id))); };
  // The start positions go out as typed, without a check on this page; converting the text is left
  // to the put, and an error there ends the Apply before any count is changed.
  const std::pair<const char*, fm::Variant> first[] = {
      {"AutoSize", fm::Variant(checked(chkAutoSize))},
      {"AutoIncrement", fm::Variant(checked(chkAutoIncrement))},
      {"StartRow", fm::Variant(text(txtStartRow))},
      {"StartColumn", fm::Variant(text(txtStartColumn))},
  };
  for (const auto& [member, value] : first)
    if (const HRESULT hr = put(grid, member, value); FAILED(hr)) return hr;
  if (const HRESULT hr = pair(txtRows, txtFixedRows, "Rows", "FixedRows", settings::kRowsRule); FAILED(hr)) return hr;
  if (const HRESULT hr = pair(txtCols, txtFixedCols, "Cols", "FixedCols", settings::kColsRule); FAILED(hr)) return hr;
  const std::pair<const char*, fm::Variant> rest[] = {
      {"AllowBigSelection", fm::Variant(checked(chkAllowBigSelection))},
      {"ScrollBars", list(cbScrollBars)},
      {"HighLight", list(cbHighlight)},
      {"FocusRect", list(cbFocusRect)},
      {"MousePointer", list(cbMousePointer)},
      {"AllowUserResizing", list(cbResize)},
  };
  for (const auto& [member, value] : rest)
    if (const HRESULT hr = put(grid, member, value); FAILED(hr)) return hr;
  // A broken rule keeps the page changed.
  return valid ? S_OK : E_FAIL;
}

// ---- Style ----------------------------------------------------------------------------------------------------

GridStylePpg::GridStylePpg()
    : PropertyPage("Style",
                   {
                       edit(txtRowHeader, "Row Header:", "RowHeader"),
                       edit(txtColumnHeader, "Column Header:", "ColumnHeader"),
                       edit(txtGridLineWidth, "Grid Line Width:", "GridLineWidth"),
                       check_box(chkWordWrap, "Word Wrap", "WordWrap"),
                       check_box(chkAllowUpdates, "Allow Updates (User Input)", "AllowUpdates"),
                       drop_down(cbGridLines, "Grid Lines:", "GridLines", settings::grid_lines()),
                       drop_down(cbGridLinesFixed, "Grid Lines Fixed:", "GridLinesFixed", settings::grid_lines()),
                       drop_down(cbTextStyle, "Text Style:", "TextStyle", settings::text_style()),
                       drop_down(cbTextStyleFixed, "Text Style Fixed:", "TextStyleFixed", settings::text_style()),
                       static_text(lblNote, "Note: Use the pipe character ( | ) to separate header items"),
                   }) {}

// The filling counts as the user's changes: the page stays marked changed, so its Apply puts everything again.
void GridStylePpg::OnInitPage() {
  m_focus = 0;
  // The loop needs the ids from txtRowHeader to cbTextStyleFixed to be consecutive. lblNote lies
  // beyond the end because it is a label without a value.
  for (int id = txtRowHeader; id <= cbTextStyleFixed; ++id) mark_changed(id);
}

HRESULT GridStylePpg::OnApply() {
  if (objects().empty()) return S_OK;
  IDispatch* grid = objects()[0].get();
  auto list = [&](int id) { return fm::Variant(static_cast<std::int32_t>(selection(id))); };
  const std::pair<const char*, fm::Variant> first[] = {
      {"RowHeader", fm::Variant(text(txtRowHeader))},
      {"ColumnHeader", fm::Variant(text(txtColumnHeader))},
      {"WordWrap", fm::Variant(checked(chkWordWrap))},
      {"AllowUpdates", fm::Variant(checked(chkAllowUpdates))},
  };
  for (const auto& [member, value] : first)
    if (const HRESULT hr = put(grid, member, value); FAILED(hr)) return hr;
  bool valid = true;
  const std::string width = text(txtGridLineWidth);
  // Two tests, two messages: "0" breaks the line width rule, while "40000" keeps it but does not
  // fit 16 bits and is an invalid value. whole16() serves only as a test; the put below sends the
  // text itself.
  if (!settings::line_width_valid(width) || !settings::whole16(width)) {
    message_box(settings::line_width_valid(width) ? settings::kInvalidValue : settings::kLineWidthRule);
    m_focus = txtGridLineWidth;
    valid = false;
  } else if (const HRESULT hr = put(grid, "GridLineWidth", fm::Variant(width)); FAILED(hr)) {
    return hr;
  }
  // These lists are put even when the line width was refused; only valid carries that refusal to
  // the result.
  const std::pair<const char*, fm::Variant> rest[] = {
      {"GridLines", list(cbGridLines)},
      {"GridLinesFixed", list(cbGridLinesFixed)},
      {"TextStyle", list(cbTextStyle)},
      {"TextStyleFixed", list(cbTextStyleFixed)},
  };
  for (const auto& [member, value] : rest)
    if (const HRESULT hr = put(grid, member, value); FAILED(hr)) return hr;
  return valid ? S_OK : E_FAIL;
}

}  // namespace flgrid
