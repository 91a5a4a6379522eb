// The grid's component protocol: when it runs, what a run fires, the wired and invalid inputs, cancelling,
// FlowmeshInfo, the design-mode refusals and help.
#include <gtest/gtest.h>

#include "grid/tests/GridFixture.h"
#include "platform/registry/Registry.h"

namespace {

using fm::Variant;
using flgrid::testing::HostedGrid;
using flgrid::testing::kControlIn;
using flgrid::testing::kInputText;
using flgrid::testing::kRows;
using flgrid::testing::kRun;
using flgrid::testing::kStartRow;

TEST(GridProtocol, AnUnwiredGridRunsOnAnyControlIn) {
  HostedGrid g;
  // The value put is false on purpose: without wiring, the put itself starts the run, whatever it
  // carries.
  ASSERT_EQ(g.put("ControlIn", Variant(false)), S_OK);
  EXPECT_EQ(g.events(), kRun);
  EXPECT_EQ(g.get("StatusCode").lVal, 0);
  // Two rows of two empty cells: each row is "," and "|" joins them.
  EXPECT_EQ(g.cells(), ",|,");  // no input asked for a fill
}

TEST(GridProtocol, AWiredControlInWaitsAndThenFillsOnce) {
  HostedGrid g;
  // FlowmeshInfo 5 marks ControlIn as wired. From then on an input put is taken in and validated,
  // but the run waits for ControlIn.
  g.put_indexed("FlowmeshInfo", Variant(5), Variant(true));
  g.put("InputText", Variant("a"));
  EXPECT_EQ(g.events(), "ValidateGroup(&0)");
  // The input is held, not lost: the cell stays empty until the run below, which writes "a" at the
  // default start position, row 1 and column 1.
  EXPECT_EQ(g.cell(1, 1), "");
  g.put("ControlIn", Variant(true));
  EXPECT_EQ(g.events(), kRun);
  EXPECT_EQ(g.cell(1, 1), "a");
}

// While an input is marked invalid, ControlIn starts nothing. Making the input valid then starts
// the run without a further ControlIn, and the loop tries both ways: a new value, or PropertyValid
// set to true.
TEST(GridProtocol, AnInvalidInputHoldsTheRunBack) {
  for (bool by_put : {true, false}) {
    HostedGrid g;
    ASSERT_EQ(g.put("InvalidProperty", Variant(kInputText)), S_OK);
    EXPECT_EQ(g.events(), "");
    EXPECT_EQ(g.get_indexed("PropertyValid", Variant(kInputText)).boolVal, VARIANT_FALSE);
    g.put("ControlIn", Variant(true));
    EXPECT_EQ(g.events(), "");
    if (by_put) g.put("InputText", Variant("b"));
    else g.put_indexed("PropertyValid", Variant(kInputText), Variant(true));
    EXPECT_EQ(g.events(), kRun) << by_put;
  }
}

TEST(GridProtocol, PropertyValidOfTheWholeBlockAndOfNoInput) {
  HostedGrid g;
  // Index 0 stands for the whole block: true starts a run, false fires InvalidateGroup instead.
  g.put_indexed("PropertyValid", Variant(0), Variant(true));
  EXPECT_EQ(g.events(), kRun);
  g.put_indexed("PropertyValid", Variant(0), Variant(false));
  EXPECT_EQ(g.events(), "InvalidateGroup(&0)");
  HostedGrid h;
  EXPECT_EQ(h.get_indexed("FlowmeshInfo", Variant(6)).boolVal, VARIANT_FALSE);
  // Rows is not one of the run's inputs, so no event follows. The put still counts as wiring:
  // FlowmeshInfo 6 turns true, while 5, which stands for ControlIn, stays false.
  h.put_indexed("PropertyValid", Variant(kRows), Variant(false));
  EXPECT_EQ(h.events(), "");
  EXPECT_EQ(h.get_indexed("FlowmeshInfo", Variant(6)).boolVal, VARIANT_TRUE);
  EXPECT_EQ(h.get_indexed("FlowmeshInfo", Variant(5)).boolVal, VARIANT_FALSE);
  EXPECT_EQ(h.get_indexed("PropertyValid", Variant(kRows)).boolVal, VARIANT_FALSE);  // no group
  EXPECT_EQ(h.get_indexed("PropertyValid", Variant(kStartRow)).boolVal, VARIANT_TRUE);
}

// StartColumn and StartRow take part once the grid is wired; they ask for a fill either way.
TEST(GridProtocol, TheStartPutsRunOnlyWhenWired) {
  HostedGrid g;
  g.put("StartRow", Variant(1));
  EXPECT_EQ(g.events(), "");
  EXPECT_TRUE(g.grid->fill_pending());
  // With this flag set, the same kind of put that was silent above starts a run.
  g.put_indexed("FlowmeshInfo", Variant(6), Variant(true));
  g.put("StartColumn", Variant(1));
  EXPECT_EQ(g.events(), kRun);
}

// The grid is unwired, so the InputText put starts a run at once. The sink sets CancelBlock while
// RunBlock is being fired, and the run stops there: ErrorOut, DataReady and ControlOut don't
// follow, and the cell stays empty.
TEST(GridProtocol, ACancelledRunDoesNotFill) {
  HostedGrid g;
  // The container's recorder cannot write back; a sink on the grid's events does.
  struct Sink {
    HostedGrid* g;
    void operator()(DISPID id, DISPPARAMS*) const {
      if (id == 1) g->put("CancelBlock", Variant(true));
    }
  };
  // The connection is held in a local for the whole test, so that the sink is still attached when
  // the put fires its events.
  fm::EventConnection c = fm::connect_events(g.grid->unknown(), Sink{&g});
  g.put("InputText", Variant("z"));
  EXPECT_EQ(g.events(), "RunBlock, ValidateGroup(&0)");
  EXPECT_EQ(g.cell(1, 1), "");
}

TEST(GridProtocol, AControlInPutFromControlOutIsNoSecondRun) {
  HostedGrid g;
  struct Sink {
    HostedGrid* g;
    void operator()(DISPID id, DISPPARAMS*) const {
      if (id == 2) g->put("ControlIn", Variant(true));
    }
  };
  // The sink puts ControlIn from within ControlOut, the last event of a run. If that counted as a
  // new run, each run would start the next without end; the trace holds a single one.
  fm::EventConnection c = fm::connect_events(g.grid->unknown(), Sink{&g});
  g.put("ControlIn", Variant(false));
  EXPECT_EQ(g.events(), kRun);
  g.put_indexed("PropertyValid", Variant(kControlIn), Variant(true));  // now wired: the flags were cleared
  EXPECT_EQ(g.events(), "ValidateGroup(&0)");
}

// The index may be a number or text that reads as one, so "7" equals 7. An index outside the range
// or a text such as "x" gives an empty value, not an error. For empty and string results just the
// type is compared.
TEST(GridProtocol, FlowmeshInfo) {
  HostedGrid g;
  struct Case {
    Variant index;
    VARTYPE vt;
    LONG value;
  } cases[] = {{Variant(1), VT_I2, 1560},   {Variant(2), VT_I2, 720},     {Variant(3), VT_BOOL, 0},
               {Variant(4), VT_BOOL, 0},    {Variant(7), VT_BOOL, -1},    {Variant("7"), VT_BOOL, -1},
               {Variant(0), VT_EMPTY, 0},   {Variant(9), VT_EMPTY, 0},    {Variant("x"), VT_EMPTY, 0},
               {Variant(8), VT_BSTR, 0}};
  for (const Case& c : cases) {
    const Variant v = g.get_indexed("FlowmeshInfo", c.index);
    EXPECT_EQ(v.vt, c.vt) << c.index.to_text().value_or("?");
    if (c.vt == VT_I2) {
      EXPECT_EQ(v.iVal, c.value);
    } else if (c.vt == VT_BOOL) {
      EXPECT_EQ(v.boolVal, c.value);
    }
  }
  g.put_indexed("FlowmeshInfo", Variant(8), Variant("tag"));
  // A number is taken as a flag: -1 goes in and VARIANT_TRUE comes back.
  g.put_indexed("FlowmeshInfo", Variant(5), Variant(-1));
  g.put_indexed("FlowmeshInfo", Variant(6), Variant(true));
  EXPECT_EQ(g.get_indexed("FlowmeshInfo", Variant(8)).to_text(), "tag");
  EXPECT_EQ(g.get_indexed("FlowmeshInfo", Variant(5)).boolVal, VARIANT_TRUE);
  EXPECT_EQ(g.get_indexed("FlowmeshInfo", Variant(6)).boolVal, VARIANT_TRUE);
}

// In design mode each input put is refused with the same error, fires nothing and leaves the
// stored value as it was.
TEST(GridProtocol, DesignModeRefusesTheInputs) {
  HostedGrid g(false);
  struct Case {
    const char* member;
    Variant index;
    Variant value;
  } cases[] = {{"ControlIn", {}, Variant(true)},
               {"CancelBlock", {}, Variant(true)},
               {"InvalidProperty", {}, Variant(kInputText)},
               {"PropertyValid", Variant(0), Variant(true)},
               {"InputText", {}, Variant("d")}};
  for (const Case& c : cases) {
    // An empty index marks a member without one and selects the plain put.
    const HRESULT hr = c.index.is_empty() ? g.put(c.member, c.value) : g.put_indexed(c.member, c.index, c.value);
    EXPECT_EQ(hr, CTL_E_SETNOTPERMITTED) << c.member;
  }
  EXPECT_EQ(g.events(), "");
  EXPECT_EQ(g.get("CancelBlock").boolVal, VARIANT_FALSE);
  EXPECT_EQ(g.get("InputText").to_text(), "");
  EXPECT_EQ(g.get_indexed("PropertyValid", Variant(kInputText)).boolVal, VARIANT_TRUE);
  EXPECT_EQ(g.get("UIActive").boolVal, VARIANT_TRUE);
  // A valid input in design mode counts as none.
  g.put_indexed("FlowmeshInfo", Variant(6), Variant(true));
  g.put("StartRow", Variant(2));
  EXPECT_EQ(g.events(), "InvalidateGroup(&0)");
}

TEST(GridProtocol, HelpOpensTheSuiteFileAtTheGridsTopic) {
  // The provider lambda captures nothing, so the text it gathers has to be static. It is cleared
  // first because a static survives when the test is repeated in one process.
  static std::string seen;
  seen.clear();
  fmui::set_help_provider([](HWND owner, const std::string& path, UINT command, DWORD_PTR data) {
    seen += path + " " + std::to_string(command) + " " + std::to_string(data) + (owner ? " owned" : "") + ";";
  });
  HostedGrid g;
  // Called before the path is stored, so the file name comes out with nothing ahead of the
  // backslash. After the registry write the same name follows the folder.
  EXPECT_EQ(g.d.call(std::string_view("QuickHelp")), S_OK);
  fm::reg::write_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\Brightwell\\Flowmesh", "PATH", "c:\\FM\\Flowmesh");
  Variant r;
  EXPECT_EQ(g.d.call(std::string_view("ShowHelp"), {}, &r), S_OK);
  EXPECT_EQ(r.vt, VT_EMPTY);
  // Takes the provider out again so that later tests don't write into this one's text.
  fmui::set_help_provider(nullptr);
  EXPECT_EQ(seen, "\\Flowmesh.chm 15 711;c:\\FM\\Flowmesh\\Flowmesh.chm 15 711;");
}

}  // namespace
