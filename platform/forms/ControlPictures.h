// The pictures of the plain controls in the classic look: one plain function per control over a look, drawing
// into a DC at bounds and returning where it put its parts, so tests read pixels by those rectangles.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/gdi/Gdi.h"

namespace fm::forms {

// What every picture is drawn with: colours already translated (OLE_COLOR to COLORREF), the font, the state.
struct Look {
  COLORREF back = 0xC0C0C0;
  COLORREF fore = 0;
  HFONT font = nullptr;
  bool enabled = true;
  bool focused = false;
};

// Where a picture put its parts (empty rectangles for parts it has not).
struct PictureParts {
  RECT face{};   // the filled inside (a button's face, a text box's field, a check box's box)
  RECT text{};   // where the caption or text starts (its first line)
  RECT mark{};   // the check mark, the option's dot, the combo's button, the scroll bar's thumb
  RECT focus{};  // the focus rectangle
  RECT caret{};  // the caret
  RECT bar{};    // a vertical scroll bar beside a field or a list
};

// A raised button on the back colour, its caption centred; pressed: sunken and the caption one pixel right and
// down; focused: the dotted focus rectangle inside; focused or Default: a black frame round it.
PictureParts draw_command_button(HDC dc, const RECT& bounds, const Look& look, std::string_view caption, bool pressed,
                                 bool is_default);
// A 13 x 13 sunken box with a drawn mark (value 2: grey), the caption beside it (alignment 1: box on the right).
PictureParts draw_check_box(HDC dc, const RECT& bounds, const Look& look, std::string_view caption, int value,
                            int alignment);
// A 12-pixel circle with a dot when selected, the caption beside it.
PictureParts draw_option_button(HDC dc, const RECT& bounds, const Look& look, std::string_view caption, bool value,
                                int alignment);
// The back colour, the caption word-wrapped and aligned (0 left, 1 right, 2 centre), clipped.
PictureParts draw_label(HDC dc, const RECT& bounds, const Look& look, std::string_view caption, int alignment);

struct EditLook {
  int border_style = 1;  // 1 fixed single (sunken, or a 1-pixel frame with appearance 0), 0 none
  int appearance = 1;
  int alignment = 0;
  bool multi_line = false;
  int scroll_bars = 0;  // 2 vertical, 3 both: a vertical bar
};
// The field with its text: one line scrolled to the caret, or wrapped lines broken at CR LF; the selection
// highlighted and a 1-pixel caret while focused (at either end of the selection). Selection and caret count
// UTF-16 units.
PictureParts draw_text_box(HDC dc, const RECT& bounds, const Look& look, const EditLook& edit, std::string_view text,
                           long sel_start, long sel_length, long caret);
// An etched frame, its caption at x 8 over the frame's top line.
PictureParts draw_frame(HDC dc, const RECT& bounds, const Look& look, std::string_view caption);
// A sunken edge (border style 1) round the back colour; the picture drawn at the top left when there is one.
PictureParts draw_picture_box(HDC dc, const RECT& bounds, const Look& look, int border_style, HBITMAP picture);

// A list's rows: the font's line height each, the chosen one highlighted, from the top index on; a vertical bar
// when the rows do not all fit.
struct ListLook {
  int count = 0;
  std::function<std::string(int)> item;
  int index = -1;
  int top = 0;
  std::function<bool(int)> selected;  // further rows highlighted (a multiple selection); none when empty
};
PictureParts draw_list_box(HDC dc, const RECT& bounds, const Look& look, const ListLook& list);
// The field (or the chosen text of a drop-down list) with a 16-pixel button and its triangle at the right.
PictureParts draw_combo_box(HDC dc, const RECT& bounds, const Look& look, std::string_view text, bool pressed);
// The rows a drop-down list shows (at most 8) and the height of its popup for them.
int drop_down_rows(int count);
int row_height(HDC dc, HFONT font);

struct ScrollLook {
  bool horizontal = false;
  int value = 0, min = 0, max = 32767, large_change = 1;
};
// Two 16-pixel buttons with triangles, the track between them and the thumb at the position.
PictureParts draw_scroll_bar(HDC dc, const RECT& bounds, const Look& look, const ScrollLook& bar);
// The thumb's rectangle for a position, and the position under a point of the track (for dragging).
RECT scroll_thumb(const RECT& bounds, const ScrollLook& bar);
int scroll_position_at(const RECT& bounds, const ScrollLook& bar, POINT p);

// The character position (UTF-16 units) under x of a one-line text box's field, for placing the caret.
long text_position_at(HDC dc, const RECT& bounds, const Look& look, const EditLook& edit, std::string_view text,
                      long caret, int x);

}  // namespace fm::forms
