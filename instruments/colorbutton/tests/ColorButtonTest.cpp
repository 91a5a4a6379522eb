// The page colour button on a real (headless) window: a press opens the colour dialog once, where the button is;
// OK repaints the swatch and marks the page; data exchange with system colours; the caption's look.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "instruments/colorbutton/ColorButton.h"
#include "platform/forms/CommonDialogs.h"
#include "platform/gdi/Display.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/Text.h"
#include "platform/ole/PropertyFrame.h"
#include "platform/win/Input.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Messages.h"
#include "platform/win/Window.h"

namespace fmvi {
namespace {

// Drives a CColorButton on a live owner-drawn button with simulated clicks, and judges it by the
// pixels painted, the common-dialog log and the page's dirty state. Tests on the fixture call
// open() first, since it creates the window, the button and the page that the rest relies on. A
// dialog's answer is queued before the press that opens it, because press() comes back after the
// dialog is over. The log counts compared here are totals, so they hold if the log is empty when a
// test starts.
constexpr int kForeColorButton = 207;

// Empties the thread's queue without waiting: PeekMessage returns FALSE when nothing is left,
// where GetMessage would block the test.
void pump() {
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
}

// A page window at (x, y) on the screen holding button 207, 160 x 24, at (10, 10) inside it.
class ColorButtonPage : public ::testing::Test {
 protected:
  // A true-colour display, so any colour shows as itself.
  void SetUp() override { fm::gdi::set_display_colours(0); }
  void open(int x = 100, int y = 100, const char* caption = "Foreground Color...") {
    m_window = CreateWindowEx(0, "Static", "Colors", WS_POPUP | WS_VISIBLE, x, y, 300, 100, nullptr, nullptr,
                              nullptr, nullptr);
    ASSERT_NE(m_window, nullptr);
    // For a child window the menu argument carries the control id, so the button becomes 207, the
    // id that the page's changed() is asked about later.
    m_button = CreateWindowEx(0, "Button", caption, WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, 10, 10, 160, 24, m_window,
                              reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(kForeColorButton)), nullptr,
                              nullptr);
    ASSERT_NE(m_button, nullptr);
    m_page = fm::make_object<fm::ole::PropertyPage>("Colors", std::vector<fm::ole::PageControl>{});
    ASSERT_TRUE(m_color.Attach(m_button, m_page.get()));
    pump();
  }
  void TearDown() override {
    // Detached while the window handle is still valid; DestroyWindow then takes the child button
    // down with its parent.
    m_color.Detach();
    if (m_window) DestroyWindow(m_window);
  }
  // The middle of the swatch: the square at the button's right, inside its 2-pixel inset and sunken edge.
  COLORREF swatch_pixel() const {
    HDC dc = GetDC(m_button);
    // Client coordinates of the button: 160 - 12 = 148 across and 12 down is the middle of the
    // 24-pixel square that ends at the right edge.
    const COLORREF c = GetPixel(dc, 160 - 12, 12);
    ReleaseDC(m_button, dc);
    return c;
  }
  void press() {
    // The point (20, 12) is in the caption part, left of column 136 where the swatch square
    // starts, so a press there has to open the dialog too.
    fm::input::click(m_button, 20, 12);
    pump();
  }
  std::size_t dialogs() const { return fm::forms::common_dialog_log().size(); }

  HWND m_window = nullptr;
  HWND m_button = nullptr;
  fm::ComPtr<fm::ole::PropertyPage> m_page;
  CColorButton m_color;
};

TEST_F(ColorButtonPage, APressOpensTheDialogOnceAndOkShowsAndMarksTheColour) {
  open();
  EXPECT_EQ(swatch_pixel(), RGB(0, 0, 0)) << "the colour starts black";
  // The answer's text gives the colour as hex red, green, blue: 00FF00 is the RGB(0, 255, 0)
  // expected below.
  fm::dialog_answer_next(fm::DialogAnswer{IDOK, "#00FF00"});
  press();
  ASSERT_EQ(dialogs(), 1u) << "one dialog for the press and its release";
  const fm::forms::CommonDialogRecord r = fm::forms::common_dialog_log().back();
  EXPECT_EQ(r.kind, "ChooseColor");
  // Masked to two flags, so further flags may be set without failing the test. CC_RGBINIT makes
  // the dialog start from the colour passed in; CC_FULLOPEN shows its custom-colour part from the
  // start.
  EXPECT_EQ(r.flags & (CC_RGBINIT | CC_FULLOPEN), CC_RGBINIT | CC_FULLOPEN);
  EXPECT_EQ(m_color.GetColor(), RGB(0, 255, 0));
  EXPECT_EQ(swatch_pixel(), RGB(0, 255, 0));
  EXPECT_EQ(m_page->IsPageDirty(), S_OK);
  EXPECT_TRUE(m_page->changed(kForeColorButton));

  // Repaints and focus changes draw without opening anything; the next press opens once more with the colour.
  InvalidateRect(m_button, nullptr, FALSE);
  // UpdateWindow paints at once instead of waiting for the queue, and moving the focus away and
  // back gives the button both focus changes.
  UpdateWindow(m_button);
  SetFocus(m_window);
  SetFocus(m_button);
  pump();
  EXPECT_EQ(dialogs(), 1u);
  fm::dialog_answer_next(IDCANCEL);
  press();
  ASSERT_EQ(dialogs(), 2u);
  EXPECT_EQ(fm::forms::common_dialog_log().back().color, RGB(0, 255, 0)) << "opened with the present colour";
  EXPECT_EQ(m_color.GetColor(), RGB(0, 255, 0)) << "Cancel keeps it";
}

TEST_F(ColorButtonPage, CancelLeavesThePageClean) {
  open();
  fm::dialog_answer_next(IDCANCEL);
  press();
  EXPECT_EQ(dialogs(), 1u);
  // S_FALSE is a success code as well, so the exact value is compared; SUCCEEDED could not tell
  // clean from dirty.
  EXPECT_EQ(m_page->IsPageDirty(), S_FALSE);
  EXPECT_EQ(swatch_pixel(), RGB(0, 0, 0));
}

TEST(ColorButtonPlacement, TheDialogOpensBelowTheButtonAndStaysOnTheScreen) {
  // The full-open dialog is 454 x 326; the screen 1024 x 768.
  struct Case {
    const char* name;
    int x, y;                // the page's place; the button is 10, 10 inside it
    bool from_right, above;  // where the dialog ends up
  } cases[] = {
      {"room below and right", 100, 100, false, false},
      {"near the right edge", 800, 100, true, false},
      {"near the bottom", 100, 600, false, true},
      {"in the corner", 800, 600, true, true},
  };
  // Traced for the corner case: the page at (800, 600) puts the button at 810..970 by 610..634. To
  // the right 810 + 454 = 1264 passes 1024, so the right edges line up and left is 970 - 454 =
  // 516. Below, 634 + 326 = 960 passes 768, so the dialog goes above, with top at 610 - 326 = 284.
  for (const Case& c : cases) {
    HWND window = CreateWindowEx(0, "Static", "Colors", WS_POPUP | WS_VISIBLE, c.x, c.y, 300, 100, nullptr, nullptr,
                                 nullptr, nullptr);
    HWND button = CreateWindowEx(0, "Button", "Background Color...", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, 10, 10, 160,
                                 24, window, reinterpret_cast<HMENU>(std::uintptr_t{206}), nullptr, nullptr);
    CColorButton color;
    ASSERT_TRUE(color.Attach(button));
    fm::dialog_answer_next(IDCANCEL);
    fm::input::click(button, 5, 5);
    pump();
    RECT b{};
    GetWindowRect(button, &b);
    // The log grows over the cases, so its last entry belongs to this one. The placement is in
    // screen coordinates, like the rectangle from GetWindowRect.
    const RECT placed = fm::forms::common_dialog_log().back().placement;
    EXPECT_EQ(placed.right - placed.left, 454) << c.name;
    EXPECT_EQ(placed.left, c.from_right ? b.right - 454 : b.left) << c.name;
    EXPECT_EQ(placed.top, c.above ? b.top - 326 : b.bottom) << c.name;
    color.Detach();
    DestroyWindow(window);
  }
}

TEST_F(ColorButtonPage, LoadingTranslatesSystemColoursAndSavingGivesTheRgbBack) {
  open();
  struct Case {
    OLE_COLOR loaded;
    COLORREF shown;
  } cases[] = {
      {0x8000000F, GetSysColor(COLOR_BTNFACE)},
      {0x80000005, GetSysColor(COLOR_WINDOW)},
      {0x00123456, 0x00123456},
  };
  for (const Case& c : cases) {
    // A copy, since the save below writes back through the same reference.
    OLE_COLOR value = c.loaded;
    // False loads the value into the button, true saves the button's colour into the value. A high
    // byte of 0x80 marks a system colour index: 0x8000000F is index 15, COLOR_BTNFACE. After the
    // round trip the index has become a plain RGB.
    DDX_ColorButton(false, m_color, value);
    pump();
    EXPECT_EQ(swatch_pixel(), c.shown) << std::hex << c.loaded;
    DDX_ColorButton(true, m_color, value);
    EXPECT_EQ(value, c.shown) << std::hex << c.loaded;
  }
  EXPECT_EQ(m_page->IsPageDirty(), S_FALSE) << "loading is no change";
}

TEST_F(ColorButtonPage, TheCaptionIsCentredLeftOfTheSwatchAndGreyWhenDisabled) {
  open(100, 100, "A caption of more than thirty-one characters");
  for (bool enabled : {true, false}) {
    EnableWindow(m_button, enabled);
    // Recording brackets a single forced repaint, so the count of one below also shows that the
    // caption is drawn once per paint.
    fm::gdi::start_text_recording();
    InvalidateRect(m_button, nullptr, FALSE);
    UpdateWindow(m_button);
    fm::gdi::stop_text_recording();
    ASSERT_EQ(fm::gdi::recorded_text().size(), 1u);
    const fm::gdi::TextRecord& t = fm::gdi::recorded_text()[0];
    // The drawn text stops after 31 characters, here in the middle of "thirty-one".
    EXPECT_EQ(t.text, "A caption of more than thirty-o");
    EXPECT_EQ(t.colour, GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    HDC dc = GetDC(m_button);
    SIZE size{};
    GetTextExtentPoint32A(dc, t.text.c_str(), static_cast<int>(t.text.size()), &size);
    ReleaseDC(m_button, dc);
    // The centre is (160 - 24) / 2 = 68; the tolerance of one pixel absorbs whole-pixel rounding
    // of the text's start.
    EXPECT_NEAR(t.x + size.cx / 2.0, (160 - 24) / 2.0, 1.0) << "centred in the part left of the swatch";
  }
}

}  // namespace
}  // namespace fmvi
