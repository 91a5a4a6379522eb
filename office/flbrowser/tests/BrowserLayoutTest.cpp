// The browser window's layout for the four combinations of toolbar and status line, a narrow window, and the
// progress in percent at its edges.
#include "office/flbrowser/BrowserLayout.h"

#include <gtest/gtest.h>

namespace {

using fmbrowser::Placement;

TEST(BrowserLayout, TheViewMakesRoomForTheToolbarAndTheStatusLine) {
  struct Case {
    bool toolbar, status;
    Placement view;
    bool edge;
  } cases[] = {{false, false, {0, 0, 301, 153}, false},
               {true, false, {0, 27, 301, 126}, true},
               {false, true, {0, 0, 301, 140}, true},
               {true, true, {0, 27, 301, 113}, true}};
  for (const Case& c : cases) {
    const auto l = fmbrowser::layout_browser(301, 153, c.toolbar, c.status);
    EXPECT_EQ(l.view, c.view) << c.toolbar << c.status;
    EXPECT_EQ(l.view_edge, c.edge);
    EXPECT_EQ(l.toolbar_shown, c.toolbar);
    EXPECT_EQ(l.status_shown, c.status);
    if (c.status) {
      EXPECT_EQ(l.status, (Placement{2, 140, 299, 13}));
    }
    if (c.toolbar) {
      EXPECT_EQ(l.go.x, 277);
      EXPECT_EQ(l.address.x, 146);
      EXPECT_EQ(l.address.x + l.address.width, 275);
    }
  }
  // Narrower than 301: Go and the address box stay where the template put them.
  const auto narrow = fmbrowser::layout_browser(280, 153, true, false);
  EXPECT_EQ(narrow.go.x, fmbrowser::kTemplateGoX);
  EXPECT_EQ(narrow.address, (Placement{fmbrowser::kTemplateAddressX, 0, fmbrowser::kTemplateAddressWidth, 26}));
}

TEST(BrowserLayout, ProgressInPercent) {
  struct Case {
    LONG progress, maximum, percent;
  } cases[] = {{50, 200, 25}, {1, 3, 33}, {5, 0, 0}, {5, -1, 0}, {2147483647, 1, 2147483647},
               {-1, 3, -33}, {-2147483647 - 1, 1, -2147483647 - 1}};
  for (const Case& c : cases)
    EXPECT_EQ(fmbrowser::progress_percent(c.progress, c.maximum), c.percent) << c.progress << "/" << c.maximum;
}

}  // namespace
