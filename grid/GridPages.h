// The grid's two property pages, "General" (GridPpg) and "Style" (GridStylePpg), and what they share with the
// settings dialog: the lists of the enumerated settings, the three rules and their messages, and the numbers
// read from the boxes' texts.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ole/PropertyFrame.h"

namespace flgrid {

inline constexpr CLSID CLSID_GridPpg = fm::guid("{F48C26B7-5E13-11D4-ABF9-0050DA0D35AC}");
inline constexpr CLSID CLSID_GridStylePpg = fm::guid("{F48C2731-5E13-11D4-ABF9-0050DA0D35AC}");
// The standard font and colour pages follow the grid's own.
inline constexpr CLSID CLSID_StandardFontPage = fm::guid("{0BE35200-8F91-11CE-9DE3-00AA004BB851}");
inline constexpr CLSID CLSID_StandardColorPage = fm::guid("{0BE35201-8F91-11CE-9DE3-00AA004BB851}");

namespace settings {

inline constexpr const char* kRowsRule =
    "Fixed Rows must be at least one less than Rows value, and must be non-negative.";
inline constexpr const char* kColsRule =
    "Fixed Cols must be at least one less than Cols value, and must be non-negative.";
inline constexpr const char* kLineWidthRule = "Grid Line Width must be at least one.";
inline constexpr const char* kInvalidValue = "Invalid property value.";

// The items of each list: number, " - ", name; the index is the value.
std::vector<std::string> scroll_bars();
std::vector<std::string> highlight();
std::vector<std::string> focus_rect();
std::vector<std::string> mouse_pointer();
std::vector<std::string> user_resizing();
std::vector<std::string> grid_lines();
std::vector<std::string> text_style();

// The leading number of a text (empty or none: 0).
double number(std::string_view text);
// That number rounded half to even, when it fits 32 bits (or 16).
std::optional<LONG> whole(std::string_view text);
std::optional<SHORT> whole16(std::string_view text);
// Rules 1 and 2: count > fixed and fixed >= 0.
bool counts_valid(std::string_view count, std::string_view fixed);
// Rule 3.
bool line_width_valid(std::string_view width);
// The start position that follows a fixed count: fixed + offset, rounded, 0 when negative; none when it does
// not fit.
std::optional<LONG> follow(std::string_view fixed, LONG offset);
// start - fixed, rounded; none when it does not fit.
std::optional<LONG> offset(std::string_view start, std::string_view fixed);

}  // namespace settings

// "General": the counts, the start positions, three switches and five lists, for the first selected grid.
class GridPpg final : public fm::ole::PropertyPage {
 public:
  enum Field {
    txtRows = 1, txtFixedRows, txtCols, txtFixedCols, txtStartRow, txtStartColumn, chkAutoSize, chkAutoIncrement,
    chkAllowBigSelection, cbScrollBars, cbHighlight, cbFocusRect, cbMousePointer, cbResize, kFirstLabel
  };
  GridPpg();
  // The box a refusal gave the focus to (0: none yet).
  int focused() const { return m_focus; }

 protected:
  void OnInitPage() override;
  void OnControlChanged(int id) override;
  HRESULT OnApply() override;

 private:
  bool m_controls_loaded = false;
  LONG m_start_row_offset = 0, m_start_column_offset = 0;
  int m_focus = 0;
};

// "Style": the headers, the line width, two switches and four lists.
class GridStylePpg final : public fm::ole::PropertyPage {
 public:
  enum Field {
    txtRowHeader = 1, txtColumnHeader, txtGridLineWidth, chkWordWrap, chkAllowUpdates, cbGridLines,
    cbGridLinesFixed, cbTextStyle, cbTextStyleFixed, lblNote, kFirstLabel
  };
  GridStylePpg();
  int focused() const { return m_focus; }

 protected:
  void OnInitPage() override;
  HRESULT OnApply() override;

 private:
  int m_focus = 0;
};

}  // namespace flgrid
