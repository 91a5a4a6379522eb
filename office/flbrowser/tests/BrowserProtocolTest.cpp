// The browser block's protocol: when puts run the block, when they only declare it valid or stale, the groups,
// FlowmeshInfo, and a block that was never loaded from a stream.
#include "office/flbrowser/BrowserProtocol.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using fm::Variant;
using fmbrowser::BrowserProtocol;

struct Recorder {
  std::string trace;
  std::function<void()> during_run;
  BrowserProtocol protocol{BrowserProtocol::Actions{
      [this](LONG g) { add("ValidateGroup(" + std::to_string(g) + ")"); },
      [this](LONG g) { add("InvalidateGroup(" + std::to_string(g) + ")"); },
      [this] {
        add("run");
        if (during_run) during_run();
      }}};
  void add(const std::string& s) { trace += (trace.empty() ? "" : ", ") + s; }
  std::string take() { return std::exchange(trace, {}); }
};

TEST(BrowserProtocol, PutsRunTheBlockOnlyWhenTheirTurnComes) {
  Recorder r;
  r.protocol.MarkInputArrived(BrowserProtocol::kAddress);
  EXPECT_EQ(r.take(), "");  // not loaded from a stream: not Active
  r.protocol.set_active(true);
  // ControlIn never put: an Address put runs at once.
  r.protocol.MarkInputArrived(BrowserProtocol::kAddress);
  EXPECT_EQ(r.take(), "run");
  EXPECT_TRUE(r.protocol.wired());
  // One ControlIn put wires it: later Address puts only store, until the next ControlIn.
  r.protocol.MarkInputArrived(BrowserProtocol::kControlIn);
  EXPECT_EQ(r.take(), "run");
  r.protocol.MarkInputArrived(BrowserProtocol::kAddress);
  EXPECT_EQ(r.take(), "ValidateGroup(0)");
  r.protocol.MarkInputArrived(BrowserProtocol::kControlIn);
  EXPECT_EQ(r.take(), "run");
  // A DISPID without a group does nothing.
  r.protocol.MarkInputArrived(3);
  EXPECT_EQ(r.take(), "");
  // A run's own puts do not run it again.
  r.during_run = [&] { r.protocol.MarkInputArrived(BrowserProtocol::kControlIn); };
  r.protocol.MarkInputArrived(BrowserProtocol::kControlIn);
  EXPECT_EQ(r.take(), "run");
}

TEST(BrowserProtocol, GroupsAndFlowmeshInfo) {
  Recorder r;
  r.protocol.set_active(true);
  EXPECT_FALSE(r.protocol.PropertyValid(2));  // no group
  EXPECT_TRUE(r.protocol.PropertyValid(BrowserProtocol::kAddress));
  r.protocol.SetGroupValid(BrowserProtocol::kAddress, false);
  EXPECT_EQ(r.take(), "InvalidateGroup(0)");
  EXPECT_FALSE(r.protocol.PropertyValid(BrowserProtocol::kAddress));
  r.protocol.SetGroupValid(BrowserProtocol::kAddress, true);
  EXPECT_EQ(r.take(), "ValidateGroup(0)");

  struct Case {
    Variant index;
    const char* value;
  } cases[] = {{Variant(1), "I4 4515"}, {Variant(2), "I4 2295"}, {Variant(7), "BOOL -1"}, {Variant(3), "BOOL 0"},
               {Variant(9), "EMPTY"},   {Variant("x"), "EMPTY"}, {Variant(8), "BSTR \"\""}};
  for (const Case& c : cases) EXPECT_EQ(fm::describe(r.protocol.FlowmeshInfo(c.index)), c.value) << fm::describe(c.index);
  r.protocol.PutFlowmeshInfo(Variant(5), Variant(true));
  EXPECT_EQ(r.take(), "InvalidateGroup(0)");
  EXPECT_TRUE(r.protocol.control_in_wired());
  EXPECT_FALSE(r.protocol.PropertyValid(BrowserProtocol::kControlIn));
  r.protocol.PutFlowmeshInfo(Variant(8), Variant(12));
  EXPECT_EQ(fm::describe(r.protocol.FlowmeshInfo(Variant(8))), "I4 12");
}

}  // namespace
