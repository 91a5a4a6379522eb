// The property frame as a window of its own: the pages' titles as tabs, each page's template laid out by the
// frame, OK, Cancel and Apply. The fields hold no values of their own: every user action goes to the page's
// own calls (type, select, check, spin, click) and the picture reads the page afresh, so the page's checks and
// refusals behave exactly as headless.
#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "platform/com/Bstr.h"
#include "platform/forms/ControlPictures.h"
#include "platform/forms/ScreenDialogs.h"
#include "platform/gdi/Gdi.h"
#include "platform/ole/PropertyFrame.h"
#include "platform/win/Input.h"
#include "platform/win/Window.h"

namespace fm::forms {

namespace {

using ole::PageControl;
using ole::PageControlKind;
using ole::PropertyPage;

constexpr const char* kFrameClass = "FmPropertyFrame";
// Sizes in pixels. kRow is the step from one line of a page to the next, and kSpinW is also the
// width of a combo edit's arrow, in the drawing as well as in the press test.
constexpr int kMargin = 6, kTabTop = 6, kTabH = 20, kPad = 12, kRow = 25, kFieldW = 160, kFieldH = 21,
              kLabelGap = 8, kButtonW = 75, kButtonH = 23, kButtonGap = 6, kSpinW = 16, kMinPageW = 320;

// A place on a page the user acts on: a control, or one bit or option of a group.
struct Part {
  int id = 0;
  int sub = -1;
  PageControlKind kind = PageControlKind::Static;
  std::string label;  // beside the field, or the caption of a box, option or button
  // Stays empty for kinds that draw their label inside field; paint tests its width before drawing
  // a column label.
  RECT label_rect{};
  RECT field{};
};

// What the focus can be on besides the page's parts.
enum Special { kOk = -2, kCancel = -3, kApply = -4 };

// The state of one open frame. pages runs parallel to the frame's own pages, and focus and
// list.owner are indexes into the parts of the page shown, so both have to be reset when the page
// changes. frame is a plain pointer that this struct does not delete; it must stay valid while the
// window is up.
struct FrameWindow : DialogWindowState {
  ole::PropertyFrame* frame = nullptr;
  std::vector<std::vector<Part>> pages;  // parts of each framework page (empty for a foreign one)
  PropertyFrameLayout layout;            // tabs, page, buttons (fields: filled for the page shown)
  std::size_t page = 0;
  int focus = kOk;  // a part's index on the page shown, or a Special
  // The selection is what lies between the two, in either direction; when they are equal there is
  // only a caret.
  long caret = 0, anchor = 0;  // the focused edit's, in UTF-16 units
  std::u16string pending;      // a time of day being typed, until it reads as one
  DropList list;               // a drop-down list open under a part
  int pressed_part = -1;  // a Browse or button part drawn pressed (pressed: 0 OK, 1 Cancel, 2 Apply)
};

DialogWindowsOf<FrameWindow>& windows() {
  static DialogWindowsOf<FrameWindow> all;
  return all;
}

bool inside(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// A label as the user sees it: "&x" shows x, "&&" shows "&".
std::string shown(std::string_view label) {
  // "&Save && close" comes out as "Save & close": an ampersand is skipped and the character after
  // it copied as it stands. One at the very end is dropped.
  std::string out;
  for (std::size_t i = 0; i < label.size(); ++i) {
    if (label[i] == '&' && i + 1 < label.size()) ++i;
    else if (label[i] == '&') continue;
    out.push_back(label[i]);
  }
  return out;
}

// The kinds whose label stands in the left column. They are the ones that reach the default branch
// of lay_out_page, which gives them a label_rect as wide as the widest label measured here; a new
// kind has to be added in step with that branch.
bool has_label_column(PageControlKind k) {
  switch (k) {
    case PageControlKind::Edit:
    case PageControlKind::IntegerEdit:
    case PageControlKind::NumberEdit:
    case PageControlKind::MultiLineEdit:
    case PageControlKind::DropDown:
    case PageControlKind::TimeOfDay:
    case PageControlKind::ComboEdit: return true;
    default: return false;
  }
}

// The kinds that take typed text: the label-column kinds without DropDown, whose text can only be
// chosen.
bool is_edit(PageControlKind k) {
  return k == PageControlKind::Edit || k == PageControlKind::IntegerEdit || k == PageControlKind::NumberEdit ||
         k == PageControlKind::MultiLineEdit || k == PageControlKind::TimeOfDay || k == PageControlKind::ComboEdit;
}

int text_w(HDC dc, const std::string& s) {
  SIZE size{};
  GetTextExtentPoint32A(dc, s.c_str(), int(s.size()), &size);
  return int(size.cx);
}

// Gives the first part with the id. The pointer goes stale as soon as the vector grows.
Part* part_of(std::vector<Part>& parts, int id) {
  for (Part& p : parts)
    if (p.id == id) return &p;
  return nullptr;
}

// One page's template: labels in a column, the fields after the widest, a row of 25 pixels each; a spin sits at
// the right end of its buddy's field and a Browse button after it.
std::vector<Part> lay_out_page(HDC dc, const PropertyPage& page, const RECT& area) {
  std::vector<Part> parts;
  const int x0 = area.left + kPad;
  int widest = 0;
  for (const PageControl& c : page.controls())
    if (has_label_column(c.kind) && !c.label.empty()) widest = std::max(widest, text_w(dc, shown(c.label)));
  // With area.left at 6, x0 is 18, and a widest label of 60 pixels puts the fields at 18 + 60 + 8
  // = 86. Without labels they begin at x0.
  const int fx = widest > 0 ? x0 + widest + kLabelGap : x0;
  // Leaves room for a field with a Browse button, and for the least page width: with fx at 86 that
  // is the larger of 327 and 314.
  const int right = std::max<int>(fx + kFieldW + kButtonGap + kButtonW, x0 + kMinPageW - 2 * kPad);
  int y = area.top + kPad;
  // The pointer returned is good only until the next add, which may move the parts.
  const auto add = [&](const PageControl& c, int sub, std::string label, RECT field) {
    Part p;
    p.id = c.id;
    p.sub = sub;
    p.kind = c.kind;
    p.label = std::move(label);
    p.field = field;
    parts.push_back(std::move(p));
    return &parts.back();
  };
  for (const PageControl& c : page.controls()) {
    switch (c.kind) {
      case PageControlKind::Static: {
        RECT r{x0, y, right, y};
        // An empty label is measured as one space, so that it still takes up a line.
        const std::string t = shown(c.label.empty() ? " " : c.label);
        // DT_CALCRECT draws nothing; it wraps the text to the width of r and sets r.bottom to the
        // height needed.
        DrawText(dc, t.c_str(), int(t.size()), &r, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
        const int h = std::max<int>(13, r.bottom - r.top);
        add(c, -1, c.label, RECT{x0, y + 3, right, y + 3 + h});
        // Rounds up to whole rows: a height of 13 takes one row (49 / 25), 26 takes two (62 / 25)
        // and 39 takes three (75 / 25).
        y += std::max(1, (h + kRow - 13 + kRow - 1) / kRow) * kRow;
        break;
      }
      case PageControlKind::CheckBox:
        add(c, -1, c.label, RECT{fx, y + 2, right, y + 19});
        y += kRow;
        break;
      case PageControlKind::CheckGroup:
      case PageControlKind::Radio:
        // One part and one row per item. The parts share the control's id, and i becomes the sub
        // that toggle and paint use.
        for (std::size_t i = 0; i < c.items.size(); ++i, y += kRow)
          add(c, int(i), c.items[i], RECT{fx, y + 2, right, y + 19});
        break;
      case PageControlKind::Spin:
      case PageControlKind::Browse: {
        // A buddy is found only if its control came earlier in the page. Otherwise the spin or
        // Browse button gets a row of its own further down.
        Part* buddy = c.buddy ? part_of(parts, c.buddy) : nullptr;
        if (buddy && c.kind == PageControlKind::Spin) {
          // The spin takes its width out of the buddy: a field of 160 becomes an edit of 144 with
          // a spin of 16. The rectangle for add is complete before the part is stored, so buddy is
          // not used after the vector may have moved. y stays, as the buddy has already taken the
          // row.
          buddy->field.right -= kSpinW;
          add(c, -1, {}, RECT{buddy->field.right, buddy->field.top, buddy->field.right + kSpinW, buddy->field.bottom});
        } else if (buddy) {
          // Measured from the field's left plus its full width and not from its right edge, so a
          // field shortened by a spin still has its Browse button in the usual column.
          const RECT& f = buddy->field;
          add(c, -1, c.label, RECT{f.left + kFieldW + kButtonGap, f.top - 1, f.left + kFieldW + kButtonGap + kButtonW,
                                   f.top - 1 + kButtonH});
        } else {
          add(c, -1, c.label, RECT{fx, y, fx + (c.kind == PageControlKind::Spin ? kSpinW : kButtonW), y + kButtonH});
          y += kRow;
        }
        break;
      }
      case PageControlKind::Button: {
        // At least the usual width, more for a long caption: a text of 80 pixels gives a button of
        // 96.
        const int w = std::max(kButtonW, text_w(dc, shown(c.label)) + 16);
        add(c, -1, c.label, RECT{fx, y, fx + w, y + kButtonH});
        y += kRow + 3;
        break;
      }
      default: {
        // A multi-line edit is 21 + 50 = 71 pixels high and moves y on by 75, exactly three rows;
        // a single-line one moves it by 25.
        const int h = c.kind == PageControlKind::MultiLineEdit ? kFieldH + 2 * kRow : kFieldH;
        Part* p = add(c, -1, c.label, RECT{fx, y, fx + kFieldW, y + h});
        if (!c.label.empty()) p->label_rect = RECT{x0, y + 4, x0 + widest, y + 4 + 13};
        y += h + kRow - kFieldH;
        break;
      }
    }
  }
  return parts;
}

// Only the right and bottom extents matter, since the pages share one top left corner. A page
// without parts gives zeros and so does not widen the frame.
RECT bounds_of(const std::vector<Part>& parts) {
  RECT out{0, 0, 0, 0};
  for (const Part& p : parts) {
    out.right = std::max(out.right, p.field.right);
    out.bottom = std::max(out.bottom, p.field.bottom);
  }
  return out;
}

// Null for a page that is not one of the framework's own. Such a page has a tab but no parts, and
// code that goes on to call the page has to allow for it.
PropertyPage* page_of(const FrameWindow& w) { return w.frame ? w.frame->framework_page(w.page) : nullptr; }

// Needs w.page to be in range; show_page refuses an index that is not.
std::vector<Part>& parts_of(FrameWindow& w) { return w.pages[w.page]; }

// Asks the whole frame and not just the page shown, because Apply covers the changes on pages the
// user has left. Only S_OK counts as dirty.
bool any_dirty(const FrameWindow& w) {
  if (!w.frame) return false;
  for (std::size_t i = 0; i < w.frame->page_count(); ++i)
    if (w.frame->page(i)->IsPageDirty() == S_OK) return true;
  return false;
}

// Decides the Tab stops. The page is asked again on every call, since its own code can enable,
// disable or hide a control at any time. A spin is no stop; its edit takes the arrow keys for it.
bool can_focus(const FrameWindow& w, const Part& p) {
  const PropertyPage* page = page_of(w);
  if (!page || !page->enabled(p.id) || !page->visible(p.id)) return false;
  switch (p.kind) {
    case PageControlKind::Static:
    case PageControlKind::Spin: return false;
    case PageControlKind::Radio: {
      // The group is one stop: its chosen option, else its first.
      const int chosen = page->selection(p.id);
      return chosen >= 0 ? p.sub == chosen : p.sub == 0;
    }
    default: return true;
  }
}

// The fields belong to the page shown, so this has to run again after w.page changes.
void fill_layout_fields(FrameWindow& w) {
  w.layout.fields.clear();
  for (const Part& p : parts_of(w)) w.layout.fields.push_back(PropertyFrameField{p.id, p.sub, p.label_rect, p.field});
}

// The text as the user sees it: a half-typed time first, otherwise what the page holds. Caret and
// anchor count in this text, so both sides must go through here.
std::u16string edit_text(const FrameWindow& w, const Part& p) {
  if (p.kind == PageControlKind::TimeOfDay && !w.pending.empty()) return w.pending;
  const PropertyPage* page = page_of(w);
  return page ? utf8_to_utf16(page->text(p.id)) : std::u16string();
}

// Null when a button has the focus. The result points into the page's parts, so callers that go on
// to change the focus or page work on a copy.
const Part* focused_part(FrameWindow& w) {
  return w.focus >= 0 && std::size_t(w.focus) < parts_of(w).size() ? &parts_of(w)[std::size_t(w.focus)] : nullptr;
}

// The focus moves to a part or button: the part it leaves hears of it first (its page derives coupled fields
// there), an edit's text is selected whole.
void move_focus(FrameWindow& w, int to) {
  // Without this, a press on the field already focused would send it leave and focus again and
  // select its text anew.
  if (to == w.focus) return;
  PropertyPage* page = page_of(w);
  // leave has to be called while w.focus still names the old part.
  if (const Part* from = focused_part(w); from && page) page->leave(from->id);
  w.focus = to;
  // A time that never became complete is dropped here; the field then shows the page's own value
  // again.
  w.pending.clear();
  if (const Part* p = focused_part(w); p && page) {
    page->focus(p->id);
    // Read after leave and focus have run, as either call may change the text.
    const long n = long(edit_text(w, *p).size());
    w.anchor = 0;
    w.caret = n;
  }
}

// The stops in Tab order: the page's parts, then OK, Cancel and Apply (while it is enabled).
std::vector<int> stops(FrameWindow& w) {
  std::vector<int> out;
  for (std::size_t i = 0; i < parts_of(w).size(); ++i)
    if (can_focus(w, parts_of(w)[i])) out.push_back(int(i));
  // OK and Cancel are put in whatever the page holds, so the result has at least two entries and
  // front() can be used without a check.
  out.push_back(kOk);
  out.push_back(kCancel);
  if (any_dirty(w)) out.push_back(kApply);
  return out;
}

void tab(FrameWindow& w, int step) {
  const std::vector<int> all = stops(w);
  auto it = std::find(all.begin(), all.end(), w.focus);
  // A focus that is no longer a stop, such as a control just disabled, starts from outside the
  // list: forward goes to the first stop, backward to the last.
  const int at = it == all.end() ? (step > 0 ? -1 : 0) : int(it - all.begin());
  const int n = int(all.size());
  // The second + n keeps the remainder from being negative: with 5 stops, going back from 0 gives
  // (-1 + 5) % 5 = 4.
  move_focus(w, all[std::size_t(((at + step) % n + n) % n)]);
}

void show_page(FrameWindow& w, std::size_t index) {
  if (index >= w.pages.size() || index == w.page) return;
  // Done while w.page is still the old page, so that the old page hears leave and w.focus does not
  // carry an index over to other parts.
  move_focus(w, kOk);
  w.page = index;
  w.list.owner = -1;
  fill_layout_fields(w);
  const std::vector<int> all = stops(w);
  // The first part that can take the focus, or OK when the page has none, in which case nothing
  // moves.
  move_focus(w, all.front());
}

// ---- What the user does, through the page's own calls --------------------------------------------------------

void ok(FrameWindow& w) {
  // A refusal (its box shown by the page) keeps the frame up.
  if (w.frame && w.frame->apply()) w.answer = IDOK;
}

// The focus leaves Apply once nothing is dirty, since stops then no longer lists that button. If a
// page refuses and stays dirty, the focus remains.
void apply(FrameWindow& w) {
  if (w.frame) w.frame->apply();
  if (w.focus == kApply && !any_dirty(w)) move_focus(w, kOk);
}

void click_part(FrameWindow& w, const Part& p) {
  if (PropertyPage* page = page_of(w)) page->click(p.id);
}

void toggle(FrameWindow& w, const Part& p) {
  PropertyPage* page = page_of(w);
  if (!page) return;
  // A check group flips one bit: with bits 5 (binary 101), sub 1 is found clear and gets set,
  // while sub 2 is found set and gets cleared. A radio option is only ever selected, not switched
  // off.
  if (p.kind == PageControlKind::CheckBox) page->check(p.id, !page->checked(p.id));
  else if (p.kind == PageControlKind::CheckGroup) page->check_bit(p.id, p.sub, ((page->bits(p.id) >> p.sub) & 1) == 0);
  else if (p.kind == PageControlKind::Radio) page->select(p.id, p.sub);
}

// The part of a radio group that shows option `sub`.
int option_part(FrameWindow& w, int id, int sub) {
  const std::vector<Part>& parts = parts_of(w);
  for (std::size_t i = 0; i < parts.size(); ++i)
    if (parts[i].id == id && parts[i].sub == sub) return int(i);
  return -1;
}

// Moves the selection one item without wrapping. With nothing selected (-1), either direction
// gives item 0; at an end next equals the present selection and the page is not called.
void step_choice(FrameWindow& w, const Part& p, int step) {
  PropertyPage* page = page_of(w);
  if (!page) return;
  const int count = int(page->items(p.id).size());
  if (count == 0) return;
  const int next = std::clamp(page->selection(p.id) + step, 0, count - 1);
  if (next == page->selection(p.id)) return;
  page->select(p.id, next);
  if (p.kind == PageControlKind::Radio) {
    const int id = p.id;  // p goes with the focus
    if (const int to = option_part(w, id, next); to >= 0) {
      // Set directly and not through move_focus, which would tell the page that the group had been
      // left.
      w.focus = to;  // the same group: no leave
    }
  }
}

// The spin part beside an edit, when it has one.
const Part* spin_of(FrameWindow& w, int buddy) {
  // A part does not carry its buddy, so the link is looked up in the page's controls by the spin's
  // id.
  const PropertyPage* page = page_of(w);
  if (!page) return nullptr;
  for (const Part& p : parts_of(w))
    if (p.kind == PageControlKind::Spin)
      for (const PageControl& c : page->controls())
        if (c.id == p.id && c.buddy == buddy) return &p;
  return nullptr;
}

// An edit's text replaced through the page; the caret after what was put in.
void edit_to(FrameWindow& w, const Part& p, std::u16string text, long caret) {
  PropertyPage* page = page_of(w);
  if (!page) return;
  if (p.kind == PageControlKind::TimeOfDay) {
    // Typed digits wait until they read as a time of day.
    if (SUCCEEDED(page->type(p.id, utf16_to_utf8(text)))) w.pending.clear();
    else w.pending = text.empty() ? std::u16string(u" ") : text;
  } else if (FAILED(page->type(p.id, utf16_to_utf8(text)))) {
    return;
  }
  // The length comes from what is now shown, not from the text passed in, so the caret cannot end
  // up beyond it.
  const long n = long(edit_text(w, p).size());
  w.caret = w.anchor = std::clamp(caret, 0L, n);
}

void insert(FrameWindow& w, const Part& p, std::u16string_view what) {
  std::u16string t = edit_text(w, p);
  // The single space is edit_to's mark for an emptied field and must not end up in front of the
  // first digit.
  if (p.kind == PageControlKind::TimeOfDay && t == u" ") t.clear();
  const long n = long(t.size());
  // Clamped because a page call may have shortened the text since the caret was set. In "1250"
  // with anchor 3 and caret 1, typing 9 replaces "25", giving "190" with the caret at 2.
  const long a = std::clamp(std::min(w.caret, w.anchor), 0L, n), b = std::clamp(std::max(w.caret, w.anchor), 0L, n);
  t.replace(std::size_t(a), std::size_t(b - a), what);
  edit_to(w, p, std::move(t), a + long(what.size()));
}

void erase(FrameWindow& w, const Part& p, bool forward) {
  std::u16string t = edit_text(w, p);
  const long n = long(t.size());
  long a = std::clamp(std::min(w.caret, w.anchor), 0L, n), b = std::clamp(std::max(w.caret, w.anchor), 0L, n);
  // With nothing selected, one unit beside the caret goes: the next for Delete, the one before for
  // Backspace. At the end of the text in that direction nothing is sent to the page.
  if (a == b) {
    if (forward && b < n) ++b;
    else if (!forward && a > 0) --a;
    else return;
  }
  t.erase(std::size_t(a), std::size_t(b - a));
  edit_to(w, p, std::move(t), a);
}

// ---- The drop-down list --------------------------------------------------------------------------------------

void open_list(HWND h, FrameWindow& w, int part) {
  const Part& p = parts_of(w)[std::size_t(part)];
  const int count = int(page_of(w)->items(p.id).size());
  open_drop_list(h, w.list, part, count, page_of(w)->selection(p.id), p.field, w.font);
}

void choose_from_list(FrameWindow& w, int row) {
  const Part& p = parts_of(w)[std::size_t(w.list.owner)];
  // Closed before the page is called, so the list is already gone if select makes the page do
  // more. A row of -1 or the item already selected closes the list without a call.
  w.list.owner = -1;
  if (row >= 0 && row != page_of(w)->selection(p.id)) page_of(w)->select(p.id, row);
}

// ---- The picture ---------------------------------------------------------------------------------------------

void draw_spin(HDC dc, const RECT& r, bool enabled) {
  const int mid = (r.top + r.bottom) / 2;
  // Upper half up, lower half down; on_press divides the field at the same middle line.
  const RECT halves[2] = {{r.left, r.top, r.right, mid}, {r.left, mid, r.right, r.bottom}};
  const COLORREF ink = GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
  HBRUSH b = CreateSolidBrush(ink);
  HPEN pen = CreatePen(PS_SOLID, 1, ink);
  HGDIOBJ ob = SelectObject(dc, b), op = SelectObject(dc, pen);
  for (int i = 0; i < 2; ++i) {
    RECT half = halves[i];
    FillRect(dc, &half, GetSysColorBrush(COLOR_BTNFACE));
    DrawEdge(dc, &half, EDGE_RAISED, BF_RECT);
    const int cx = (half.left + half.right) / 2, cy = (half.top + half.bottom) / 2;
    const POINT up[3] = {{cx - 3, cy + 1}, {cx + 3, cy + 1}, {cx, cy - 2}};
    const POINT down[3] = {{cx - 3, cy - 1}, {cx + 3, cy - 1}, {cx, cy + 2}};
    Polygon(dc, i == 0 ? up : down, 3);
  }
  // The old brush and pen go back first, since GDI objects must not be deleted while selected into
  // a DC.
  SelectObject(dc, ob);
  SelectObject(dc, op);
  DeleteObject(b);
  DeleteObject(pen);
}

// Needs w.frame, and must run after the page's edge is drawn: the chosen tab reaches one pixel
// down over that edge and so looks joined to its page.
void draw_tabs(HDC dc, const FrameWindow& w) {
  for (std::size_t i = 0; i < w.layout.tabs.size(); ++i) {
    RECT r = w.layout.tabs[i];
    const bool chosen = i == w.page;
    if (chosen) {  // a little larger, over the page's top line
      InflateRect(&r, 2, 0);
      r.top -= 2;
      r.bottom += 1;
    }
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    DrawEdge(dc, &r, EDGE_RAISED, BF_LEFT | BF_TOP | BF_RIGHT);
    Bstr title;
    w.frame->page(i)->GetTitle(title.put());
    Look look;
    look.back = GetSysColor(COLOR_BTNFACE);
    look.fore = GetSysColor(COLOR_BTNTEXT);
    look.font = w.font;
    RECT text = r;
    text.top += 3;
    draw_label(dc, text, look, shown(title.utf8()), 2);
  }
}

void paint(HWND h, FrameWindow& w) {
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(h, &ps);
  FillRect(dc, &w.layout.client, GetSysColorBrush(COLOR_BTNFACE));
  RECT page_rect = w.layout.page;
  DrawEdge(dc, &page_rect, EDGE_RAISED, BF_RECT);
  draw_tabs(dc, w);
  Look face;
  face.back = GetSysColor(COLOR_BTNFACE);
  face.fore = GetSysColor(COLOR_BTNTEXT);
  face.font = w.font;
  const PropertyPage* page = page_of(w);
  const std::vector<Part>& parts = parts_of(w);
  // For a page that is not the framework's the loop does not run, and only the tabs, the page's
  // edge and the buttons are drawn.
  for (std::size_t i = 0; i < parts.size() && page; ++i) {
    const Part& p = parts[i];
    // Hidden parts keep their place in the layout, so showing one again needs no new layout.
    if (!page->visible(p.id)) continue;
    Look look = face;
    look.enabled = page->enabled(p.id);
    look.focused = int(i) == w.focus;
    Look field = look;
    field.back = GetSysColor(COLOR_WINDOW);
    field.fore = GetSysColor(COLOR_WINDOWTEXT);
    if (p.label_rect.right > p.label_rect.left) {
      Look label = face;
      label.enabled = look.enabled;
      draw_label(dc, p.label_rect, label, shown(p.label), 0);
    }
    switch (p.kind) {
      case PageControlKind::Static: draw_label(dc, p.field, look, shown(p.label), 0); break;
      case PageControlKind::CheckBox:
        draw_check_box(dc, p.field, look, shown(p.label), page->checked(p.id) ? 1 : 0, 0);
        break;
      case PageControlKind::CheckGroup:
        draw_check_box(dc, p.field, look, shown(p.label), int((page->bits(p.id) >> p.sub) & 1), 0);
        break;
      case PageControlKind::Radio:
        draw_option_button(dc, p.field, look, shown(p.label), page->selection(p.id) == p.sub, 0);
        break;
      case PageControlKind::Spin: draw_spin(dc, p.field, look.enabled); break;
      case PageControlKind::Browse:
      case PageControlKind::Button:
        draw_command_button(dc, p.field, look, shown(p.label), w.pressed_part == int(i), false);
        break;
      case PageControlKind::DropDown: draw_combo_box(dc, p.field, field, page->text(p.id), w.list.owner == int(i)); break;
      default: {
        EditLook edit;
        edit.multi_line = p.kind == PageControlKind::MultiLineEdit;
        const std::string text = utf16_to_utf8(edit_text(w, p));
        RECT box = p.field;
        if (p.kind == PageControlKind::ComboEdit) {
          // The combo is drawn without text and the edit then laid over it, less the 16 pixels on
          // the right, so that the arrow stays visible.
          draw_combo_box(dc, box, field, "", w.list.owner == int(i));
          box.right -= kSpinW;
        }
        const long a = std::min(w.caret, w.anchor), b = std::max(w.caret, w.anchor);
        // Only the focused edit gets the selection and caret, as w holds a single pair for the
        // whole frame. With caret 5 and anchor 2 the selection starts at 2 and is 3 long.
        draw_text_box(dc, box, field, edit, text, look.focused ? a : 0, look.focused ? b - a : 0,
                      look.focused ? w.caret : 0);
        break;
      }
    }
  }
  const bool dirty = any_dirty(w);
  Look button = face;
  const struct {
    const RECT& r;
    const char* caption;
    int focus;
  } buttons[] = {{w.layout.ok, "OK", kOk}, {w.layout.cancel, "Cancel", kCancel}, {w.layout.apply, "Apply", kApply}};
  // The default button's frame follows the focus among the buttons, else stays on OK.
  const bool on_button = w.focus == kOk || w.focus == kCancel || w.focus == kApply;
  for (int i = 0; i < 3; ++i) {
    // Apply, the third button, is enabled only while some page is dirty; on_press and stops use
    // the same test.
    button.enabled = i < 2 || dirty;
    button.focused = w.focus == buttons[i].focus;
    const bool frame = on_button ? button.focused : i == 0;
    draw_command_button(dc, buttons[i].r, button, buttons[i].caption, w.pressed == i, frame);
  }
  // Last of all, so that the open list covers the parts and buttons below it.
  if (w.list.open() && page) {
    const std::vector<std::string> items = page->items(parts[std::size_t(w.list.owner)].id);
    draw_drop_list(dc, w.list, w.font, [&items](int i) { return items[std::size_t(i)]; });
  }
  EndPaint(h, &ps);
}

// ---- Messages ------------------------------------------------------------------------------------------------

bool on_key(HWND h, FrameWindow& w, WPARAM vk) {
  const bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0, alt = GetKeyState(VK_MENU) < 0;
  PropertyPage* page = page_of(w);
  // An open list takes every key, including those it ignores, so Escape closes the list first and
  // only a second Escape cancels the frame.
  if (w.list.open()) {
    if (vk == VK_UP || vk == VK_DOWN) step_drop_list(w.list, vk == VK_DOWN ? 1 : -1);
    else if (vk == VK_RETURN) choose_from_list(w, w.list.hot);
    else if (vk == VK_ESCAPE || vk == VK_F4 || vk == VK_TAB) w.list.owner = -1;
    return true;
  }
  const Part* p = focused_part(w);
  if (vk == VK_TAB) {
    // Going back adds size - 1 instead of taking 1 away, which would wrap below zero in an
    // unsigned value: with 3 pages, page 0 goes to (0 + 2) % 3 = 2.
    if (ctrl) show_page(w, (w.page + (shift ? w.pages.size() - 1 : 1)) % w.pages.size());
    else tab(w, shift ? -1 : 1);
    return true;
  }
  if (vk == VK_ESCAPE) {
    w.answer = IDCANCEL;
    return true;
  }
  if (vk == VK_RETURN) {
    // Plain Enter means OK even in a multi-line edit, so a new line there needs Ctrl.
    if (p && p->kind == PageControlKind::MultiLineEdit && ctrl) insert(w, *p, u"\r\n");
    else if (p && (p->kind == PageControlKind::Browse || p->kind == PageControlKind::Button)) click_part(w, *p);
    else if (w.focus == kCancel) w.answer = IDCANCEL;
    else if (w.focus == kApply) apply(w);
    else ok(w);
    return true;
  }
  // From here on without a part, the focus is on OK, Cancel or Apply.
  if (!p) {
    if (vk == VK_SPACE) {
      if (w.focus == kOk) ok(w);
      else if (w.focus == kCancel) w.answer = IDCANCEL;
      else if (w.focus == kApply) apply(w);
    } else if (vk == VK_LEFT || vk == VK_RIGHT || vk == VK_UP || vk == VK_DOWN) {
      // The arrows move among the buttons.
      tab(w, vk == VK_LEFT || vk == VK_UP ? -1 : 1);
    }
    return true;
  }
  const Part part = *p;  // page calls may move the focus
  switch (part.kind) {
    case PageControlKind::CheckBox:
    case PageControlKind::CheckGroup:
      if (vk == VK_SPACE) toggle(w, part);
      return true;
    case PageControlKind::Radio:
      if (vk == VK_UP || vk == VK_LEFT || vk == VK_DOWN || vk == VK_RIGHT)
        step_choice(w, part, vk == VK_UP || vk == VK_LEFT ? -1 : 1);
      else if (vk == VK_SPACE) toggle(w, part);
      return true;
    case PageControlKind::Browse:
    case PageControlKind::Button:
      if (vk == VK_SPACE) click_part(w, part);
      return true;
    case PageControlKind::DropDown:
      if (vk == VK_F4 || (alt && vk == VK_DOWN)) open_list(h, w, w.focus);
      else if (vk == VK_UP || vk == VK_DOWN) step_choice(w, part, vk == VK_DOWN ? 1 : -1);
      return true;
    default: break;
  }
  if (!is_edit(part.kind)) return true;
  const long n = long(edit_text(w, part).size());
  if (part.kind == PageControlKind::ComboEdit && (vk == VK_F4 || (alt && vk == VK_DOWN))) {
    open_list(h, w, w.focus);
  } else if (part.kind == PageControlKind::TimeOfDay && (vk == VK_UP || vk == VK_DOWN)) {
    page->spin(part.id, vk == VK_UP ? 1 : -1);
  } else if (part.kind == PageControlKind::TimeOfDay && (vk == VK_LEFT || vk == VK_RIGHT)) {
    // Left and Right move among the fields 0 to 2 of the time and stop at either end. For this
    // kind the page's selection is the field and not a list item.
    page->select_field(part.id, std::clamp(page->selection(part.id) + (vk == VK_LEFT ? -1 : 1), 0, 2));
  } else if (vk == VK_UP || vk == VK_DOWN) {
    // An edit with a spin hands Up and Down to it under the spin's own id. The text is then
    // selected whole, so that typing replaces the new value. An edit without a spin ignores the
    // two keys.
    if (const Part* s = spin_of(w, part.id)) {
      page->spin(s->id, vk == VK_UP ? 1 : -1);
      w.anchor = 0;
      w.caret = long(edit_text(w, part).size());
    }
  } else if (vk == VK_LEFT || vk == VK_RIGHT || vk == VK_HOME || vk == VK_END) {
    long c = w.caret;
    if (vk == VK_LEFT) c = std::max(0L, c - 1);
    else if (vk == VK_RIGHT) c = std::min(n, c + 1);
    else c = vk == VK_HOME ? 0 : n;
    w.caret = c;
    // Without Shift the anchor follows the caret and the selection is gone; with Shift it stays
    // behind and the selection grows or shrinks.
    if (!shift) w.anchor = c;
  } else if (vk == VK_BACK || vk == VK_DELETE) {
    erase(w, part, vk == VK_DELETE);
  }
  return true;
}

void on_char(FrameWindow& w, WPARAM c) {
  const Part* p = focused_part(w);
  // Enter, Tab, Escape and Backspace also come as characters below 32 and have been handled as
  // keys, so they must not be inserted as text.
  if (!p || !is_edit(p->kind) || c < 32 || c == 127 || w.list.open()) return;
  const Part part = *p;
  if (c < 0x10000) {
    const char16_t one = char16_t(c);
    insert(w, part, std::u16string_view(&one, 1));
  }
}

// A press: a tab, a button (captured, acting on release inside), a field.
void on_press(HWND h, FrameWindow& w, POINT pt) {
  // An open list uses up the press, even one on a tab or button, which then needs a second press.
  if (w.list.open()) {
    // A row chooses; a press elsewhere only closes the list.
    if (inside(w.list.rect, pt)) {
      if (const int row = drop_list_row_at(w.list, pt); row >= 0) choose_from_list(w, row);
    } else {
      w.list.owner = -1;
    }
    return;
  }
  for (std::size_t i = 0; i < w.layout.tabs.size(); ++i)
    if (inside(w.layout.tabs[i], pt)) {
      show_page(w, i);
      return;
    }
  const RECT* buttons[3] = {&w.layout.ok, &w.layout.cancel, &w.layout.apply};
  for (int i = 0; i < 3; ++i)
    if (inside(*buttons[i], pt) && (i < 2 || any_dirty(w))) {
      // Moving the focus first lets the field being left derive its coupled values before OK or
      // Apply acts on the release.
      move_focus(w, i == 0 ? kOk : i == 1 ? kCancel : kApply);
      w.pressed = i;
      w.capturing = true;
      SetCapture(h);
      return;
    }
  PropertyPage* page = page_of(w);
  if (!page) return;
  const std::vector<Part>& parts = parts_of(w);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    // A copy, since the calls below run the page's code and may move the focus.
    const Part part = parts[i];
    if (!inside(part.field, pt) || !page->visible(part.id) || !page->enabled(part.id)) continue;
    if (part.kind == PageControlKind::Static) return;
    if (part.kind == PageControlKind::Spin) {
      // A spin acts on the press itself and leaves the focus where it was: +1 in the upper half,
      // -1 in the lower.
      page->spin(part.id, pt.y < (part.field.top + part.field.bottom) / 2 ? 1 : -1);
      return;
    }
    move_focus(w, int(i));
    switch (part.kind) {
      case PageControlKind::Browse:
      case PageControlKind::Button:
        // Only marked as pressed here; on_release sends the click, and only if the mouse is still
        // over the part.
        w.pressed_part = int(i);
        w.capturing = true;
        SetCapture(h);
        return;
      case PageControlKind::CheckBox:
      case PageControlKind::CheckGroup:
      case PageControlKind::Radio: toggle(w, part); return;
      case PageControlKind::DropDown: open_list(h, w, int(i)); return;
      case PageControlKind::ComboEdit:
        // The right 16 pixels are the arrow that paint leaves uncovered; further left the press
        // places the caret.
        if (pt.x >= part.field.right - kSpinW) {
          open_list(h, w, int(i));
          return;
        }
        break;
      default: break;
    }
    // Multi-line and time fields keep the caret and selection as move_focus left them.
    if (part.kind != PageControlKind::MultiLineEdit && part.kind != PageControlKind::TimeOfDay) {
      // The caret where the press was.
      HDC dc = GetDC(h);
      Look look;
      look.font = w.font;
      RECT box = part.field;
      if (part.kind == PageControlKind::ComboEdit) box.right -= kSpinW;
      const std::string text = utf16_to_utf8(edit_text(w, part));
      // Caret and anchor get the same position, which undoes the whole-text selection move_focus
      // has just made.
      w.caret = w.anchor = text_position_at(dc, box, look, EditLook{}, text, w.caret, pt.x);
      ReleaseDC(h, dc);
    }
    return;
  }
}

void on_release(HWND h, FrameWindow& w, POINT pt) {
  if (!w.capturing) return;
  w.capturing = false;
  ReleaseCapture();
  // Both marks are cleared before anything is called, so the button is up again whatever the page
  // does. At most one of them was set; a release outside its rectangle does nothing.
  const int button = std::exchange(w.pressed, -1), part = std::exchange(w.pressed_part, -1);
  const RECT* buttons[3] = {&w.layout.ok, &w.layout.cancel, &w.layout.apply};
  if (button >= 0 && inside(*buttons[button], pt)) {
    if (button == 0) ok(w);
    else if (button == 1) w.answer = IDCANCEL;
    else apply(w);
  } else if (part >= 0 && std::size_t(part) < parts_of(w).size() && inside(parts_of(w)[std::size_t(part)].field, pt)) {
    const Part p = parts_of(w)[std::size_t(part)];
    click_part(w, p);
  }
  (void)h;
}

LRESULT frame_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  FrameWindow* w = windows().find(h);
  // Also covers messages that arrive while the window is being created or after its state has been
  // removed.
  if (!w) return DefWindowProc(h, msg, wp, lp);
  const POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
  switch (msg) {
    case WM_PAINT: paint(h, *w); return 0;
    case WM_KEYDOWN: on_key(h, *w, wp); break;
    case WM_CHAR: on_char(*w, wp); break;
    // Only the answer is set; the window itself goes when close_property_frame is called.
    case WM_CLOSE: w->answer = IDCANCEL; return 0;
    case WM_LBUTTONDOWN: on_press(h, *w, p); break;
    case WM_LBUTTONUP: on_release(h, *w, p); break;
    default: return DefWindowProc(h, msg, wp, lp);
  }
  // Whatever the page did, the picture reads it afresh (a window still up: a page call may have ended it).
  if (windows().find(h)) InvalidateRect(h, nullptr, FALSE);
  return 0;
}

// Works out the client layout and, on the way, fills w.pages, so it must run once per frame and
// before anything calls parts_of. w.frame and w.font have to be set beforehand.
PropertyFrameLayout lay_out(FrameWindow& w) {
  PropertyFrameLayout l;
  // The screen's DC, because the window does not exist yet: its size is what is being worked out.
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, w.font);
  // The tabs first: their row sets where the pages begin.
  int x = kMargin + 2;
  for (std::size_t i = 0; i < w.frame->page_count(); ++i) {
    Bstr title;
    w.frame->page(i)->GetTitle(title.put());
    // Eight pixels of room on either side of the title. A first title of 30 pixels gives a tab
    // from 8 to 54, and the next begins at 54.
    const int tw = text_w(dc, shown(title.utf8())) + 16;
    l.tabs.push_back(RECT{x, kTabTop, x + tw, kTabTop + kTabH});
    x += tw;
  }
  // Only its left and top are used by lay_out_page; the extent comes out of the parts.
  const RECT area{kMargin, kTabTop + kTabH, kMargin, kTabTop + kTabH};
  // The least size: wide enough for the tabs and the minimum page width, and 60 pixels high. The
  // loop then grows it to the largest page, so switching tabs does not resize the frame.
  RECT content{0, 0, std::max(x + kMargin, kMargin + kMinPageW), area.top + 60};
  for (std::size_t i = 0; i < w.frame->page_count(); ++i) {
    const PropertyPage* page = w.frame->framework_page(i);
    // A page from elsewhere gets an empty entry, which keeps the indexes of w.pages in step with
    // the frame's.
    w.pages.push_back(page ? lay_out_page(dc, *page, area) : std::vector<Part>{});
    const RECT b = bounds_of(w.pages.back());
    content.right = std::max<int>(content.right, b.right + kPad);
    content.bottom = std::max<int>(content.bottom, b.bottom + kPad);
  }
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  l.page = RECT{kMargin, area.top, content.right, content.bottom};
  const int by = int(l.page.bottom) + 8;
  const int right = int(l.page.right);
  // Placed from right to left. With the page's right edge at 326, Apply spans 251 to 326, Cancel
  // 170 to 245 and OK 89 to 164.
  l.apply = RECT{right - kButtonW, by, right, by + kButtonH};
  l.cancel = RECT{l.apply.left - kButtonGap - kButtonW, by, l.apply.left - kButtonGap, by + kButtonH};
  l.ok = RECT{l.cancel.left - kButtonGap - kButtonW, by, l.cancel.left - kButtonGap, by + kButtonH};
  l.client = RECT{0, 0, right + kMargin, by + kButtonH + 8};
  return l;
}

}  // namespace

HWND open_property_frame(const DialogRequest& r) {
  ole::PropertyFrame* frame = ole::PropertyFrame::current();
  // Without a current frame, or with one that has no pages, there is nothing to show. The check
  // also lets later code use pages[0].
  if (!frame || frame->page_count() == 0) return nullptr;
  auto w = std::make_unique<FrameWindow>();
  w->frame = frame;
  // Before lay_out, which measures text in this font.
  w->font = dialog_font();
  w->layout = lay_out(*w);
  fill_layout_fields(*w);
  const RECT client = w->layout.client;
  // Taken before w is moved from; the object itself stays where it is and belongs to windows()
  // afterwards.
  FrameWindow* state = w.get();
  HWND h = windows().open(std::move(w), kFrameClass, &frame_proc, 0, client, r);
  if (!h) return nullptr;
  // The pages' refusals are owned by the frame now, centred on it.
  for (std::size_t i = 0; i < frame->page_count(); ++i)
    if (PropertyPage* page = frame->framework_page(i)) page->Activate(h, &state->layout.page, TRUE);
  const std::vector<int> all = stops(*state);
  // After the pages have been activated, so that the focus call reaches a page already attached to
  // the window.
  move_focus(*state, all.front());
  InvalidateRect(h, nullptr, FALSE);
  return h;
}

bool property_frame_answer(HWND dialog, DialogAnswer& answer) {
  const FrameWindow* w = windows().find(dialog);
  // 0 means no answer yet. The text is empty even for OK, because the values have gone through the
  // pages.
  if (!w || w->answer == 0) return false;
  answer = DialogAnswer{w->answer, {}, 0};
  return true;
}

void close_property_frame(HWND dialog) {
  FrameWindow* w = windows().find(dialog);
  if (!w) return;
  // The pages are handed back to the frame's owner before the window goes, so that none is left
  // attached to a destroyed window. The frame must therefore still exist at this point.
  if (w->frame)
    for (std::size_t i = 0; i < w->frame->page_count(); ++i)
      if (PropertyPage* page = w->frame->framework_page(i)) page->Activate(w->frame->owner(), nullptr, TRUE);
  windows().close(dialog);
}

std::vector<HWND> property_frame_windows() { return windows().handles(); }

PropertyFrameLayout property_frame_layout(HWND dialog) {
  const FrameWindow* w = windows().find(dialog);
  // Tabs, page and buttons cover the whole frame, but fields lists only the parts of the page
  // shown at the time of the call.
  return w ? w->layout : PropertyFrameLayout{};
}

int property_frame_page(HWND dialog) {
  const FrameWindow* w = windows().find(dialog);
  return w ? int(w->page) : -1;
}

int property_frame_focus(HWND dialog) {
  FrameWindow* w = windows().find(dialog);
  // 0 is returned both for an unknown window and when the focus is on OK, Cancel or Apply. Parts
  // of one group share an id, so the result does not tell which option or bit has the focus.
  if (!w) return 0;
  const Part* p = focused_part(*w);
  return p ? p->id : 0;
}

}  // namespace fm::forms
