// The plain controls on a screen, headless: their pictures (pixels read by the rectangles the picture functions
// give), repainting only on change, and the mouse and keys as window messages through fm::input.
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/forms/Choices.h"
#include "platform/forms/ComboBox.h"
#include "platform/forms/ControlPictures.h"
#include "platform/forms/Intrinsics.h"
#include "platform/forms/LateBound.h"
#include "platform/forms/Picture.h"
#include "platform/forms/tests/Fixture.h"
#include "platform/gdi/Display.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/Surface.h"
#include "platform/gdi/WindowSurfaces.h"
#include "platform/win/Input.h"
#include "platform/win/User.h"
#include "testing/PerTestSetup.h"

namespace formstest {
namespace {

using fm::ComPtr;
using fm::Variant;
using fm::forms::EventArgs;
using fm::forms::Look;
using fm::forms::PictureParts;

COLORREF sys(int index) { return GetSysColor(index); }

// A 32-bit memory DC of a given size, for drawing pictures straight through the functions.
class Canvas {
 public:
  // The bitmap is made against the DC from the initializer list and selected into it, so whatever
  // a picture function draws lands in memory that at() can read back.
  Canvas(int w, int h) : m_dc(CreateCompatibleDC(nullptr)) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    // A negative height makes the DIB top-down: row 0 is the top one, the same way round as the
    // rectangles the pictures use.
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    m_bitmap = CreateDIBSection(m_dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    m_old = SelectObject(m_dc, m_bitmap);
    RECT all{0, 0, w, h};
    // The fill is a near-black that is not black, so an exact comparison with black (0) fails
    // where a picture painted nothing.
    HBRUSH b = CreateSolidBrush(RGB(1, 2, 3));
    FillRect(m_dc, &all, b);
    DeleteObject(b);
  }
  // The order matters to GDI: a bitmap should not be deleted while a DC holds it, so the old one
  // is selected back first, and the DC goes last.
  ~Canvas() {
    SelectObject(m_dc, m_old);
    DeleteObject(m_bitmap);
    DeleteDC(m_dc);
  }
  HDC dc() const { return m_dc; }
  // The mask drops the top byte, leaving a value that compares equal to one built by RGB().
  COLORREF at(int x, int y) const { return GetPixel(m_dc, x, y) & 0xFFFFFF; }
  COLORREF at(POINT p) const { return at(p.x, p.y); }
  // Whether any pixel of r has exactly colour c.
  bool any_dark(const RECT& r) const {
    // Right and bottom are exclusive, as in GDI, so an empty rectangle gives false.
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) {
        const COLORREF c = at(x, y);
        // Smoothed glyph edges blend into the background, so ink is taken as a pixel with red,
        // green and blue all below 80 rather than as pure black.
        if (GetRValue(c) < 80 && GetGValue(c) < 80 && GetBValue(c) < 80) return true;
      }
    return false;
  }
  // An exact match, meant for flat colours and for text whose strokes cover at least one pixel
  // fully; blended edge pixels do not count.
  bool any(const RECT& r, COLORREF c) const {
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x)
        if (at(x, y) == c) return true;
    return false;
  }

 private:
  HDC m_dc;
  HBITMAP m_bitmap;
  HGDIOBJ m_old;
};

// Halves round down, so {0, 0, 100, 21} gives (50, 10). With exclusive right and bottom edges the
// point still lies inside a rectangle that is not empty.
POINT centre(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

// Fixture for two kinds of test: those that draw through the picture functions onto a Canvas with
// look(), and those that show a form, send input or puts, call settle() and then read the window's
// surface with pixel(). Event order is checked through the trace that record() fills.
class ScreenTest : public FormsFixture {
 protected:
  void SetUp() override {
    FormsFixture::SetUp();
    fm::gdi::set_display_colours(0);
    LOGFONTA lf{};
    // A negative height asks for 11 pixels of character height; a positive one would mean the
    // whole cell with its internal leading.
    lf.lfHeight = -11;
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "MS Sans Serif");
    m_font = CreateFontIndirectA(&lf);
  }
  // The looks made by look() carry this font handle, so none of them may be drawn with after this
  // point.
  void TearDown() override {
    DeleteObject(m_font);
    FormsFixture::TearDown();
  }
  // The default argument is evaluated at each call, so the face colour is the one in force then.
  // Tests change single fields of the returned copy, such as focused or enabled.
  Look look(COLORREF back = GetSysColor(COLOR_BTNFACE)) {
    Look l;
    l.back = back;
    l.fore = 0;
    l.font = m_font;
    return l;
  }
  // Loads and shows a form of that layout, every window painted; bind handlers first.
  TestForm* show(const std::string& name, const std::string& body,
                 const std::function<void(TestForm*)>& bind = nullptr) {
    // The body goes in just before the closing End, so its last line has to end in a newline.
    // Sizes are in twips, 15 to the pixel here: Width 6000 is 400 pixels.
    TestForm* f = declare(name, "Form " + name + "\n  Width = 6000\n  Height = 4000\n" + body + "End\n");
    // Binding sits between declare and Show so that events raised while the form comes up already
    // find their handlers.
    if (bind) bind(f);
    EXPECT_EQ(f->Show(), S_OK);
    settle();
    return f;
  }
  // Input and repaints wait as messages, so a test calls this between acting and looking; pixels
  // read before it are still the old ones.
  static void settle() { fm::pump_pending(); }
  template <class C>
  static C* control(TestForm* f, const char* name, int index = -1) {
    // The form hands out the extender that wraps a control, and the control itself is behind it.
    // The dynamic_cast gives null when the control is not a C, so a wrong type in a test shows as
    // a null pointer.
    return dynamic_cast<C*>(static_cast<fm::ole::Extender*>(f->control(name, index).get())->control());
  }
  // The cast result is used unchecked, so the name must belong to a control derived from
  // ControlBase. The default index of -1 is for a control that is not in an array; Text13(0) needs
  // index 0.
  static HWND window_of(TestForm* f, const char* name, int index = -1) {
    return control<fm::ctl::ControlBase>(f, name, index)->GetHwnd();
  }
  // Reads what the last paint left on the window's own surface, in that window's coordinates, so a
  // change still waiting to be painted does not show.
  static COLORREF pixel(HWND h, int x, int y) { return fm::gdi::window_surface(h)->rgb_at(x, y); }
  // Text is smoothed: its ink is where a pixel is nearly black.
  static bool dark(COLORREF c) { return GetRValue(c) < 80 && GetGValue(c) < 80 && GetBValue(c) < 80; }
  // The colour must match exactly. The rectangle is in pixels of the window: a 900 by 315 twip box
  // is 60 by 21.
  static bool any_pixel(HWND h, const RECT& r, COLORREF c) {
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x)
        if (pixel(h, x, y) == c) return true;
    return false;
  }
  // Handlers write "Control_Event" into the one shared trace, so joined() shows the order across
  // controls as well as the count. The name is captured by value because the handler outlives the
  // loop.
  static void record(TestForm* f, const std::string& control, std::initializer_list<const char*> events) {
    for (const char* e : events) {
      const std::string what = control + "_" + e;
      f->on(control, e, [what](EventArgs&) { trace().push_back(what); });
    }
  }

  HFONT m_font = nullptr;
};

// ---- Pictures ------------------------------------------------------------------------------------------------

// One row per control and state: the picture drawn on a canvas, then one pixel by the returned rectangles.
TEST_F(ScreenTest, EachControlsPictureInEachState) {
  // Right and bottom are exclusive, so the button's last pixel is (79, 23) and the check box's
  // last column is 119; the fixed points in the cases rely on that.
  const RECT button{0, 0, 80, 24}, check{0, 0, 120, 17}, field{0, 0, 100, 21};
  const COLORREF face = sys(COLOR_BTNFACE), black = 0, white = RGB(255, 255, 255);
  // draw takes the look by reference so a case can set focused, enabled or back before drawing;
  // where then turns the returned rectangles into the point to read, so a case need not know the
  // layout inside the control.
  struct Case {
    const char* what;
    std::function<PictureParts(HDC, Look&)> draw;
    std::function<POINT(const PictureParts&)> where;
    COLORREF expected;
  };
  using fm::forms::EditLook;
  // The draw functions are found without a namespace because their Look argument belongs to
  // fm::forms. Example: the check box aligned right is read at x = 119 - 6 = 113, close to the
  // right edge of its 120 pixels, where a box on the left would leave the background.
  const Case cases[] = {
      {"button face", [&](HDC dc, Look& l) { return draw_command_button(dc, button, l, "OK", false, false); },
       [](const PictureParts& p) { return POINT{p.face.left + 4, p.face.top + 4}; }, face},
      {"button raised: dark bottom right", [&](HDC dc, Look& l) { return draw_command_button(dc, button, l, "OK", false, false); },
       [](const PictureParts&) { return POINT{79, 23}; }, sys(COLOR_3DDKSHADOW)},
      {"button pressed: dark top left", [&](HDC dc, Look& l) { return draw_command_button(dc, button, l, "OK", true, false); },
       [](const PictureParts&) { return POINT{0, 0}; }, sys(COLOR_BTNSHADOW)},
      {"default button: black frame", [&](HDC dc, Look& l) { return draw_command_button(dc, button, l, "OK", false, true); },
       [](const PictureParts&) { return POINT{0, 12}; }, black},
      {"focused button: black frame", [&](HDC dc, Look& l) { l.focused = true; return draw_command_button(dc, button, l, "OK", false, false); },
       [](const PictureParts&) { return POINT{79, 12}; }, black},
      {"check box unchecked: white box", [&](HDC dc, Look& l) { return draw_check_box(dc, check, l, "Auto", 0, 0); },
       [](const PictureParts& p) { return centre(p.face); }, white},
      {"check box checked: dark mark", [&](HDC dc, Look& l) { return draw_check_box(dc, check, l, "Auto", 1, 0); },
       [](const PictureParts& p) { return POINT{p.mark.left + 2, p.mark.top + 5}; }, sys(COLOR_WINDOWTEXT)},
      {"check box greyed: grey mark", [&](HDC dc, Look& l) { return draw_check_box(dc, check, l, "Auto", 2, 0); },
       [](const PictureParts& p) { return POINT{p.mark.left + 2, p.mark.top + 5}; }, sys(COLOR_BTNSHADOW)},
      {"check box greyed: face-coloured box", [&](HDC dc, Look& l) { return draw_check_box(dc, check, l, "Auto", 2, 0); },
       [](const PictureParts& p) { return POINT{p.face.right - 1, p.face.bottom - 1}; }, face},
      {"check box disabled: grey box", [&](HDC dc, Look& l) { l.enabled = false; return draw_check_box(dc, check, l, "Auto", 0, 0); },
       [](const PictureParts& p) { return centre(p.face); }, face},
      {"check box aligned right: box at the right", [&](HDC dc, Look& l) { return draw_check_box(dc, check, l, "Auto", 0, 1); },
       [](const PictureParts&) { return POINT{119 - 6, 8}; }, white},
      {"option selected: dot", [&](HDC dc, Look& l) { return draw_option_button(dc, check, l, "One", true, 0); },
       [](const PictureParts& p) { return centre(p.mark); }, sys(COLOR_WINDOWTEXT)},
      {"option cleared: white", [&](HDC dc, Look& l) { return draw_option_button(dc, check, l, "One", false, 0); },
       [](const PictureParts& p) { return centre(p.face); }, white},
      {"text box: window colour field", [&](HDC dc, Look& l) { l.back = sys(COLOR_WINDOW); return draw_text_box(dc, field, l, EditLook{}, "", 0, 0, 0); },
       [](const PictureParts& p) { return centre(p.face); }, sys(COLOR_WINDOW)},
      {"text box disabled: grey field", [&](HDC dc, Look& l) { l.back = white; l.enabled = false; return draw_text_box(dc, field, l, EditLook{}, "", 0, 0, 0); },
       [](const PictureParts& p) { return centre(p.face); }, face},
      {"text box flat: 1-pixel frame", [&](HDC dc, Look& l) { l.back = white; return draw_text_box(dc, field, l, EditLook{1, 0}, "", 0, 0, 0); },
       [](const PictureParts&) { return POINT{0, 10}; }, sys(COLOR_WINDOWFRAME)},
      {"text box borderless: back colour to the edge", [&](HDC dc, Look& l) { l.back = white; return draw_text_box(dc, field, l, EditLook{0}, "", 0, 0, 0); },
       [](const PictureParts&) { return POINT{0, 0}; }, white},
      {"text box focused: caret", [&](HDC dc, Look& l) { l.back = white; l.focused = true; return draw_text_box(dc, field, l, EditLook{}, "95.1", 4, 0, 4); },
       [](const PictureParts& p) { return centre(p.caret); }, black},
      {"text box focused: selection highlighted", [&](HDC dc, Look& l) { l.back = white; l.focused = true; return draw_text_box(dc, field, l, EditLook{}, "WWWW", 0, 4, 4); },
       [](const PictureParts& p) { return POINT{p.text.left, p.text.bottom - 1}; }, sys(COLOR_HIGHLIGHT)},
      {"text box scroll bars 2: a bar", [&](HDC dc, Look& l) { l.back = white; return draw_text_box(dc, RECT{0, 0, 100, 60}, l, EditLook{1, 1, 0, true, 2}, "a", 0, 0, 0); },
       [](const PictureParts& p) { return POINT{p.bar.left + 8, p.bar.top + 30}; }, sys(COLOR_3DLIGHT)},
      {"label: back colour", [&](HDC dc, Look& l) { l.back = RGB(255, 255, 128); return draw_label(dc, check, l, "x", 0); },
       [](const PictureParts&) { return POINT{110, 8}; }, RGB(255, 255, 128)},
      {"frame: etched line under the caption", [&](HDC dc, Look& l) { return draw_frame(dc, RECT{0, 0, 120, 60}, l, "Gain"); },
       [](const PictureParts& p) { return POINT{100, p.face.top - 2}; }, sys(COLOR_BTNSHADOW)},
      {"combo: button face", [&](HDC dc, Look& l) { l.back = white; return draw_combo_box(dc, field, l, "", false); },
       [](const PictureParts& p) { return POINT{p.mark.left + 3, p.mark.top + 3}; }, face},
      {"combo: triangle", [&](HDC dc, Look& l) { l.back = white; return draw_combo_box(dc, field, l, "", false); },
       [](const PictureParts& p) { return POINT{centre(p.mark).x, centre(p.mark).y}; }, sys(COLOR_BTNTEXT)},
  };
  // A new canvas and look for each case keep one case's changes from reaching the next. 140 by 70
  // holds the largest rectangles used, 120 wide and 60 high.
  for (const Case& c : cases) {
    Canvas canvas(140, 70);
    Look l = look();
    const PictureParts p = c.draw(canvas.dc(), l);
    EXPECT_EQ(canvas.at(c.where(p)), c.expected) << c.what;
  }
}

TEST_F(ScreenTest, CaptionsPressedMoveDisabledEmbossAndAlign) {
  const RECT button{0, 0, 80, 24};
  Canvas up(80, 24), down(80, 24), off(80, 24);
  Look l = look();
  const PictureParts a = fm::forms::draw_command_button(up.dc(), button, l, "OK", false, false);
  const PictureParts b = fm::forms::draw_command_button(down.dc(), button, l, "OK", true, false);
  // The shift is measured on the returned text rectangles, so it does not depend on how the glyphs
  // are rendered: one pixel right and one down while pressed.
  EXPECT_EQ(b.text.left - a.text.left, 1);
  EXPECT_EQ(b.text.top - a.text.top, 1);
  EXPECT_TRUE(up.any_dark(a.text));
  l.enabled = false;
  const PictureParts c = fm::forms::draw_command_button(off.dc(), button, l, "OK", false, false);
  EXPECT_FALSE(off.any_dark(c.text)) << "no black text while disabled";
  // Embossed text is drawn twice, in the shadow colour and, one pixel right and down, in the
  // highlight colour. The second search therefore uses the text rectangle moved by (1, 1).
  EXPECT_TRUE(off.any(c.text, sys(COLOR_BTNSHADOW)));
  EXPECT_TRUE(off.any(RECT{c.text.left + 1, c.text.top + 1, c.text.right + 1, c.text.bottom + 1}, sys(COLOR_BTNHIGHLIGHT)));

  // Label alignment: left, right, centre within the bounds.
  const RECT bounds{0, 0, 120, 17};
  Canvas label(120, 17);
  Look lk = look();
  EXPECT_EQ(fm::forms::draw_label(label.dc(), bounds, lk, "Rate", 0).text.left, 0);
  EXPECT_EQ(fm::forms::draw_label(label.dc(), bounds, lk, "Rate", 1).text.right, 120);
  const RECT mid = fm::forms::draw_label(label.dc(), bounds, lk, "Rate", 2).text;
  // Left plus right is twice the middle, so text centred in 120 pixels gives 120. The tolerance
  // covers an odd remainder: text 25 wide placed at 47..72 gives 119.
  EXPECT_LE(std::abs((mid.left + mid.right) - 120), 1);
  // A long single line is scrolled so the caret at its end stays inside the field.
  Canvas edit(60, 21);
  lk.back = RGB(255, 255, 255);
  lk.focused = true;
  // Thirty of the widest letters cannot fit in 60 pixels, so with the caret at position 30 the
  // field has to scroll.
  const std::string text(30, 'W');
  const PictureParts t = fm::forms::draw_text_box(edit.dc(), RECT{0, 0, 60, 21}, lk, {}, text, 30, 0, 30);
  // A negative left edge means the start of the text has moved out of view; the two caret checks
  // then hold the caret between the field's edges.
  EXPECT_LT(t.text.left, 0);
  EXPECT_GT(t.caret.left, 2);
  EXPECT_LT(t.caret.right, 60);
}

// The value columns of the monitor and summary windows as the engine colours them: the pixels of the very
// window surfaces.
TEST_F(ScreenTest, AlarmAndErrorCodeColoursReachTheScreen) {
  // The layout starts Text7 and Text8 in red (&HFF&) and Text12 in yellow on dark olive, so the
  // later checks can tell a colour that changed from one that was kept.
  TestForm* monitor = show("Monitor", R"(
  Begin Forms.TextBox Text13(0)
    Left = 120
    Top = 120
    Width = 900
    Height = 315
    Text = "um"
    BackColor = &HFFFFFF&
    Locked = True
  End
  Begin Forms.TextBox Text8
    Left = 1200
    Top = 120
    Width = 900
    Height = 315
    Text = "95"
    ForeColor = &HFF&
  End
  Begin Forms.TextBox Text7
    Left = 2400
    Top = 120
    Width = 900
    Height = 315
    Text = "300"
    ForeColor = &HFF&
  End
  Begin Forms.TextBox Text12
    Left = 120
    Top = 600
    Width = 3000
    Height = 315
    Text = " "
    BackColor = &H4040&
    ForeColor = &HFFFF&
    BorderStyle = 0
  End
)");
  TestForm* summary = show("Summary", R"(
  Begin Forms.TextBox Text6
    Left = 120
    Top = 120
    Width = 900
    Height = 315
    Text = "12"
  End
)");
  // The probe point (55, 18) is near the lower right corner of a 60 by 21 box, inside the border
  // and clear of the short text at the left, so it shows the back colour.
  const HWND unit = window_of(monitor, "Text13", 0), value = window_of(summary, "Text6");
  // Colour values hold blue in the high byte and red in the low one, so 0x80FFFF is red 255, green
  // 255, blue 128.
  const COLORREF yellow = RGB(255, 255, 128);
  EXPECT_EQ(pixel(unit, 55, 18), RGB(255, 255, 255));
  EXPECT_EQ(pixel(value, 55, 18), sys(COLOR_WINDOW));
  // In alarm, then normal again: back colour 0x80FFFF, then white and the system window colour.
  fm::forms::put(monitor->control("Text13", 0), "BackColor", 0x80FFFF);
  fm::forms::put(summary->control("Text6"), "BackColor", 0x80FFFF);
  settle();
  EXPECT_EQ(pixel(unit, 55, 18), yellow);
  EXPECT_EQ(pixel(value, 55, 18), yellow);
  fm::forms::put(monitor->control("Text13", 0), "BackColor", 0xFFFFFF);
  // The high bit marks a system colour and the low part is its index, here 5 for COLOR_WINDOW. The
  // cast is needed because the literal is unsigned and too large for a signed 32-bit value.
  fm::forms::put(summary->control("Text6"), "BackColor", static_cast<std::int32_t>(0x80000005));
  settle();
  EXPECT_EQ(pixel(unit, 55, 18), RGB(255, 255, 255));
  EXPECT_EQ(pixel(value, 55, 18), sys(COLOR_WINDOW));

  // Code 2: the message line in yellow on dark olive, the values grey but the saturation red.
  fm::forms::put(monitor->control("Text12"), "Text", "2-Lost Pulse");
  fm::forms::put(monitor->control("Text12"), "Visible", true);
  fm::forms::put(monitor->control("Text7"), "ForeColor", 0xE0E0E0);
  // Text8 is already red from the layout, so this put changes nothing and the red ink must simply
  // survive the other updates.
  fm::forms::put(monitor->control("Text8"), "ForeColor", 0x0000FF);
  settle();
  const HWND line = window_of(monitor, "Text12");
  EXPECT_TRUE(IsWindowVisible(line));
  // &H4040& is red 64, green 64, blue 0. The box is 200 pixels wide, so x = 190 lies well past the
  // end of the message.
  EXPECT_EQ(pixel(line, 190, 2), RGB(64, 64, 0));
  EXPECT_TRUE(any_pixel(line, RECT{0, 0, 100, 21}, RGB(255, 255, 0)));
  EXPECT_TRUE(any_pixel(window_of(monitor, "Text7"), RECT{0, 0, 60, 21}, RGB(224, 224, 224)));
  // Finding grey alone would not prove a full repaint; this makes sure no ink of the old red is
  // left under the new text.
  EXPECT_FALSE(any_pixel(window_of(monitor, "Text7"), RECT{0, 0, 60, 21}, RGB(255, 0, 0)));
  EXPECT_TRUE(any_pixel(window_of(monitor, "Text8"), RECT{0, 0, 60, 21}, RGB(255, 0, 0)));
  // Code 0 hides it.
  fm::forms::put(monitor->control("Text12"), "Visible", false);
  // No settle() before this check: the window has to be hidden by the time the put returns.
  EXPECT_FALSE(IsWindowVisible(line));
}

TEST_F(ScreenTest, APutThatChangesNothingPaintsNothing) {
  TestForm* f = show("Values", R"(
  Begin Forms.TextBox Text8
    Left = 120
    Top = 120
    Width = 900
    Height = 315
    Text = "0"
  End
  Begin Forms.Label Label1
    Left = 1200
    Top = 120
    Width = 900
    Height = 315
    Caption = "Rate"
  End
)");
  const HWND text = window_of(f, "Text8");
  // With a null rectangle and no erase, GetUpdateRect just reports whether a repaint is due. It
  // does not validate the window, so asking does not disturb the next check.
  const auto dirty = [](HWND h) { return GetUpdateRect(h, nullptr, FALSE) != FALSE; };
  // show() has already painted the form; if something were still due here, the later checks could
  // not tell which put caused it.
  ASSERT_FALSE(dirty(text));
  fm::forms::put(f->control("Text8"), "Text", "95.1");
  // Checked before settle(), since painting clears the update region.
  EXPECT_TRUE(dirty(text));
  settle();
  EXPECT_FALSE(dirty(text));
  fm::forms::put(f->control("Text8"), "Text", "95.1");
  EXPECT_FALSE(dirty(text)) << "the same text again";
  fm::forms::put(f->control("Text8"), "ForeColor", 0xFF);
  EXPECT_TRUE(dirty(text));
  settle();
  for (const char* member : {"ForeColor", "BackColor"}) {
    // The value read is put back in the form the control itself returned, so the comparison has to
    // hold for whatever type and encoding that property uses.
    const Variant held = fm::forms::get(f->control("Text8"), member);
    fm::forms::put(f->control("Text8"), member, held);
    EXPECT_FALSE(dirty(text)) << member << " put as it is";
  }
  const HWND label = window_of(f, "Label1");
  fm::forms::put(f->control("Label1"), "Caption", "Rate");
  EXPECT_FALSE(dirty(label));
  // A real change on the same label, which shows that the clean result just before was not a label
  // that never repaints.
  fm::forms::put(f->control("Label1"), "Enabled", false);
  EXPECT_TRUE(dirty(label));
}

// ---- Mouse and keys ------------------------------------------------------------------------------------------

constexpr const char* kDialogLayout = R"(
  Begin Forms.TextBox Text1
    Left = 120
    Top = 120
    Width = 1500
    Height = 315
    Text = "abc"
  End
  Begin Forms.TextBox Text2
    Left = 120
    Top = 600
    Width = 1500
    Height = 315
    Enabled = False
  End
  Begin Forms.TextBox Text3
    Left = 120
    Top = 1080
    Width = 1500
    Height = 315
  End
  Begin Forms.CommandButton OK
    Left = 2000
    Top = 120
    Width = 1200
    Height = 375
    Caption = "OK"
    Default = True
  End
  Begin Forms.CommandButton Cancel
    Left = 2000
    Top = 600
    Width = 1200
    Height = 375
    Caption = "Cancel"
    Cancel = True
  End
  Begin Forms.CheckBox Check1
    Left = 2000
    Top = 1080
    Width = 1200
    Height = 255
    Caption = "Auto"
  End
)";

TEST_F(ScreenTest, TabEnterAndEscAtTheFormAndSpaceOnTheFocusedControl) {
  // The layout gives no tab indexes, so Tab follows the order of declaration: Text1, Text2, Text3,
  // OK, Cancel, Check1.
  TestForm* f = declare("Dialog", std::string("Form Dialog\n") + kDialogLayout + "End\n");
  record(f, "OK", {"Click"});
  record(f, "Cancel", {"Click"});
  record(f, "Check1", {"Click"});
  record(f, "Text3", {"GotFocus"});
  ASSERT_EQ(f->Show(), S_OK);
  settle();
  ASSERT_EQ(fm::forms::get(f->active_control(), "Name").to_text().value_or(""), "Text1");
  fm::input::key_press(VK_TAB);  // past the disabled Text2
  // The focus is on Text3, a text box, so Enter goes to the button marked Default and Esc to the
  // one marked Cancel. Neither takes the focus, which the check after the trace confirms.
  fm::input::key_press(VK_RETURN);
  fm::input::key_press(VK_ESCAPE);
  settle();
  EXPECT_EQ(joined(), "Text3_GotFocus, OK_Click, Cancel_Click");
  EXPECT_EQ(fm::forms::get(f->active_control(), "Name").to_text().value_or(""), "Text3");
  trace().clear();
  fm::input::key_press(VK_TAB);  // OK
  fm::input::key_press(VK_SPACE);
  fm::input::key_press(VK_TAB);  // Cancel
  // Tab leaves Cancel without pressing it, so the trace must hold no Cancel_Click.
  fm::input::key_press(VK_TAB);  // Check1
  fm::input::key_press(VK_SPACE);
  settle();
  EXPECT_EQ(joined(), "OK_Click, Check1_Click");
  // The box starts at 0, so one Space brings it to 1; a second toggle from the same key would show
  // here as well as in the trace.
  EXPECT_EQ(control<fm::forms::CheckBox>(f, "Check1")->value(), 1);
}

TEST_F(ScreenTest, AButtonClicksOnReleaseInsideAfterTheFocusMoved) {
  TestForm* f = declare("Dialog", std::string("Form Dialog\n") + kDialogLayout + "End\n");
  record(f, "OK", {"Click"});
  record(f, "Text1", {"LostFocus"});
  ASSERT_EQ(f->Show(), S_OK);
  settle();
  const HWND ok = window_of(f, "OK");
  auto* button = control<fm::forms::CommandButton>(f, "OK");
  // Press and release are sent apart so the state between them can be looked at.
  fm::input::mouse_down(ok, fm::input::Button::Left, 10, 10);
  settle();
  EXPECT_TRUE(button->pressed());
  // Read one pixel in from the corner, because a focused button has a black frame on its outermost
  // pixels.
  EXPECT_EQ(pixel(ok, 1, 1), sys(COLOR_BTNSHADOW)) << "drawn sunken";
  // OK is 1200 twips, so 80 pixels, wide; x = 200 is well outside it.
  fm::input::mouse_move(ok, 200, 10);  // the capture keeps it ours: outside now
  settle();
  EXPECT_FALSE(button->pressed());
  fm::input::mouse_up(ok, fm::input::Button::Left, 200, 10);
  settle();
  EXPECT_EQ(joined(), "Text1_LostFocus") << "released outside: no click";
  fm::input::click(ok, 10, 10);
  settle();
  // The press that was given up had already moved the focus to OK, so this click adds OK_Click and
  // no second LostFocus.
  EXPECT_EQ(joined(), "Text1_LostFocus, OK_Click");
  // A disabled form takes nothing: no click, no key.
  trace().clear();
  // OK is focused and is also the default button, so on an enabled form both the click and the
  // Enter would raise Click.
  f->set_enabled(false);
  fm::input::click(ok, 10, 10);
  fm::input::key_press(VK_RETURN);
  settle();
  EXPECT_EQ(joined(), "");
}

TEST_F(ScreenTest, TypingAndTheMouseInATextBox) {
  TestForm* f = declare("Dialog", std::string("Form Dialog\n") + kDialogLayout + "End\n");
  int changes = 0;
  f->on("Text1", "Change", [&](EventArgs&) { ++changes; });
  ASSERT_EQ(f->Show(), S_OK);
  settle();
  auto* box = control<fm::forms::TextBox>(f, "Text1");
  const HWND h = window_of(f, "Text1");
  // x = 2 is left of the first letter, so the caret goes to position 0 and the typed characters
  // land in front of "abc".
  fm::input::click(h, 2, 10);  // before the first character
  settle();
  EXPECT_EQ(box->sel_start(), 0);
  fm::input::type_text("x");
  fm::input::type_character(U'/');  // a character no key gives: once
  fm::input::type_character(U'\u00B5');
  settle();
  EXPECT_EQ(box->text(), "x/\u00B5abc");
  // One Change for each of the three characters, including the two that come as characters without
  // a key.
  EXPECT_EQ(changes, 3);
  // Shift with the editing keys selects; Shift and a click extends.
  fm::input::key_press(VK_HOME);
  fm::input::key_down(VK_SHIFT);
  // Home put the caret at 0 and is the anchor; two steps right with Shift held select positions 0
  // to 2, "x/".
  fm::input::key_press(VK_RIGHT);
  fm::input::key_press(VK_RIGHT);
  fm::input::key_up(VK_SHIFT);
  settle();
  EXPECT_EQ(box->sel_text(), "x/");
  fm::input::key_press(VK_END);
  settle();
  fm::input::mouse_down(h, fm::input::Button::Left, 2, 10);
  // The box is 100 pixels wide, so x = 300 is outside it; the drag goes on past the edge and runs
  // to the end of the text.
  fm::input::mouse_move(h, 300, 10);  // a drag to the end selects all
  fm::input::mouse_up(h, fm::input::Button::Left, 300, 10);
  settle();
  EXPECT_EQ(box->sel_text(), "x/\u00B5abc");
}

TEST_F(ScreenTest, AComboTakesTypingAndAChoiceFromItsList) {
  TestForm* f = show("Choose", R"(
  Begin Forms.ComboBox Combo1
    Left = 120
    Top = 120
    Width = 1500
    Style = 0
    List(0) = "10"
    List(1) = "12.5"
    List(2) = "15"
  End
  Begin Forms.CommandButton Cancel
    Left = 2000
    Top = 120
    Width = 1200
    Height = 375
    Caption = "Cancel"
    Cancel = True
  End
)", [](TestForm* f) {
    record(f, "Combo1", {"Change", "Click", "DropDown"});
    record(f, "Cancel", {"Click"});
  });
  auto* combo = control<fm::forms::ComboBox>(f, "Combo1");
  // Combo1 comes first on the form and has the focus without a click. Four characters give four
  // Change events, and completing the text of a list row raises no Click.
  fm::input::type_text("12.5");
  settle();
  EXPECT_EQ(joined(), "Combo1_Change, Combo1_Change, Combo1_Change, Combo1_Change");
  EXPECT_EQ(combo->text(), "12.5");
  trace().clear();
  // The button opens the list below the box; a click on the third row chooses it.
  const HWND box = window_of(f, "Combo1");
  RECT client{};
  GetClientRect(box, &client);
  // Five pixels in from the right edge is on the drop-down button, not on the edit part.
  fm::input::click(box, client.right - 5, client.bottom / 2);
  settle();
  const HWND list = combo->list_window();
  ASSERT_NE(list, nullptr);
  RECT lr{}, br{};
  GetWindowRect(list, &lr);
  GetWindowRect(box, &br);
  // Both rectangles are in screen coordinates, which lets the separate list window be compared
  // with the box.
  EXPECT_EQ(lr.top, br.bottom);
  EXPECT_EQ(lr.left, br.left);
  const int row = fm::forms::row_height(GetDC(list), control<fm::forms::ComboBox>(f, "Combo1")->look().font);
  // Skips 2 pixels at the top and two whole rows, then goes to the middle of the third: with rows
  // of 13 pixels, y = 2 + 26 + 6 = 34.
  fm::input::click(list, 10, 2 + row * 2 + row / 2);
  settle();
  EXPECT_EQ(combo->list_window(), nullptr);
  // Choosing from the list changes the text but raises Click alone, with no Change.
  EXPECT_EQ(joined(), "Combo1_DropDown, Combo1_Click");
  EXPECT_EQ(combo->text(), "15");
  // F4 opens it, Esc closes it without pressing Cancel; a click elsewhere closes it too.
  trace().clear();
  fm::input::key_press(VK_F4);
  settle();
  ASSERT_NE(combo->list_window(), nullptr);
  fm::input::key_press(VK_ESCAPE);
  settle();
  EXPECT_EQ(combo->list_window(), nullptr);
  // With the list open Esc belongs to the list, so the button marked Cancel records nothing.
  EXPECT_EQ(joined(), "Combo1_DropDown");
  fm::input::key_press(VK_F4);
  settle();
  ASSERT_NE(combo->list_window(), nullptr);
  // The coordinates are relative to the list, so this point is above and left of it. The list
  // still gets the click and closes, leaving the choice as it was.
  fm::input::click(combo->list_window(), -50, -50);
  settle();
  EXPECT_EQ(combo->list_window(), nullptr);
  EXPECT_EQ(combo->text(), "15");
}

TEST_F(ScreenTest, ScrollBarsStepPageAndDragAndOptionArrowsMoveInTheGroup) {
  int scrolls = 0;
  std::vector<int> changes;
  TestForm* f = show("Bars", R"(
  Begin Forms.HScrollBar HScroll1
    Left = 120
    Top = 120
    Width = 3000
    Height = 255
    Min = 0
    Max = 100
    SmallChange = 1
    LargeChange = 10
  End
  Begin Forms.OptionButton Option1
    Left = 120
    Top = 600
    Width = 1200
    Height = 255
    Caption = "One"
  End
  Begin Forms.OptionButton Option2
    Left = 120
    Top = 900
    Width = 1200
    Height = 255
    Caption = "Two"
  End
)", [&](TestForm* form) {
    form->on("HScroll1", "Scroll", [&](EventArgs&) { ++scrolls; });
    // The bar is looked up through the event's form, because the handler is bound before show()
    // returns and the bar pointer further down exists.
    form->on("HScroll1", "Change", [&](EventArgs& a) { changes.push_back(a.form->control_as<fm::forms::HScrollBar>("HScroll1")->value()); });
    record(form, "Option1", {"Click"});
    record(form, "Option2", {"Click"});
  });
  auto* bar = control<fm::forms::HScrollBar>(f, "HScroll1");
  const HWND h = window_of(f, "HScroll1");
  RECT c{};
  GetClientRect(h, &c);
  // The bar is 200 pixels wide: x = 196 hits the right arrow for a SmallChange, 0 to 1, and x =
  // 160 the track for a LargeChange, 1 to 11.
  fm::input::click(h, c.right - 4, 8);        // the right arrow
  fm::input::click(h, c.right - 40, 8);       // the track right of the thumb
  settle();
  EXPECT_EQ(changes, (std::vector<int>{1, 11}));
  // Worked out after settle(), when the thumb stands at 11; a rectangle taken earlier would miss
  // where it is now.
  const RECT thumb = fm::forms::scroll_thumb(c, bar->scroll_look());
  const int y = 8, x = (thumb.left + thumb.right) / 2;
  fm::input::mouse_down(h, fm::input::Button::Left, x, y);
  fm::input::mouse_move(h, x + 20, y);
  fm::input::mouse_move(h, x + 40, y);
  fm::input::mouse_up(h, fm::input::Button::Left, x + 40, y);
  settle();
  // One Scroll for each of the two moves while dragging. The arrow and track clicks before raised
  // none, and Change waits for the release.
  EXPECT_EQ(scrolls, 2);
  ASSERT_EQ(changes.size(), 3u) << "one Change for the drag";
  EXPECT_GT(changes.back(), 11);

  trace().clear();
  fm::input::click(window_of(f, "Option1"), 5, 8);
  // The arrow key moves the focus to the next option and selects it, so Option2 raises Click
  // without a mouse or Space, and Option1 is cleared.
  fm::input::key_press(VK_DOWN);
  settle();
  EXPECT_EQ(joined(), "Option1_Click, Option2_Click");
  EXPECT_FALSE(control<fm::forms::OptionButton>(f, "Option1")->value());
  EXPECT_EQ(fm::forms::get(f->active_control(), "Name").to_text().value_or(""), "Option2");
}

}  // namespace
}  // namespace formstest

namespace formstest {
namespace {

// A line is drawn on its form's own surface and a put moves or recolours it; a picture box shows its file when it
// reads as PNG (a file that does not shows none), and LoadPicture("") takes it away.
TEST_F(ScreenTest, LinesOnTheFormAndPicturesInPictureBoxes) {
  auto png = fm::gdi::Surface::create(4, 3, 32, {});
  // Surface pixels are written as 0xRRGGBB, so 0x3366CC reads back as RGB(0x33, 0x66, 0xCC);
  // control colours such as &HFF& have the bytes the other way round.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) png->put(x, y, 0x3366CC);
  std::filesystem::create_directories(fm::map_path("C:\\pics"));
  ASSERT_TRUE(png->write_png(fm::map_path("C:\\pics\\dot.png").string()));
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // form loads the file.
  std::ofstream(fm::map_path("C:\\pics\\bad.png")) << "not a picture\n";
  TestForm* f = show("Pictures",
                     "  Begin Forms.Line Line1\n    X1 = 150\n    Y1 = 300\n    X2 = 1500\n    Y2 = 300\n"
                     "    BorderColor = &HFF&\n  End\n"
                     "  Begin Forms.PictureBox Picture1\n    Left = 1500\n    Top = 600\n    Width = 900\n    Height = 600\n"
                     "    BorderStyle = 0\n    BackColor = &HFFFFFF&\n    Picture = \"C:\\pics\\dot.png\"\n  End\n"
                     "  Begin Forms.PictureBox Picture2\n    Left = 3000\n    Top = 600\n    Width = 900\n    Height = 600\n"
                     "    BorderStyle = 0\n    BackColor = &HFFFFFF&\n    Picture = \"C:\\pics\\bad.png\"\n  End\n");
  const HWND form = f->hwnd();
  // At 15 twips to the pixel the line runs from x = 10 to 100 at y = 20, so (50, 20) is on it and
  // (5, 20) is before its start.
  EXPECT_EQ(pixel(form, 50, 20), RGB(255, 0, 0)) << "the line";
  EXPECT_EQ(pixel(form, 50, 22), sys(COLOR_BTNFACE)) << "beside it";
  EXPECT_EQ(pixel(form, 5, 20), sys(COLOR_BTNFACE)) << "before its start";
  EXPECT_EQ(pixel(window_of(f, "Picture1"), 1, 1), RGB(0x33, 0x66, 0xCC));
  // The picture is 4 by 3 pixels and is not stretched to the 60 by 40 box, so (10, 10) shows the
  // back colour.
  EXPECT_EQ(pixel(window_of(f, "Picture1"), 10, 10), RGB(255, 255, 255)) << "past the picture";
  EXPECT_EQ(pixel(window_of(f, "Picture2"), 1, 1), RGB(255, 255, 255)) << "no picture of a file that is none";
  fm::forms::put(f->control("Line1"), "BorderColor", 0x00FF00);
  fm::forms::put(f->control("Line1"), "Y1", 600.0f);
  // The ends move in two puts and the line slants in between, but nothing is read until settle()
  // has painted the final position, y = 600 / 15 = 40.
  fm::forms::put(f->control("Line1"), "Y2", 600.0f);
  // The object from LoadPicture lives until the end of the statement, so the raw pointer in the
  // Variant is valid for the whole put.
  fm::forms::put(f->control("Picture1"), "Picture", fm::Variant(fm::forms::LoadPicture("").get()));
  settle();
  EXPECT_EQ(pixel(form, 50, 40), RGB(0, 255, 0));
  // Moving the line must also repaint the strip of the form it used to cover.
  EXPECT_EQ(pixel(form, 50, 20), sys(COLOR_BTNFACE)) << "where it was";
  EXPECT_EQ(pixel(window_of(f, "Picture1"), 1, 1), RGB(255, 255, 255));
  // Coordinates that were not put keep their value and read back in twips, not pixels.
  EXPECT_EQ(fm::forms::get(f->control("Line1"), "X2").to_r8().value_or(0), 1500.0);
}

}  // namespace
}  // namespace formstest
