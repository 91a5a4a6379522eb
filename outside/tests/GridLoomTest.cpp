// The diagram display control and the shared state object: registration, the diagram file through members 7 and
// 8, symbol states, breakpoints and tooltips with their events.
#include "outside/GridLoom.h"

#include <gtest/gtest.h>

#include "outside/OutsideClasses.h"
#include "outside/SharedState.h"
#include "platform/com/ClassRegistry.h"
#include "platform/com/Events.h"
#include "platform/services/Files.h"
#include "platform/services/MachineRoot.h"
#include "testing/Deliverables.h"

namespace {

using fm::ComPtr;
using fm::Variant;
using fm::outside::GridLoom;

SHORT load(GridLoom& g, const char* path) {
  // Starts at 1 because the tests expect 0 or -1, so a result the control never wrote can't pass
  // for either.
  SHORT r = 1;
  fm::Bstr p(path);
  g.LoadDiagram(p.get(), &r);
  return r;
}

SHORT save(GridLoom& g, const char* path) {
  SHORT r = 1;
  fm::Bstr p(path);
  g.SaveDiagram(p.get(), &r);
  return r;
}

bool set_state(GridLoom& g, const char* symbol, LONG state) {
  // 7 is neither VARIANT_TRUE nor VARIANT_FALSE, and only an exact VARIANT_TRUE counts as found.
  VARIANT_BOOL found = 7;
  fm::Bstr s(symbol);
  g.SetSymbolState(s.get(), state, &found);
  return found == VARIANT_TRUE;
}

void write(const char* path, const std::string& text) {
  // ASSERT needs a function that returns void. A failure leaves only this helper; the calling test
  // goes on.
  ASSERT_EQ(fm::replace_file_atomically(fm::map_path(path), text), 0u);
}

std::string read(const char* path) { return fm::read_whole_file(fm::map_path(path)).value_or("<none>"); }

TEST(GridLoom, IsRegisteredBesideTheSharedStateObject) {
  ASSERT_EQ(fm::testing::register_deliverables({"OutsideCtls"}), S_OK);
  CLSID clsid{};
  ASSERT_EQ(CLSIDFromProgID(u"GRIDLOOM.GridLoomCtrl.1", &clsid), S_OK);
  EXPECT_EQ(clsid, fm::outside::CLSID_GridLoom);
  ComPtr<IDispatch> loom;
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, fm::outside::DIID_GridLoom, loom.put_void()), S_OK);

  // The shared state object from the loaded library: reached by slot; every instance answers the one path.
  ComPtr<IDiagramSharedState> state;
  ASSERT_EQ(CoCreateInstance(CLSID_DiagramSharedState, nullptr, CLSCTX_INPROC_SERVER, IID_IDiagramSharedState,
                             state.put_void()),
            S_OK);
  BSTR name = nullptr;
  ASSERT_EQ(state->get_DiagramFile(&name), S_OK);
  // Holds only while nothing in the process has set the path yet, as all instances share it.
  EXPECT_EQ(fm::bstr_to_utf8(name), "");
  SysFreeString(name);
  fm::outside::set_shared_diagram_file("C:\\Project\\Flow.gld");
  ComPtr<IDiagramSharedState> other;
  ASSERT_EQ(CoCreateInstance(CLSID_DiagramSharedState, nullptr, CLSCTX_INPROC_SERVER, IID_IDiagramSharedState,
                             other.put_void()),
            S_OK);
  ASSERT_EQ(other->get_DiagramFile(&name), S_OK);
  EXPECT_EQ(fm::bstr_to_utf8(name), "C:\\Project\\Flow.gld");  // one path for the process
  SysFreeString(name);
}

TEST(GridLoom, LoadsMarksAndSavesItsDiagramFile) {
  auto g = fm::make_object<GridLoom>();
  write("C:\\Project\\Flow.gld",
        "GridLoom diagram 1\r\nsymbol Form1.Wire1\r\nsymbol Form1.User1\r\n\r\nbreakpoint Form1.Wire1\r\n"
        "layout Form1.Wire1 10 20\r\n");
  EXPECT_EQ(load(*g, "C:\\Project\\Flow.gld"), 0);
  EXPECT_TRUE(set_state(*g, "form1.wire1", 4370));  // names without case
  EXPECT_FALSE(set_state(*g, "Form1.Nobody", 274));
  EXPECT_EQ(g->state_of("Form1.Wire1"), 4370);
  EXPECT_EQ(g->breakpoints(), std::vector<std::string>{"Form1.Wire1"});
  LONG count = 0;
  g->get_BreakPtCount(&count);
  EXPECT_EQ(count, 1);
  BSTR b = nullptr;
  ASSERT_EQ(g->GetBreakPt(0, &b), S_OK);
  EXPECT_EQ(fm::bstr_to_utf8(b), "Form1.Wire1");
  SysFreeString(b);
  // Indexes run from 0, so with a count of 1 the index 1 is already past the end.
  EXPECT_EQ(g->GetBreakPt(1, &b), DISP_E_BADINDEX);

  g->set_breakpoint("Form1.User1");
  // The save writes header version 2 in place of the 1 that was loaded, ends lines with LF and
  // drops the blank line. Symbols come first, then breakpoints with the added one last, then the
  // layout line unchanged.
  EXPECT_EQ(save(*g, "C:\\Project\\Saved.gld"), 0);
  // A later version's lines come back as they were.
  EXPECT_EQ(read("C:\\Project\\Saved.gld"),
            "GridLoom diagram 2\nsymbol Form1.Wire1\nsymbol Form1.User1\nbreakpoint Form1.Wire1\n"
            "breakpoint Form1.User1\nlayout Form1.Wire1 10 20\n");

  // A new diagram saves nothing until a file is loaded again.
  fm::Bstr empty("");
  g->NewDiagram(empty.get());
  EXPECT_EQ(save(*g, "C:\\Project\\Other.gld"), -1);
  EXPECT_EQ(read("C:\\Project\\Other.gld"), "<none>");
  // The log keeps arguments as the caller spelled them and lists the failed save with its -1. The
  // refused GetBreakPt(1), set_breakpoint and state_of leave no entry.
  EXPECT_EQ(g->calls(), (std::vector<std::string>{"7(\"C:\\Project\\Flow.gld\")=0", "53(\"form1.wire1\",4370)=True",
                                                  "53(\"Form1.Nobody\",274)=False", "BreakPtCount=1",
                                                  "GetBreakPt(0)", "8(\"C:\\Project\\Saved.gld\")=0", "6(\"\")",
                                                  "8(\"C:\\Project\\Other.gld\")=-1"}));
}

TEST(GridLoom, RefusesWhatIsNoDiagramAndKeepsTheOldFileWhenASaveFails) {
  struct Case {
    const char* what;
    const char* text;  // nullptr: no file
  };
  const Case cases[] = {
      {"no file", nullptr},
      {"an empty file", ""},
      {"a later version", "GridLoom diagram 3\nsymbol A\n"},
      {"another header", "GridLoom diagram\nsymbol A\n"},
      {"no header", "symbol A\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto g = fm::make_object<GridLoom>();
    // Good.gld is written again each round, so every case starts from a loaded diagram with the
    // symbol A.
    write("C:\\Project\\Good.gld", "GridLoom diagram 1\nsymbol A\n");
    ASSERT_EQ(load(*g, "C:\\Project\\Good.gld"), 0);
    // Without text the file is deleted, so one left from before can't be loaded instead.
    if (c.text) write("C:\\Project\\Bad.gld", c.text);
    else fm::delete_file(fm::map_path("C:\\Project\\Bad.gld"));
    EXPECT_EQ(load(*g, "C:\\Project\\Bad.gld"), -1);
    EXPECT_TRUE(set_state(*g, "A", 1));  // the diagram loaded before stays
  }
  auto g = fm::make_object<GridLoom>();
  ASSERT_EQ(load(*g, "C:\\Project\\Good.gld"), 0);
  g->set_breakpoint("A");
  // The disk-full setting stays on until it is switched off, so it is cleared before the save that
  // has to succeed.
  fm::set_disk_full_for_test(true);
  EXPECT_EQ(save(*g, "C:\\Project\\Good.gld"), -1);
  fm::set_disk_full_for_test(false);
  EXPECT_EQ(read("C:\\Project\\Good.gld"), "GridLoom diagram 1\nsymbol A\n");
  // The failed save kept the breakpoint in memory, so saving again writes it without setting it
  // anew.
  EXPECT_EQ(save(*g, "C:\\Project\\Good.gld"), 0);
  EXPECT_EQ(read("C:\\Project\\Good.gld"), "GridLoom diagram 2\nsymbol A\nbreakpoint A\n");
}

TEST(GridLoom, BreakpointAndTooltipEventsCarryTheSymbol) {
  auto g = fm::make_object<GridLoom>();
  std::vector<std::string> events;
  ComPtr<ITypeInfo> info = fm::source_type_info(g->unknown());
  // The handler uses events and info by reference. Both are declared before the connection and so
  // outlive it.
  fm::EventConnection c = fm::connect_events(g->unknown(), [&](DISPID id, DISPPARAMS* p) {
    std::string text = std::to_string(id) + ":" + fm::member_name(info.get(), id) + "(";
    // DISPPARAMS holds arguments last to first, so counting down gives them in call order. With
    // two arguments, i = 1 is the symbol, followed by a comma, and i = 0 is the number, with none
    // after it. The check comes before the decrement, so an event without arguments never enters
    // the loop.
    for (UINT i = p->cArgs; i-- > 0;) text += fm::describe(p->rgvarg[i]) + (i ? "," : "");
    events.push_back(text + ")");
  });
  g->set_breakpoint("Form1.Wire1");
  g->set_breakpoint("FORM1.WIRE1");  // already set
  g->remove_breakpoint("Form1.User1");  // none
  g->remove_breakpoint("form1.wire1");
  g->hover("Form1.Wire1", "Value");
  // Four breakpoint calls give two events: the repeated set, equal but for case, and the removal
  // of a breakpoint that was never set fire nothing. The cleared event carries the name as the
  // caller spelled it, and the tooltip's text stays out of its event.
  EXPECT_EQ(events, (std::vector<std::string>{"12:BreakPointSet(BSTR \"Form1.Wire1\",I4 0)",
                                              "13:BreakPointCleared(BSTR \"form1.wire1\")",
                                              "14:ToolTipShown(BSTR \"Form1.Wire1\")"}));
  EXPECT_TRUE(g->breakpoints().empty());
  EXPECT_EQ(g->tooltip(), "Value");
}

}  // namespace
