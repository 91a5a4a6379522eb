// The grid on a form, wired: its ControlOut wired back to its ControlIn runs it once, and the flags the nested
// put set are cleared at the end of that run.
#include <gtest/gtest.h>

#include "uicontrols/tests/FormScene.h"

namespace {

struct WiredGrid : fmui::testing::FormScene {
  void SetUp() override {
    FormScene::SetUp();
    ASSERT_EQ(fm::testing::register_deliverables({"OutsideCtls", "FlGrid"}), S_OK);
  }
};

TEST_F(WiredGrid, AWireFromControlOutBackToControlInRunsItOnce) {
  start(fmui::testing::control("FlGrid.Grid", "Grid1") +
        fmui::testing::wire("Wire1", "Form3.Grid1.ControlOut:", "Form3.Grid1.ControlIn"));
  const fm::ComPtr<IDispatch> grid = form->control("Grid1");
  fm::forms::put(grid, "InputText", fm::Variant("a"));
  EXPECT_EQ(trace(), "Grid1.ValidateGroup(0)");  // its ControlIn is wired
  fm::forms::put(grid, "ControlIn", fm::Variant(false));
  EXPECT_EQ(trace(),
            "Grid1.RunBlock, Grid1.ErrorOut(0,\"No Errors\"), Grid1.DataReady, Grid1.ValidateGroup(3), "
            "Grid1.ControlOut, Wire1.Action(Empty), Wire1.Done");
  EXPECT_EQ(fm::forms::get(grid, "GridText").vt, VT_ARRAY | VT_BSTR);
  // The nested ControlIn left nothing pending: the next input waits for a ControlIn again.
  fm::forms::put(grid, "InputText", fm::Variant("b"));
  EXPECT_EQ(trace(), "Grid1.ValidateGroup(0)");
}

}  // namespace
