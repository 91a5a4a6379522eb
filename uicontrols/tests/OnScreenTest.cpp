// FmUICtls controls on a shown form: each one's constituent has a window inside the control's, so it shows in
// the form's pixels, and a press at a point of the form reaches the constituent under it (focus first).
#include <gtest/gtest.h>

#include <string>

#include "platform/display/Presenter.h"
#include "platform/forms/Intrinsics.h"
#include "platform/gdi/Display.h"
#include "platform/win/Input.h"
#include "platform/win/User.h"
#include "uicontrols/tests/FormScene.h"

namespace {

using fmui::testing::control;

struct OnScreen : fmui::testing::FormScene {
  void SetUp() override {
    FormScene::SetUp();
    fm::gdi::set_display_colours(0);
  }
  // Every control 15 twips a pixel: Go at (10, 10) 80 x 30, Check at (10, 60) 120 x 20, Entry at (10, 100) 100 x 21.
  void show() {
    start(control("FmUICtls.CommandButton", "Go", place(10, 10, 80, 30)) +
          control("FmUICtls.CheckBox", "Check", place(10, 60, 120, 20)) +
          control("FmUICtls.TextBox", "Entry", place(10, 100, 100, 21)) +
          control("FmUICtls.Label", "Note", place(150, 10, 100, 20)));
    fm::forms::put(form->control("Go"), "Caption", "Go");
    fm::forms::put(form->control("Check"), "Caption", "Alarm");
    fm::forms::put(form->control("Check"), "Value", static_cast<std::int16_t>(1));
    fm::forms::put(form->control("Entry"), "Text", "12.5");
    fm::forms::put(form->control("Note"), "Caption", "Hidden");
    fm::forms::put(form->control("Note"), "Visible", false);
    ASSERT_EQ(form->Show(), S_OK);
    fm::pump_pending();
    trace();
  }
  static std::string place(int x, int y, int w, int h) {
    return "    Left = " + std::to_string(x * 15) + "\n    Top = " + std::to_string(y * 15) + "\n    Width = " +
           std::to_string(w * 15) + "\n    Height = " + std::to_string(h * 15) + "\n";
  }
  void snap() { m_pixels = fm::display::composed_pixels(form->hwnd(), &m_width, &m_height); }
  COLORREF at(int x, int y) const {
    const std::uint32_t p = m_pixels.at(std::size_t(y) * std::size_t(m_width) + std::size_t(x));
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
  }
  // Pixels of the form's rectangle that are nearly black (text ink, a check mark, a button's outer edge).
  int dark(const RECT& r) const {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) {
        const COLORREF c = at(x, y);
        n += GetRValue(c) < 80 && GetGValue(c) < 80 && GetBValue(c) < 80;
      }
    return n;
  }
  int count(const RECT& r, COLORREF colour) const {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) n += at(x, y) == colour;
    return n;
  }
  // A press and release at a point of the form, where the screen would send it.
  void click_form(int x, int y) {
    HWND target = fm::display::window_at(form->hwnd(), &x, &y);
    fm::input::click(target, x, y);
    fm::pump_pending();
  }
  std::vector<std::uint32_t> m_pixels;
  int m_width = 0, m_height = 0;
};

TEST_F(OnScreen, TheConstituentsShowInTheFormsPixels) {
  show();
  snap();
  const COLORREF face = GetSysColor(COLOR_BTNFACE), window = GetSysColor(COLOR_WINDOW);
  // The button has the focus: the black frame round it, the raised edge's highlight inside, the caption's ink
  // on the face.
  EXPECT_EQ(dark(RECT{10, 10, 90, 11}) + dark(RECT{89, 10, 90, 40}), 80 + 30);
  EXPECT_EQ(at(12, 12), GetSysColor(COLOR_BTNHIGHLIGHT));
  EXPECT_EQ(at(50, 13), face);
  EXPECT_GT(dark(RECT{30, 15, 70, 35}), 5);
  // The check box: its white box with the mark, the caption beside it.
  EXPECT_GT(count(RECT{10, 60, 30, 80}, window), 20);
  EXPECT_GT(dark(RECT{12, 63, 24, 76}), 5);
  EXPECT_GT(dark(RECT{30, 60, 130, 80}), 5);
  // The text box: the white field with "12.5".
  EXPECT_GT(count(RECT{12, 102, 108, 119}, window), 1000);
  EXPECT_GT(dark(RECT{12, 102, 60, 119}), 5);
  // The hidden label shows nothing: the form's own back colour there.
  EXPECT_EQ(count(RECT{150, 10, 250, 30}, face), 2000);
  EXPECT_EQ(dark(RECT{150, 10, 250, 30}), 0);
  fm::forms::put(form->control("Note"), "Visible", true);
  fm::pump_pending();
  snap();
  EXPECT_GT(dark(RECT{150, 10, 250, 30}), 5) << "shown again";
}

TEST_F(OnScreen, APressReachesTheConstituentUnderItWhichTakesTheFocusFirst) {
  show();
  // The check box's caption: the constituent's point, in twips, in its mouse events.
  click_form(40, 70);
  EXPECT_EQ(trace(), "Check.MouseDown(1,0,450,150), Check.MouseUp(1,0,450,150), Check.RunBlock, "
                     "Check.ErrorOut(0,\"No Errors\"), Check.DataReady, Check.ControlOut, Check.Click");
  EXPECT_EQ(fm::forms::get(form->control("Check"), "Value").to_text().value_or("?"), "0");
  EXPECT_EQ(fm::forms::get(form->active_control(), "Name").to_text().value_or("?"), "Check");
  EXPECT_TRUE(inner<fm::forms::CheckBox>("Check", "Check1")->has_focus());
  click_form(50, 25);
  EXPECT_EQ(trace(), "Go.MouseDown(1,0,600,225), Go.MouseUp(1,0,600,225), Go.Click, Go.RunBlock, "
                     "Go.ErrorOut(0,\"No Errors\"), Go.DataReady, Go.ControlOut");
  // A press in the text box puts the focus and the caret there: the typed character goes into its text.
  click_form(100, 110);
  trace();
  fm::input::type_text("7");
  fm::pump_pending();
  EXPECT_EQ(fm::forms::get(form->control("Entry"), "Text").to_text().value_or("?"), "12.57");
  EXPECT_NE(trace().find("Entry.Change"), std::string::npos);
  // The hidden label's place goes to the form, not to the label.
  int x = 200, y = 20;
  EXPECT_EQ(fm::display::window_at(form->hwnd(), &x, &y), form->hwnd());
  // A disabled control takes no press.
  fm::forms::put(form->control("Go"), "Enabled", false);
  trace();
  click_form(50, 25);
  EXPECT_EQ(trace(), "");
}

}  // namespace
