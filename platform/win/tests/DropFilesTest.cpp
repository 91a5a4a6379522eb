// Dropped files: the nearest accepting window gets them with the point in its own coordinates, the handle names
// the files, and a window that takes none stops nothing but is passed over.
#include "platform/win/DropFiles.h"

#include "platform/win/tests/WinTestSupport.h"

namespace {

using wintest::WinTest;

class DropFiles : public WinTest {};

TEST_F(DropFiles, TheNearestAcceptingWindowGetsTheFilesAndThePoint) {
  HWND top = make("top");
  HWND child = make("child", WS_CHILD | WS_VISIBLE, top, 5);
  SetWindowPos(child, nullptr, 10, 20, 100, 50, SWP_NOZORDER);
  HDROP got = nullptr;
  HWND receiver = nullptr;
  wintest::handlers()[WM_DROPFILES] = [&](HWND h, WPARAM w, LPARAM) -> LRESULT {
    receiver = h;
    got = reinterpret_cast<HDROP>(w);
    return 0;
  };
  // Nobody accepts files yet.
  EXPECT_FALSE(fm::input::drop_files(child, {3, 4}, {"C:\\docs\\a.htm"}));
  DragAcceptFiles(top, TRUE);
  ASSERT_TRUE(fm::input::drop_files(child, {3, 4}, {"C:\\docs\\a.htm", "C:\\b.txt"}));
  pump();
  ASSERT_EQ(receiver, top);
  EXPECT_EQ(DragQueryFileA(got, 0xFFFFFFFF, nullptr, 0), 2u);
  EXPECT_EQ(DragQueryFileA(got, 0, nullptr, 0), 13u);
  char buf[64] = {};
  EXPECT_EQ(DragQueryFileA(got, 0, buf, sizeof buf), 13u);
  EXPECT_STREQ(buf, "C:\\docs\\a.htm");
  char short_buf[5] = {};
  EXPECT_EQ(DragQueryFileA(got, 1, short_buf, sizeof short_buf), 4u);
  EXPECT_STREQ(short_buf, "C:\\b");
  EXPECT_EQ(DragQueryFileA(got, 2, buf, sizeof buf), 0u);
  POINT at{};
  EXPECT_TRUE(DragQueryPoint(got, &at));
  EXPECT_EQ(at.x, 13);
  EXPECT_EQ(at.y, 24);
  EXPECT_EQ(fm::input::open_drops(), 1u);
  DragFinish(got);
  EXPECT_EQ(fm::input::open_drops(), 0u);
  EXPECT_EQ(DragQueryFileA(got, 0xFFFFFFFF, nullptr, 0), 0u);

  // Turned off again: no drop.
  DragAcceptFiles(top, FALSE);
  EXPECT_FALSE(fm::input::drop_files(child, {3, 4}, {"C:\\docs\\a.htm"}));
  EXPECT_EQ(fm::input::open_drops(), 0u);
}

}  // namespace
