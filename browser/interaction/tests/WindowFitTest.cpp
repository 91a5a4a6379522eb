/*
 * Gives recordings different saved plot sizes, fits the window to them and reads the resulting
 * client and frame rectangles. Each one is first shown in a 500 by 300 window, so a size after the
 * fit comes from the header or the screen. The fixture holds the browser, and a test may change
 * its parameters or state between Show and the fit.
 */
#include "browser/interaction/WindowFit.h"
#include "browser/testing/MachineFiles.h"
#include "browser/testing/ShownFile.h"
#include "platform/win/Window.h"

#include <gtest/gtest.h>

namespace kestraex {
namespace {

using kestra::testing::KestraFixture;
using testing::ShownFile;

KestraFixture Saved(int width, int height) {
  KestraFixture f(29, 2);
  f.withScans(5000);
  f.header().PlotWidth = static_cast<std::uint16_t>(width);
  f.header().PlotHeight = static_cast<std::uint16_t>(height);
  return f;
}

class WindowFitTest : public ::testing::Test {
 protected:
  void Show(const KestraFixture& f) {
    shown = std::make_unique<ShownFile>(f, 500, 300);
    ASSERT_TRUE(shown->started);
  }
  Browser& b() { return shown->b; }
  RECT Client() {
    RECT r{};
    GetClientRect(b().MainWindow, &r);
    return r;
  }
  RECT Frame() {
    RECT r{};
    GetWindowRect(b().MainWindow, &r);
    return r;
  }
  std::unique_ptr<ShownFile> shown;
};

TEST_F(WindowFitTest, TheSavedPlotSizeBecomesThePlots) {
  Show(Saved(640, 400));
  FitWindowToPlot(b());
  // The client area is wider than the plot by the margins beside it: 640 + 88 = 728.
  EXPECT_EQ(Client().right, 728);
  EXPECT_EQ(b().View.PlotWidth, 640);
  EXPECT_EQ(b().View.PlotHeight, 400);
  EXPECT_FALSE(IsZoomed(b().MainWindow));
}

TEST_F(WindowFitTest, TooLargeBothWaysMaximisesTooWideOnlyIsCut) {
  Show(Saved(2000, 2000));
  FitWindowToPlot(b());
  EXPECT_TRUE(IsZoomed(b().MainWindow));
  Show(Saved(2000, 300));
  FitWindowToPlot(b());
  EXPECT_FALSE(IsZoomed(b().MainWindow));
  // A width of 2000 is cut to the full-screen width, while the height of 300 fits and is kept.
  EXPECT_EQ(Frame().right - Frame().left, GetSystemMetrics(SM_CXFULLSCREEN));
  EXPECT_EQ(b().View.PlotHeight, 300);
}

TEST_F(WindowFitTest, TheFirstFitMovesToTheSavedOrigin) {
  Show(Saved(640, 400));
  b().Params.Image[param::WindowOrigin] = 100;
  // The origin's y lies two bytes after its x; 100 and 50 each fit in the single byte written.
  b().Params.Image[param::WindowOrigin + 2] = 50;
  b().Input.Fitted = false;  // as at start-up, before the first fit
  FitWindowToPlot(b());
  EXPECT_EQ(Frame().left, 100);
  EXPECT_EQ(Frame().top, 50);
  // SWP_NOSIZE makes the zero width and height count for nothing. The second fit may resize the
  // window but must leave it at 20, 30.
  SetWindowPos(b().MainWindow, nullptr, 20, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  FitWindowToPlot(b());
  EXPECT_EQ(Frame().left, 20);
  EXPECT_EQ(Frame().top, 30);
}

TEST_F(WindowFitTest, AnOlderHeaderKeepsItsWindow) {
  Show(Saved(640, 400));
  // Clearing the flag stands in for an older header; the 640 by 400 it holds must then have no
  // effect.
  b().File.CurrentHeader = false;
  const RECT before = Client();
  FitWindowToPlot(b());
  EXPECT_EQ(Client().right, before.right);
  EXPECT_EQ(Client().bottom, before.bottom);
}

}  // namespace
}  // namespace kestraex
