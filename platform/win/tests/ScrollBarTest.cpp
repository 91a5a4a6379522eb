/*
 * Checks the scroll bar control through the messages its parent gets. Each test sends mouse input
 * to the bar through run(), which returns the scroll codes as one string, or calls the range and
 * position functions directly. The bar only reports: its position changes when code calls
 * SetScrollPos or narrows the range.
 */
#include "WinTestSupport.h"

using namespace wintest;

namespace {

class ScrollBarTest : public WinTest {
 protected:
  void SetUp() override {
    WinTest::SetUp();
    // Keeps focus changes caused by clicking out of the traces.
    traced().erase(WM_SETFOCUS);
    for (UINT m : {WM_HSCROLL, WM_VSCROLL})
      handlers()[m] = [m](HWND, WPARAM w, LPARAM l) -> LRESULT {
        // Builds entries such as "h5@50": direction, code, and a position for the two thumb codes.
        // A "?" is added if lParam is not the bar under test.
        std::string s = std::string(m == WM_HSCROLL ? "h" : "v") + std::to_string(LOWORD(w));
        if (LOWORD(w) == SB_THUMBTRACK || LOWORD(w) == SB_THUMBPOSITION) s += "@" + std::to_string(HIWORD(w));
        if (l != reinterpret_cast<LPARAM>(bar_)) s += "?";
        trace().push_back(s);
        return 0;
      };
    parent = make("p");
    // 200 long, 16 thick: arrows [0,16) and [184,200), the 16-long thumb moves over 152 pixels.
    bar_ = CreateWindow(WC_SCROLLBAR, "", WS_CHILD | SBS_HORZ, 0, 50, 200, 16, parent,
                        reinterpret_cast<HMENU>(static_cast<std::intptr_t>(0)), nullptr, nullptr);
    ShowWindow(bar_, SW_SHOW);
    SetScrollRange(bar_, SB_CTL, 0, 100, FALSE);
    trace().clear();
  }
  std::string run(const std::function<void()>& input) {
    trace().clear();
    input();
    pump();
    return joined();
  }
  HWND parent = nullptr;
  static inline HWND bar_ = nullptr;
};

TEST_F(ScrollBarTest, PartsOfTheBarGiveTheirCodes) {
  // Position 50 of 100 moves the thumb by half of 152, which is 76, and the first arrow adds 16:
  // 92.
  SetScrollPos(bar_, SB_CTL, 50, TRUE);  // the thumb at [92,108)
  const struct {
    int x;
    const char* trace;
  } cases[] = {{5, "h0, h8"}, {195, "h1, h8"}, {60, "h2, h8"}, {150, "h3, h8"}, {100, "h4@50, h8"}};
  for (const auto& c : cases) EXPECT_EQ(run([&] { fm::input::click(bar_, c.x, 8); }), c.trace) << c.x;
}

TEST_F(ScrollBarTest, DraggingTheThumbTracksThenGivesOnePosition) {
  EXPECT_EQ(run([] {
              fm::input::mouse_down(bar_, fm::input::Button::Left, 20, 8);  // 4 into the thumb at [16,32)
              // The grab offset of 4 is kept, so the thumb would start at 92, and (92 - 16) / 152
              // of the range is 50.
              fm::input::mouse_move(bar_, 96, 8);
              fm::input::mouse_move(bar_, 400, 8);  // past the end: the last position
              fm::input::mouse_up(bar_, fm::input::Button::Left, 400, 8);
            }),
            "h5@50, h5@100, h4@100, h8");
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(GetScrollPos(bar_, SB_CTL), 0);  // the parent moves the thumb, not the bar
}

TEST_F(ScrollBarTest, DisabledArrowsDoNothing) {
  EnableScrollBar(bar_, SB_CTL, ESB_DISABLE_RTDN);
  EXPECT_EQ(run([] { fm::input::click(bar_, 195, 8); }), "");
  EXPECT_EQ(run([] { fm::input::click(bar_, 5, 8); }), "h0, h8");
  EnableScrollBar(bar_, SB_CTL, ESB_DISABLE_BOTH);
  // With both arrows disabled the shaft is dead too.
  EXPECT_EQ(run([] { fm::input::click(bar_, 100, 8); }), "");
  EnableScrollBar(bar_, SB_CTL, ESB_ENABLE_BOTH);
  EXPECT_EQ(run([] { fm::input::click(bar_, 195, 8); }), "h1, h8");
}

TEST_F(ScrollBarTest, RangeAndPosition) {
  EXPECT_EQ(SetScrollPos(bar_, SB_CTL, 500, FALSE), 0);
  EXPECT_EQ(GetScrollPos(bar_, SB_CTL), 100);  // clamped
  // A maximum below the minimum is refused.
  EXPECT_FALSE(SetScrollRange(bar_, SB_CTL, 10, 5, FALSE));
  ASSERT_TRUE(SetScrollRange(bar_, SB_CTL, 0, 40, FALSE));
  // Narrowing the range pulls the position from 100 down to the new maximum.
  EXPECT_EQ(GetScrollPos(bar_, SB_CTL), 40);
  int lo = -1, hi = -1;
  ASSERT_TRUE(GetScrollRange(bar_, SB_CTL, &lo, &hi));
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 40);
  const auto lay = fm::win::scroll_bar_layout(bar_);
  // At the maximum the thumb has moved its full 152 pixels from 16 and touches the second arrow at
  // 184.
  EXPECT_EQ(lay.thumb_start, 168);
  EXPECT_EQ(lay.thumb_end, 184);
  ShowScrollBar(bar_, SB_CTL, FALSE);
  EXPECT_FALSE(IsWindowVisible(bar_));
}

TEST_F(ScrollBarTest, AVerticalBarTellsWithVScroll) {
  HWND v = CreateWindow(WC_SCROLLBAR, "", WS_CHILD | WS_VISIBLE | SBS_VERT, 0, 0, 16, 100, parent, nullptr, nullptr,
                        nullptr);
  // The handler compares lParam with bar_, so without this the entries would end in "?".
  bar_ = v;
  // The bar is 100 long, so y 95 falls in the last 16 pixels, the lower arrow.
  EXPECT_EQ(run([&] { fm::input::click(v, 8, 95); }), "v1, v8");
}

}  // namespace
