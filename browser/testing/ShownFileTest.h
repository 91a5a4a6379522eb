// The test base of the browser's screen tests: a file of the test's making shown in a 1000 x 480 client (or
// another size), the view built and the queue run dry, with the questions most of these tests ask.
#pragma once

#include "browser/commands/PlaybackCommand.h"
#include "browser/draw/CursorLines.h"
#include "browser/testing/RunningBrowser.h"
#include "browser/testing/ShownFile.h"
#include "browser/view/Layout.h"
#include "browser/view/ViewUpdates.h"
#include "platform/win/Menu.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

namespace kestraex::testing {

class ShownFileTest : public ::testing::Test {
 protected:
  void Show(const kestra::testing::KestraFixture& f, int width = 1000, int height = 480) {
    shown = std::make_unique<ShownFile>(f, width, height);
    ASSERT_TRUE(shown->started);
    shown->run.Loop();
  }
  Browser& b() { return shown->b; }
  HWND Main() { return b().MainWindow; }
  void Command(int id) { PlaybackCommand(b(), b().MainWindow, id); }
  // The scan under the cursor column (CursorWord follows the column first).
  std::int64_t CursorScan() {
    CursorWordFromColumn(b());
    return b().View.CursorWord / b().File.ChannelCount;
  }
  void CursorTo(std::int64_t scan) {
    b().View.CursorWord = scan * b().File.ChannelCount;
    RefillAtCursor(b());
  }
  // The message boxes shown since the last call, one a line.
  std::string Messages() { return MessagesSince(seen); }
  bool Ticked(int id) { return (GetMenuState(b().Win.Menu, id, MF_BYCOMMAND) & MF_CHECKED) != 0; }
  // The visible plot without the cursor lines.
  std::string Plot() {
    HideCursors(b(), 7);
    const int left = b().Start.LabelMargin;
    std::string p = shown->Picture(left, left + VisibleWidth(b()) - 1, 0, b().View.PlotHeight - 1);
    ShowCursors(b(), 7);
    return p;
  }
  // The pixels where two pictures differ, as "x,y" and both values.
  static std::string Diff(const std::string& a, const std::string& c) {
    std::string out;
    int x = 0, y = 0;
    for (std::size_t i = 0; i < a.size() && i < c.size(); ++i) {
      if (a[i] == '\n') {
        ++y;
        x = 0;
        continue;
      }
      if (a[i] != c[i]) out += std::to_string(x) + "," + std::to_string(y) + a[i] + c[i] + " ";
      ++x;
    }
    return out.substr(0, 300);
  }

  std::size_t seen = 0;
  std::unique_ptr<ShownFile> shown;
};

}  // namespace kestraex::testing
