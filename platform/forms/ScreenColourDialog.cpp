// The colour dialog as a window of its own: 48 swatches, the red, green and blue fields and the chosen colour,
// drawn through the plain controls' picture functions.
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "platform/forms/ControlPictures.h"
#include "platform/forms/ScreenDialogs.h"
#include "platform/gdi/Gdi.h"
#include "platform/win/Input.h"

namespace fm::forms {

namespace {

// Runs the colour dialog on window messages. open_colour_dialog makes a ColourWindow with a fixed
// layout and a starting colour, colour_proc changes that state and asks for a repaint, and
// colour_dialog_answer reads the result once an answer is set. Painting and hit testing use the
// same rectangles from lay_out, so what is drawn is what can be clicked. The rgb array alone holds
// the chosen colour: swatches, custom boxes and typed digits all write to it.
constexpr const char* kColourDialogClass = "FmColourDialog";
// Sizes in pixels. A column takes 24 + 4, so the last swatch ends at 8 + 7 * 28 + 24 = 228, left
// of the chosen colour at 240. A row takes 20 + 4, so the sixth ends at 148, above the custom
// colours' label.
constexpr int kColumns = 8, kRows = 6, kSwatchW = 24, kSwatchH = 20, kGap = 4, kMargin = 8;

constexpr int kCustom = 16;

// The base brings the font, the answer (0 while the dialog is open) and the button state: pressed
// is 0 for OK, 1 for Cancel, 2 for Add and -1 after Add is let go.
struct ColourWindow : DialogWindowState {
  ColourDialogLayout layout;
  COLORREF custom[kCustom] = {};
  bool has_custom = false;  // the caller gave its custom colours
  int next_custom = 0;      // the box the next Add fills
  int rgb[3] = {0, 0, 0};
  int field = 0;  // the field that takes typed digits: 0 red, 1 green, 2 blue
  bool fresh = true;  // the next digit replaces the field's number
};

DialogWindowsOf<ColourWindow>& windows() {
  static DialogWindowsOf<ColourWindow> all;
  return all;
}

ColourWindow* window_of(HWND h) { return windows().find(h); }

ColourDialogLayout lay_out() {
  ColourDialogLayout l;
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c) {
      const int x = kMargin + c * (kSwatchW + kGap), y = kMargin + r * (kSwatchH + kGap);
      l.swatches.push_back(RECT{x, y, x + kSwatchW, y + kSwatchH});
    }
  // The custom colours under them, two rows of eight after their label.
  constexpr int kCustomTop = 172;
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < kColumns; ++c) {
      const int x = kMargin + c * (kSwatchW + kGap), y = kCustomTop + r * (kSwatchH + kGap);
      l.custom.push_back(RECT{x, y, x + kSwatchW, y + kSwatchH});
    }
  l.chosen = RECT{240, 8, 292, 140};
  // The fields start at 48, 134 and 220 and are 40 wide; paint puts each label in the 40 pixels to
  // the left of its field.
  for (int i = 0; i < 3; ++i) l.fields[i] = RECT{48 + i * 86, 226, 88 + i * 86, 247};
  l.add = RECT{6, 259, 134, 282};
  l.ok = RECT{140, 259, 215, 282};
  l.cancel = RECT{220, 259, 295, 282};
  l.client = RECT{0, 0, 300, 290};
  return l;
}

// The right and bottom edges lie outside, as usual for a RECT.
bool inside(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

COLORREF colour_of(const ColourWindow& w) { return RGB(w.rgb[0], w.rgb[1], w.rgb[2]); }

void paint(HWND h, ColourWindow& w) {
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(h, &ps);
  FillRect(dc, &w.layout.client, GetSysColorBrush(COLOR_BTNFACE));
  const auto swatch = [&](const RECT& r, COLORREF c) {
    Look look;
    look.back = c;
    draw_picture_box(dc, r, look, 1, nullptr);
  };
  for (int i = 0; i < kColumns * kRows; ++i) swatch(w.layout.swatches[std::size_t(i)], colour_swatch(i));
  for (int i = 0; i < kCustom; ++i) swatch(w.layout.custom[std::size_t(i)], w.custom[i]);
  swatch(w.layout.chosen, colour_of(w));
  Look face;
  face.back = GetSysColor(COLOR_BTNFACE);
  face.fore = GetSysColor(COLOR_BTNTEXT);
  face.font = w.font;
  const RECT& first = w.layout.custom.front();
  draw_label(dc, RECT{first.left, first.top - 16, first.left + 200, first.top - 2}, face, "Custom colors:", 0);
  const char* const names[3] = {"Red:", "Green:", "Blue:"};
  for (int i = 0; i < 3; ++i) {
    const RECT& f = w.layout.fields[i];
    draw_label(dc, RECT{f.left - 40, f.top + 3, f.left - 2, f.bottom}, face, names[i], 0);
    Look field = face;
    field.back = GetSysColor(COLOR_WINDOW);
    field.fore = GetSysColor(COLOR_WINDOWTEXT);
    field.focused = i == w.field;
    const std::string text = std::to_string(w.rgb[i]);
    const long end = long(text.size());
    draw_text_box(dc, f, field, EditLook{}, text, 0, field.focused ? end : 0, end);
  }
  draw_command_button(dc, w.layout.ok, face, "OK", w.pressed == 0, true);
  draw_command_button(dc, w.layout.cancel, face, "Cancel", w.pressed == 1, false);
  Look add = face;
  // Drawn disabled without the caller's custom colours, in step with the mouse handling, which
  // then ignores Add and the custom boxes.
  add.enabled = w.has_custom;
  draw_command_button(dc, w.layout.add, add, "Add to Custom Colors", w.pressed == 2, false);
  EndPaint(h, &ps);
}

LRESULT colour_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  ColourWindow* w = window_of(h);
  // Messages for a window that is not in the table get the default handling.
  if (!w) return DefWindowProc(h, msg, wp, lp);
  const POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
  switch (msg) {
    case WM_PAINT: paint(h, *w); return 0;
    case WM_CHAR:
      if (wp >= '0' && wp <= '9') {
        int& v = w->rgb[w->field];
        const int next = (w->fresh ? 0 : v) * 10 + int(wp - '0');
        // A digit that would pass 255 is ignored and the number stays: after 25, a 6 would make
        // 256 and is dropped, while a 5 gives 255.
        if (next <= 255) v = next;
        w->fresh = false;
        InvalidateRect(h, nullptr, FALSE);
      }
      return 0;
    case WM_KEYDOWN:
      if (wp == VK_RETURN) w->answer = IDOK;
      else if (wp == VK_ESCAPE) w->answer = IDCANCEL;
      else if (wp == VK_TAB) {
        // Adding 2 modulo 3 is one step back, so Shift+Tab goes from red (0) to blue (2).
        // GetKeyState is negative while the key is down.
        w->field = (w->field + (GetKeyState(VK_SHIFT) < 0 ? 2 : 1)) % 3;
        w->fresh = true;
        InvalidateRect(h, nullptr, FALSE);
      } else if (wp == VK_BACK) {
        // Integer division drops the last digit, 128 to 12. Clearing fresh lets the next digit
        // append, so a 5 then gives 125.
        w->rgb[w->field] /= 10;
        w->fresh = false;
        InvalidateRect(h, nullptr, FALSE);
      }
      return 0;
    // Closing only records the answer; the window stays until close_colour_dialog, so the answer
    // can still be read.
    case WM_CLOSE: w->answer = IDCANCEL; return 0;
    case WM_LBUTTONDOWN: {
      const auto take = [w](COLORREF c) {
        w->rgb[0] = GetRValue(c);
        w->rgb[1] = GetGValue(c);
        w->rgb[2] = GetBValue(c);
        // The colour replaced all three numbers, so the next digit typed starts a new one and does
        // not extend it.
        w->fresh = true;
      };
      for (int i = 0; i < kColumns * kRows; ++i)
        if (inside(w->layout.swatches[std::size_t(i)], p)) take(colour_swatch(i));
      for (int i = 0; i < kCustom && w->has_custom; ++i)
        if (inside(w->layout.custom[std::size_t(i)], p)) {
          take(w->custom[i]);
          w->next_custom = i;  // Add fills the box chosen last
        }
      if (w->has_custom && inside(w->layout.add, p)) {
        w->pressed = 2;
        w->capturing = true;
        // With the capture the button-up message comes here even when the mouse is let go outside
        // the window; otherwise Add would stay pressed.
        SetCapture(h);
      }
      for (int i = 0; i < 3; ++i)
        if (inside(w->layout.fields[i], p)) {
          w->field = i;
          w->fresh = true;
        }
      press_dialog_button(h, *w, w->layout.ok, w->layout.cancel, p);
      InvalidateRect(h, nullptr, FALSE);
      return 0;
    }
    case WM_LBUTTONUP: {
      // Add is settled before OK and Cancel. It acts only when the mouse is let go over it, so
      // dragging off the button cancels the press.
      if (w->pressed == 2 && w->capturing) {
        w->capturing = false;
        w->pressed = -1;
        ReleaseCapture();
        if (inside(w->layout.add, p)) {
          w->custom[w->next_custom] = colour_of(*w);
          // Moves on to the next box and wraps from 15 to 0, so repeated adds go round the sixteen
          // boxes.
          w->next_custom = (w->next_custom + 1) % kCustom;
        }
        InvalidateRect(h, nullptr, FALSE);
        return 0;
      }
      const int button = release_dialog_button(h, *w, w->layout.ok, w->layout.cancel, p);
      if (button == 0) w->answer = IDOK;
      if (button == 1) w->answer = IDCANCEL;
      return 0;
    }
    default: break;
  }
  return DefWindowProc(h, msg, wp, lp);
}

}  // namespace

// Eight hues (the last one grey) down six steps from light to dark.
COLORREF colour_swatch(int index) {
  static const int hues[kColumns][3] = {{255, 0, 0},   {255, 128, 0}, {255, 255, 0}, {0, 192, 0},
                                        {0, 255, 255}, {0, 0, 255},   {160, 0, 255}, {255, 255, 255}};
  static const int levels[kRows] = {100, 75, 50, 100, 60, 30};  // the first three mixed with white
  const int c = std::clamp(index, 0, kColumns * kRows - 1) % kColumns, r = index / kColumns;
  int out[3];
  for (int i = 0; i < 3; ++i) {
    const int base = hues[c][i];
    // The first three rows move each channel towards 255, the others scale it down. Index 9 is row
    // 1, hue 1: its green is 128 + 127 * 25 / 100 = 159. Index 33 is row 4, same hue: 128 * 60 /
    // 100 = 76.
    out[i] = r < 3 ? base + (255 - base) * (100 - levels[r]) / 100 : base * levels[r] / 100;
  }
  return RGB(out[0], out[1], out[2]);
}

HWND open_colour_dialog(const DialogRequest& r) {
  auto w = std::make_unique<ColourWindow>();
  w->layout = lay_out();
  unsigned red = 0, green = 0, blue = 0;
  // All three pairs must be read, or the dialog starts at black. Two hex digits each keep the
  // values within 0 to 255.
  if (std::sscanf(r.text.c_str(), "#%2x%2x%2x", &red, &green, &blue) == 3) {
    w->rgb[0] = int(red);
    w->rgb[1] = int(green);
    w->rgb[2] = int(blue);
  }
  // Any count other than sixteen is ignored; the boxes then stay black and cannot be used.
  if (r.custom_colours.size() == kCustom) {
    std::copy(r.custom_colours.begin(), r.custom_colours.end(), w->custom);
    w->has_custom = true;
  }
  // Copied out first, because w is moved from in the call below.
  const RECT client = w->layout.client;
  return windows().open(std::move(w), kColourDialogClass, &colour_proc, 0, client, r);
}

bool colour_dialog_answer(HWND dialog, DialogAnswer& answer) {
  const ColourWindow* w = window_of(dialog);
  // False means there is nothing to read yet: the handle is unknown, or the user has not finished.
  if (!w || w->answer == 0) return false;
  const auto hex = [](COLORREF c) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", GetRValue(c), GetGValue(c), GetBValue(c));
    return std::string(text);
  };
  std::string text = hex(colour_of(*w));
  if (w->has_custom) {
    // The custom colours follow on a second line, separated by spaces, so the caller can keep what
    // Add changed.
    text += '\n';
    for (int i = 0; i < kCustom; ++i) text += (i ? " " : "") + hex(w->custom[i]);
  }
  // Any answer but IDOK returns an empty text, so colours added before a cancel are not passed on.
  answer = DialogAnswer{w->answer, w->answer == IDOK ? text : std::string(), 0};
  return true;
}

void close_colour_dialog(HWND dialog) { windows().close(dialog); }

std::vector<HWND> colour_dialog_windows() { return windows().handles(); }

ColourDialogLayout colour_dialog_layout(HWND dialog) {
  const ColourWindow* w = window_of(dialog);
  // An unknown handle gives an empty layout, whose swatch list has no entries.
  return w ? w->layout : ColourDialogLayout{};
}

}  // namespace fm::forms
