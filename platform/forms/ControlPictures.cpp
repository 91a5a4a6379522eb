// The classic pictures of the plain controls: system colours, 3-D edges, text through the DC's font.
#include "platform/forms/ControlPictures.h"

#include <algorithm>

#include "platform/com/Bstr.h"

namespace fm::forms {

namespace {

constexpr int kBox = 13;        // a check box's box
constexpr int kCircle = 12;     // an option button's circle
// ScrollBar::mouse_press and ComboBox::mouse_press spell this 16 out again, so a new width here
// must be set there too, or presses would miss the buttons as drawn.
constexpr int kButton = 16;     // scroll and combo buttons
constexpr int kGap = 4;         // between a box and its caption

// Saves the DC's state and brings it back by id when the scope ends, so font, colours, background
// mode and clip region may change freely in between. Objects nest: an inner one lifts its clip
// while the outer still guards the rest. A copy would restore twice, so keep it a plain local.
struct Saved {
  HDC dc;
  int id;
  explicit Saved(HDC d) : dc(d), id(SaveDC(d)) {}
  ~Saved() { RestoreDC(dc, id); }
};

// The brush is handed to FillRect without being selected into the DC, so it can be deleted at
// once. The right and bottom edges are left out: 0 to 10 paints pixels 0 to 9.
void fill(HDC dc, const RECT& r, COLORREF c) {
  HBRUSH b = CreateSolidBrush(c);
  FillRect(dc, &r, b);
  DeleteObject(b);
}

// FrameRect draws its one-pixel border just inside r, so a caller insets by 1 to reach the area
// left free.
void frame(HDC dc, const RECT& r, COLORREF c) {
  HBRUSH b = CreateSolidBrush(c);
  FrameRect(dc, &r, b);
  DeleteObject(b);
}

// A negative d grows the rectangle. Nothing keeps the sides from crossing: 0..3 with d 2 becomes
// 2..1.
RECT inset(RECT r, int d) {
  r.left += d;
  r.top += d;
  r.right -= d;
  r.bottom -= d;
  return r;
}

// Values other than 1 and 2 count as left.
UINT align_format(int alignment) {
  return alignment == 1 ? UINT{DT_RIGHT} : alignment == 2 ? UINT{DT_CENTER} : UINT{DT_LEFT};
}

// r comes by value because DrawEdge takes a pointer to a rectangle it may change; the caller's own
// stays as it was.
void edge(HDC dc, RECT r, UINT kind) { DrawEdge(dc, &r, kind, BF_RECT); }

// Text in the look's colour, embossed (highlight one pixel down right, shadow over it) while disabled.
void text_in(HDC dc, const Look& look, std::string_view text, RECT r, UINT format) {
  // Transparent mode keeps what the caller has filled behind the letters, such as a highlighted
  // row. Font, colour and mode stay set on the DC afterwards, so callers hold a Saved around this
  // call.
  SetBkMode(dc, TRANSPARENT);
  if (look.font) SelectObject(dc, look.font);
  const std::string t(text);
  if (!look.enabled) {
    RECT low = r;
    OffsetRect(&low, 1, 1);
    SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
    DrawText(dc, t.c_str(), int(t.size()), &low, format);
    SetTextColor(dc, GetSysColor(COLOR_BTNSHADOW));
  } else {
    SetTextColor(dc, look.fore);
  }
  DrawText(dc, t.c_str(), int(t.size()), &r, format);
}

// The rectangle a text takes when drawn into r with format (DT_CALCRECT), aligned as the format says.
RECT text_bounds(HDC dc, const Look& look, std::string_view text, const RECT& r, UINT format) {
  if (look.font) SelectObject(dc, look.font);
  // An empty text is measured as one blank, so the result keeps a line's height and a focus
  // rectangle round it still shows.
  const std::string t(text.empty() ? " " : text);
  RECT c = r;
  DrawText(dc, t.c_str(), int(t.size()), &c, format | DT_CALCRECT);
  // Only the size is taken from DT_CALCRECT; the place is worked out here. In an area 0..100, a
  // text 40 wide starts at 30 when centred and at 60 when right aligned.
  const int w = c.right - c.left, h = c.bottom - c.top;
  RECT out{r.left, r.top, r.left + w, r.top + h};
  if (format & DT_CENTER) OffsetRect(&out, ((r.right - r.left) - w) / 2, 0);
  else if (format & DT_RIGHT) OffsetRect(&out, (r.right - r.left) - w, 0);
  if (format & DT_VCENTER) OffsetRect(&out, 0, ((r.bottom - r.top) - h) / 2);
  return out;
}

// Measures in the font now selected into the DC, so the caller has to select the look's font
// first. The length counts UTF-16 units, and an empty text gives 0.
int text_width(HDC dc, std::u16string_view text) {
  SIZE s{};
  GetTextExtentPoint32W(dc, reinterpret_cast<const WCHAR*>(text.data()), int(text.size()), &s);
  return int(s.cx);
}

// The points are set round the centre of r, whatever its size. Pointing down in 0..16 by 0..16,
// the centre is 8, 8 and the corners are 5, 7 and 11, 7 and 8, 10.
void triangle(HDC dc, const RECT& r, int direction /* 0 up, 1 down, 2 left, 3 right */, COLORREF c) {
  const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  POINT p[3];
  switch (direction) {
    case 0: p[0] = {cx - 3, cy + 1}; p[1] = {cx + 3, cy + 1}; p[2] = {cx, cy - 2}; break;
    case 1: p[0] = {cx - 3, cy - 1}; p[1] = {cx + 3, cy - 1}; p[2] = {cx, cy + 2}; break;
    case 2: p[0] = {cx + 1, cy - 3}; p[1] = {cx + 1, cy + 3}; p[2] = {cx - 2, cy}; break;
    default: p[0] = {cx - 1, cy - 3}; p[1] = {cx - 1, cy + 3}; p[2] = {cx + 2, cy}; break;
  }
  HBRUSH b = CreateSolidBrush(c);
  HPEN pen = CreatePen(PS_SOLID, 1, c);
  HGDIOBJ ob = SelectObject(dc, b), op = SelectObject(dc, pen);
  Polygon(dc, p, 3);
  // The former brush and pen go back first, because GDI objects must not be deleted while they are
  // selected into a DC.
  SelectObject(dc, ob);
  SelectObject(dc, op);
  DeleteObject(b);
  DeleteObject(pen);
}

// The brush paints the inside and the pen the outline; the same colour for both gives a solid dot.
void ellipse(HDC dc, const RECT& r, COLORREF inside, COLORREF outline) {
  HBRUSH b = CreateSolidBrush(inside);
  HPEN pen = CreatePen(PS_SOLID, 1, outline);
  HGDIOBJ ob = SelectObject(dc, b), op = SelectObject(dc, pen);
  Ellipse(dc, r.left, r.top, r.right, r.bottom);
  SelectObject(dc, ob);
  SelectObject(dc, op);
  DeleteObject(b);
  DeleteObject(pen);
}

// While pressed, the triangle moves one pixel right and down along with the sunken edge, as a
// command button's caption does.
void push_button(HDC dc, const RECT& r, bool pressed, bool enabled, int direction) {
  fill(dc, r, GetSysColor(COLOR_BTNFACE));
  edge(dc, r, pressed ? EDGE_SUNKEN : EDGE_RAISED);
  RECT t = r;
  if (pressed) OffsetRect(&t, 1, 1);
  triangle(dc, t, direction, GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
}

// A box's or circle's place beside the caption: left, or right with alignment 1; vertically centred.
RECT mark_place(const RECT& bounds, int size, int alignment) {
  // With bounds 20 high, a mark of 13 starts 3 below the top. One taller than the bounds starts
  // above them: 10 high gives -1.
  const int top = bounds.top + ((bounds.bottom - bounds.top) - size) / 2;
  const int left = alignment == 1 ? bounds.right - size : bounds.left;
  return RECT{left, top, left + size, top + size};
}

// Measures and draws the caption in the space the mark leaves, then the focus rectangle. The parts
// returned have no face or mark yet, so the callers fill those in after this call.
PictureParts captioned_choice(HDC dc, const RECT& bounds, const Look& look, std::string_view caption, int alignment,
                         const RECT& mark) {
  PictureParts p;
  RECT area = bounds;
  // In bounds 0..100 with a 13-pixel box, the caption's area is 17..100 with the box on the left
  // and 0..83 with it on the right.
  if (alignment == 1) area.right = mark.left - kGap;
  else area.left = mark.right + kGap;
  constexpr UINT kFormat = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
  p.text = text_bounds(dc, look, caption, area, kFormat);
  {
    // The clip ends with this block, because the focus rectangle below reaches one pixel beyond
    // the text and may lie outside the caption's area.
    Saved s(dc);
    IntersectClipRect(dc, area.left, area.top, area.right, area.bottom);
    text_in(dc, look, caption, area, kFormat);
  }
  if (look.focused) {
    p.focus = inset(p.text, -1);
    // A caption longer than its area would carry the focus rectangle out of the control, so it is
    // cut to the bounds.
    IntersectRect(&p.focus, &p.focus, &bounds);
    DrawFocusRect(dc, &p.focus);
  }
  return p;
}

}  // namespace

PictureParts draw_command_button(HDC dc, const RECT& bounds, const Look& look, std::string_view caption, bool pressed,
                                 bool is_default) {
  Saved s(dc);
  PictureParts p;
  RECT r = bounds;
  // The black frame takes the outermost pixel and everything after it is laid out from the smaller
  // r. For a focused button of 80 by 25 the face is 1..79, the caption's area 3..77 and the focus
  // rectangle 4..76 across.
  if (is_default || look.focused) {
    frame(dc, r, 0);
    r = inset(r, 1);
  }
  p.face = r;
  fill(dc, r, look.back);
  edge(dc, r, pressed ? EDGE_SUNKEN : EDGE_RAISED);
  RECT t = inset(r, 2);
  // The clip below uses the shifted rectangle too, so a pressed caption is not cut on the side it
  // moves to.
  if (pressed) OffsetRect(&t, 1, 1);
  constexpr UINT kFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;
  p.text = text_bounds(dc, look, caption, t, kFormat);
  {
    Saved clip(dc);
    IntersectClipRect(dc, t.left, t.top, t.right, t.bottom);
    text_in(dc, look, caption, t, kFormat);
  }
  if (look.focused) {
    p.focus = inset(r, 3);
    // DrawFocusRect inverts pixels: it has to come after the face and caption are painted, and a
    // second call on the same place would wipe it out.
    DrawFocusRect(dc, &p.focus);
  }
  return p;
}

PictureParts draw_check_box(HDC dc, const RECT& bounds, const Look& look, std::string_view caption, int value,
                            int alignment) {
  Saved s(dc);
  fill(dc, bounds, look.back);
  const RECT box = mark_place(bounds, kBox, alignment);
  // The sunken edge is two pixels thick, which leaves 9 by 9 of the 13 by 13 box for the tick.
  const RECT inner = inset(box, 2);
  fill(dc, inner, GetSysColor(look.enabled && value != 2 ? COLOR_WINDOW : COLOR_BTNFACE));
  edge(dc, box, EDGE_SUNKEN);
  PictureParts p = captioned_choice(dc, bounds, look, caption, alignment, box);
  // Set only now, since captioned_choice returns a fresh set of parts.
  p.face = inner;
  if (value != 0) {
    // The tick: a 7-pixel wide, 3-pixel thick check in the window text colour (grey when greyed or disabled).
    const COLORREF c = GetSysColor(value == 2 || !look.enabled ? COLOR_BTNSHADOW : COLOR_WINDOWTEXT);
    HPEN pen = CreatePen(PS_SOLID, 1, c);
    HGDIOBJ old = SelectObject(dc, pen);
    // With the box at 0, 0 the inside is 2..11, so x is 3 and y is 5, and the tick covers columns
    // 3 to 9 and rows 3 to 9.
    const int x = inner.left + 1, y = inner.top + 3;
    for (int k = 0; k < 3; ++k) {
      MoveToEx(dc, x, y + k, nullptr);
      LineTo(dc, x + 2, y + 2 + k);
      // LineTo leaves out its end point, so the last pixel drawn is at x + 6 and the tick is 7
      // wide. Three strokes, each a row lower, make it 3 thick.
      LineTo(dc, x + 7, y - 3 + k);
    }
    SelectObject(dc, old);
    DeleteObject(pen);
    p.mark = RECT{x, y - 3, x + 7, y + 5};
  }
  return p;
}

PictureParts draw_option_button(HDC dc, const RECT& bounds, const Look& look, std::string_view caption, bool value,
                                int alignment) {
  Saved s(dc);
  fill(dc, bounds, look.back);
  const RECT circle = mark_place(bounds, kCircle, alignment);
  ellipse(dc, circle, GetSysColor(look.enabled ? COLOR_WINDOW : COLOR_BTNFACE), GetSysColor(COLOR_BTNSHADOW));
  PictureParts p = captioned_choice(dc, bounds, look, caption, alignment, circle);
  p.face = inset(circle, 3);
  if (value) {
    const COLORREF c = GetSysColor(look.enabled ? COLOR_WINDOWTEXT : COLOR_BTNSHADOW);
    // Four pixels of margin on each side of a 4-pixel dot make up the 12 of kCircle; a new circle
    // size needs new offsets here.
    p.mark = RECT{circle.left + 4, circle.top + 4, circle.left + 8, circle.top + 8};
    ellipse(dc, p.mark, c, c);
  }
  return p;
}

PictureParts draw_label(HDC dc, const RECT& bounds, const Look& look, std::string_view caption, int alignment) {
  Saved s(dc);
  PictureParts p;
  fill(dc, bounds, look.back);
  p.face = bounds;
  // DT_NOPREFIX shows an ampersand as it stands, instead of underlining the letter after it.
  const UINT format = DT_WORDBREAK | DT_NOPREFIX | align_format(alignment);
  IntersectClipRect(dc, bounds.left, bounds.top, bounds.right, bounds.bottom);
  // The measured height is not cut to the bounds, so p.text can reach below the label when the
  // wrapped caption is too long for it.
  p.text = text_bounds(dc, look, caption, bounds, format);
  text_in(dc, look, caption, bounds, format);
  return p;
}

namespace {

// The text box's field inside its border, and the text's place in it.
RECT field_of(const RECT& bounds, const EditLook& edit) {
  // The inset equals the thickness of the border draw_text_box paints: 1 for the flat frame, 2 for
  // the sunken edge. text_position_at relies on the same rule.
  if (edit.border_style == 0) return bounds;
  return inset(bounds, edit.appearance == 0 ? 1 : 2);
}

struct LineLayout {
  int origin = 0;  // x of the text's first character
  int caret = 0;   // x of the caret
};

// One line: aligned, and scrolled so that the caret stays inside the field.
LineLayout one_line(HDC dc, const RECT& text_area, const EditLook& edit, std::u16string_view text, long caret) {
  LineLayout l;
  const int width = text_area.right - text_area.left;
  const int full = text_width(dc, text);
  // The clamp keeps substr within the text, so a caret that is out of range counts as the nearest
  // end.
  const int at = text_width(dc, text.substr(0, std::size_t(std::clamp<long>(caret, 0, long(text.size())))));
  int origin = text_area.left;
  // Alignment holds only while the text is narrower than the field. In a field 0..100 a text 40
  // wide starts at 59 on the right, the spare pixel keeping a caret at the end (99) inside, and at
  // 30 when centred.
  if (full < width && edit.alignment == 1) origin = text_area.right - full - 1;
  else if (full < width && edit.alignment == 2) origin = text_area.left + (width - full) / 2;
  else if (at >= width) origin = text_area.left - (at - width + 1);
  l.origin = origin;
  l.caret = origin + at;
  return l;
}

}  // namespace

PictureParts draw_text_box(HDC dc, const RECT& bounds, const Look& look, const EditLook& edit, std::string_view text,
                           long sel_start, long sel_length, long caret_at) {
  Saved s(dc);
  PictureParts p;
  const COLORREF field_colour = look.enabled ? look.back : GetSysColor(COLOR_BTNFACE);
  fill(dc, bounds, field_colour);
  if (edit.border_style != 0) {
    if (edit.appearance == 0) frame(dc, bounds, GetSysColor(COLOR_WINDOWFRAME));
    else edge(dc, bounds, EDGE_SUNKEN);
  }
  RECT field = field_of(bounds, edit);
  p.face = field;
  if (edit.multi_line && edit.scroll_bars >= 2) {
    p.bar = RECT{field.right - kButton, field.top, field.right, field.bottom};
    // Min and Max are both 0 here, so scroll_thumb finds no range and the bar shows its buttons
    // and track without a thumb.
    draw_scroll_bar(dc, p.bar, look, ScrollLook{false, 0, 0, 0, 1});
    field.right = p.bar.left;
  }
  RECT area = inset(field, 1);
  if (look.font) SelectObject(dc, look.font);
  TEXTMETRICA tm{};
  GetTextMetrics(dc, &tm);
  IntersectClipRect(dc, field.left, field.top, field.right, field.bottom);
  // Selection and caret count UTF-16 units while the text comes as UTF-8, so positions are looked
  // up in this wide copy.
  const std::u16string wide = utf8_to_utf16(text);
  const long size = long(wide.size());
  const long start = std::clamp<long>(sel_start, 0, size);
  // The lower limit is start, so a negative length gives an empty selection. In a text of 3 units,
  // start 2 with length 5 becomes 2..3.
  const long end = std::clamp<long>(sel_start + sel_length, start, size);
  const long caret = std::clamp<long>(caret_at, 0, size);
  Look drawn = look;
  if (edit.multi_line) {
    const UINT format = DT_WORDBREAK | DT_NOPREFIX | align_format(edit.alignment);
    p.text = text_bounds(dc, look, text, area, format);
    text_in(dc, drawn, text, area, format);
    if (look.focused) {
      // The caret on its line (lines broken at CR LF), at the width of what comes before it there.
      int line = 0;
      std::size_t line_start = 0;
      for (std::size_t i = 0; i < std::size_t(caret); ++i)
        if (wide[i] == u'\n') {
          ++line;
          line_start = i + 1;
        }
      const int x = area.left + text_width(dc, std::u16string_view(wide).substr(line_start, std::size_t(caret) - line_start));
      const int y = area.top + line * int(tm.tmHeight);
      p.caret = RECT{x, y, x + 1, y + int(tm.tmHeight)};
    }
  } else {
    const LineLayout l = one_line(dc, area, edit, wide, caret);
    const std::string narrow_text(text);
    p.text = RECT{l.origin, area.top, l.origin + text_width(dc, wide), area.top + int(tm.tmHeight)};
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, look.enabled ? look.fore : GetSysColor(COLOR_GRAYTEXT));
    // The whole line is drawn in the plain colour first; the selected part is then painted over
    // it.
    TextOutW(dc, l.origin, area.top, reinterpret_cast<const WCHAR*>(wide.data()), int(wide.size()));
    if (look.focused && end > start) {
      // Both ends are measured from the text's start, so the highlight and the letters redrawn on
      // it land where the line was drawn.
      const int x0 = l.origin + text_width(dc, std::u16string_view(wide).substr(0, std::size_t(start)));
      const int x1 = l.origin + text_width(dc, std::u16string_view(wide).substr(0, std::size_t(end)));
      const RECT hi{x0, area.top, x1, area.top + int(tm.tmHeight)};
      fill(dc, hi, GetSysColor(COLOR_HIGHLIGHT));
      SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
      const std::u16string_view part = std::u16string_view(wide).substr(std::size_t(start), std::size_t(end - start));
      TextOutW(dc, x0, area.top, reinterpret_cast<const WCHAR*>(part.data()), int(part.size()));
    }
    if (look.focused) p.caret = RECT{l.caret, area.top, l.caret + 1, area.top + int(tm.tmHeight)};
  }
  // Drawn last, so that neither the text nor the highlight covers it; both branches have set
  // p.caret by now when focused.
  if (look.focused) fill(dc, p.caret, look.fore);
  return p;
}

// Lays the line out with the same inset, font and one_line as draw_text_box. caret must be the one
// the text was last drawn with, since the scroll follows from it; another value would shift the
// result.
long text_position_at(HDC dc, const RECT& bounds, const Look& look, const EditLook& edit, std::string_view text,
                      long caret, int x) {
  Saved s(dc);
  if (look.font) SelectObject(dc, look.font);
  const RECT area = inset(field_of(bounds, edit), 1);
  const std::u16string wide = utf8_to_utf16(text);
  const LineLayout l = one_line(dc, area, edit, wide, caret);
  // The boundary nearest to x.
  long best = 0;
  int best_distance = 1 << 30;
  // Runs to the text's size inclusive, so the place after the last character can be chosen. Left
  // of the text gives 0.
  for (std::size_t i = 0; i <= wide.size(); ++i) {
    const int at = l.origin + text_width(dc, std::u16string_view(wide).substr(0, i));
    const int d = std::abs(at - x);
    // On a tie the earlier boundary stays. With boundaries at 0, 10 and 20, x 14 and x 15 give 1,
    // and x 16 gives 2.
    if (d < best_distance) {
      best_distance = d;
      best = long(i);
    }
  }
  return best;
}

PictureParts draw_frame(HDC dc, const RECT& bounds, const Look& look, std::string_view caption) {
  Saved s(dc);
  PictureParts p;
  fill(dc, bounds, look.back);
  if (look.font) SelectObject(dc, look.font);
  TEXTMETRICA tm{};
  GetTextMetrics(dc, &tm);
  RECT line = bounds;
  // Half a line down, so the caption is centred on the top edge: with a 16-pixel font the edge
  // starts at 8 and the caption takes 0..16.
  line.top += int(tm.tmHeight) / 2;
  edge(dc, line, EDGE_ETCHED);
  p.face = inset(line, 2);
  if (!caption.empty()) {
    const RECT area{bounds.left + 8, bounds.top, bounds.right - 8, bounds.top + int(tm.tmHeight)};
    p.text = text_bounds(dc, look, caption, area, DT_SINGLELINE | DT_NOPREFIX);
    RECT behind = p.text;
    behind.left -= 2;
    behind.right += 2;
    // Wipes out the etched line behind the caption and two pixels to either side. It has to come
    // after the edge and before the text.
    fill(dc, behind, look.back);
    text_in(dc, look, caption, area, DT_SINGLELINE | DT_NOPREFIX);
  }
  return p;
}

PictureParts draw_picture_box(HDC dc, const RECT& bounds, const Look& look, int border_style, HBITMAP picture) {
  Saved s(dc);
  PictureParts p;
  fill(dc, bounds, look.back);
  if (border_style == 1) edge(dc, bounds, EDGE_SUNKEN);
  p.face = border_style == 1 ? inset(bounds, 2) : bounds;
  if (picture) {
    BITMAP bm{};
    GetObject(picture, sizeof bm, &bm);
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, picture);
    // The picture is cut to the field, not scaled: a 200-pixel one in a field of 96 shows its left
    // 96 columns.
    const int w = std::min<int>(bm.bmWidth, p.face.right - p.face.left);
    const int h = std::min<int>(bm.bmHeight, p.face.bottom - p.face.top);
    BitBlt(dc, p.face.left, p.face.top, w, h, mem, 0, 0, SRCCOPY);
    // Frees the caller's bitmap from the memory DC, so that it can be selected again at the next
    // painting or deleted.
    SelectObject(mem, old);
    DeleteDC(mem);
  }
  return p;
}

int row_height(HDC dc, HFONT font) {
  Saved s(dc);
  if (font) SelectObject(dc, font);
  TEXTMETRICA tm{};
  GetTextMetrics(dc, &tm);
  // At least 1, because callers divide by it.
  return std::max<int>(1, int(tm.tmHeight));
}

// An empty list still opens one row high; 5 items give 5 rows and 20 give 8.
int drop_down_rows(int count) { return std::clamp(count, 1, 8); }

PictureParts draw_list_box(HDC dc, const RECT& bounds, const Look& look, const ListLook& list) {
  Saved s(dc);
  PictureParts p;
  fill(dc, bounds, look.enabled ? look.back : GetSysColor(COLOR_BTNFACE));
  edge(dc, bounds, EDGE_SUNKEN);
  RECT field = inset(bounds, 2);
  const int rh = row_height(dc, look.font);
  // Without an item function the list counts as empty, so the function is not called below.
  const int count = list.item ? list.count : 0;
  // Counts whole rows only. In a field 100 high with 16-pixel rows that is 6; the loop below still
  // draws a seventh, cut off at the bottom.
  const int shown = std::max(1, (field.bottom - field.top) / rh);
  if (count > shown) {
    p.bar = RECT{field.right - kButton, field.top, field.right, field.bottom};
    // Max is the last top index that still fills the field: 20 items with 6 shown give 14.
    draw_scroll_bar(dc, p.bar, look, ScrollLook{false, list.top, 0, std::max(0, count - shown), shown});
    field.right = p.bar.left;
  }
  p.face = field;
  IntersectClipRect(dc, field.left, field.top, field.right, field.bottom);
  for (int i = std::max(0, list.top), y = field.top; i < count && y < field.bottom; ++i, y += rh) {
    const RECT row{field.left, y, field.right, y + rh};
    // A copy, so the highlight's text colour does not carry over to the next row.
    Look row_look = look;
    if (i == list.index || (list.selected && list.selected(i))) {
      fill(dc, row, GetSysColor(COLOR_HIGHLIGHT));
      row_look.fore = GetSysColor(COLOR_HIGHLIGHTTEXT);
    }
    if (i == list.index) {
      if (look.focused) {
        p.focus = row;
        DrawFocusRect(dc, &row);
      }
    }
    if (i == std::max(0, list.top)) p.text = RECT{row.left + 2, row.top, row.right, row.bottom};
    RECT t{row.left + 2, row.top, row.right, row.bottom};
    text_in(dc, row_look, list.item(i), t, DT_SINGLELINE | DT_NOPREFIX);
  }
  return p;
}

PictureParts draw_combo_box(HDC dc, const RECT& bounds, const Look& look, std::string_view text, bool pressed) {
  Saved s(dc);
  PictureParts p;
  fill(dc, bounds, look.enabled ? look.back : GetSysColor(COLOR_BTNFACE));
  edge(dc, bounds, EDGE_SUNKEN);
  RECT field = inset(bounds, 2);
  // In bounds 0..100 the button is 82..98, inside the 2-pixel edge, and the field ends at 82.
  // ComboBox::mouse_press tests for the same 82.
  p.mark = RECT{field.right - kButton, field.top, field.right, field.bottom};
  push_button(dc, p.mark, pressed, look.enabled, 1);
  field.right = p.mark.left;
  p.face = field;
  IntersectClipRect(dc, field.left, field.top, field.right, field.bottom);
  RECT t{field.left + 1, field.top, field.right, field.bottom};
  p.text = text_bounds(dc, look, text, t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  text_in(dc, look, text, t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  if (look.focused) {
    p.focus = inset(field, 1);
    DrawFocusRect(dc, &p.focus);
  }
  return p;
}

// The thumb's travel is the track less the thumb, and value's share of the range is laid on it. A
// vertical bar 100 high and 16 wide, 0 to 100 at 50, has a track of 68 and a travel of 52, so the
// thumb is 42..58.
RECT scroll_thumb(const RECT& bounds, const ScrollLook& bar) {
  const int length = bar.horizontal ? bounds.right - bounds.left : bounds.bottom - bounds.top;
  const int across = bar.horizontal ? bounds.bottom - bounds.top : bounds.right - bounds.left;
  // On a short bar the two buttons share the length: 20 pixels give two of 10, no track and hence
  // no thumb.
  const int button = std::min(kButton, length / 2);
  const int track = length - 2 * button;
  const int thumb = std::min(std::max(8, across), track);
  const int range = bar.max - bar.min;
  if (track <= 0 || range == 0 || thumb <= 0) return RECT{};
  // With Max below Min both differences are negative, so their quotient still runs from 0 to 1:
  // 100 to 0 at 75 gives a quarter.
  const int at = button + int(double(bar.value - bar.min) / range * (track - thumb) + 0.5);
  return bar.horizontal ? RECT{bounds.left + at, bounds.top, bounds.left + at + thumb, bounds.bottom}
                        : RECT{bounds.left, bounds.top + at, bounds.right, bounds.top + at + thumb};
}

// The inverse of scroll_thumb, with p taken as the thumb's middle; both must work out button,
// track and thumb alike, or a dragged thumb would drift from the pointer.
int scroll_position_at(const RECT& bounds, const ScrollLook& bar, POINT p) {
  const int length = bar.horizontal ? bounds.right - bounds.left : bounds.bottom - bounds.top;
  const int across = bar.horizontal ? bounds.bottom - bounds.top : bounds.right - bounds.left;
  const int button = std::min(kButton, length / 2);
  const int track = length - 2 * button;
  const int thumb = std::min(std::max(8, across), track);
  // A thumb that cannot move leaves the value alone, and the division below never meets zero.
  if (track - thumb <= 0) return bar.value;
  const int along = (bar.horizontal ? p.x - bounds.left : p.y - bounds.top) - button - thumb / 2;
  const double f = std::clamp(double(along) / (track - thumb), 0.0, 1.0);
  // Rounds to the nearest value in either direction. At a quarter of the travel, 100 to 0 gives
  // 100 + int(-25.5), which is 75.
  return bar.min + int(f * (bar.max - bar.min) + (bar.max >= bar.min ? 0.5 : -0.5));
}

PictureParts draw_scroll_bar(HDC dc, const RECT& bounds, const Look& look, const ScrollLook& bar) {
  Saved s(dc);
  PictureParts p;
  fill(dc, bounds, GetSysColor(COLOR_3DLIGHT));
  const int length = bar.horizontal ? bounds.right - bounds.left : bounds.bottom - bounds.top;
  const int button = std::min(kButton, length / 2);
  const RECT first = bar.horizontal ? RECT{bounds.left, bounds.top, bounds.left + button, bounds.bottom}
                                    : RECT{bounds.left, bounds.top, bounds.right, bounds.top + button};
  const RECT last = bar.horizontal ? RECT{bounds.right - button, bounds.top, bounds.right, bounds.bottom}
                                   : RECT{bounds.left, bounds.bottom - button, bounds.right, bounds.bottom};
  push_button(dc, first, false, look.enabled, bar.horizontal ? 2 : 0);
  push_button(dc, last, false, look.enabled, bar.horizontal ? 3 : 1);
  p.face = bar.horizontal ? RECT{first.right, bounds.top, last.left, bounds.bottom}
                          : RECT{bounds.left, first.bottom, bounds.right, last.top};
  // Reported even while the bar is disabled, although the thumb is painted only when enabled and
  // not empty.
  p.mark = scroll_thumb(bounds, bar);
  if (look.enabled && p.mark.right > p.mark.left) {
    fill(dc, p.mark, GetSysColor(COLOR_BTNFACE));
    edge(dc, p.mark, EDGE_RAISED);
  }
  return p;
}

}  // namespace fm::forms
