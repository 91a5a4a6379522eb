// FlError's base through a probe block: the protocol members' answers, the run rule and what a ControlIn does.
#include "system/flerror/ErrBaseCtrl.h"
#include "system/flerror/FlErrorClasses.h"

#include "testing/BlockScene.h"

#include <gtest/gtest.h>

namespace {

using flerror::ErrBlock;

// One input (Value, group 2); each run and each ApplyInputs leaves a mark in the trace.
class ProbeCtrl final : public ErrBlock<ProbeCtrl> {
 public:
  static const fm::DispatchTable& dispatch_table() {
    using M = fm::Members<ProbeCtrl>;
    static const fm::DispatchTable table(
        fm::guid("{7B0C1E50-2F44-4B8A-9D61-3C5E7A9B0D21}"), "_DProbe",
        fm::join({{M::prop<&ProbeCtrl::get_Value, &ProbeCtrl::put_Value, VT_I4>("Value", 1)},
                  flerror::protocol_members<ProbeCtrl>()}));
    return table;
  }
  static const fm::EventTable& event_table() {
    static const fm::EventTable table(fm::guid("{7B0C1E51-2F44-4B8A-9D61-3C5E7A9B0D21}"), "_DProbeEvents",
                                      flerror::protocol_events());
    return table;
  }
  static const fm::ctl::ControlClass& control_class() {
    static const fm::ctl::ControlClass c{};
    return c;
  }
  ProbeCtrl() : ErrBlock(2) {}

  HRESULT get_Value(LONG* out) {
    *out = m_value;
    return S_OK;
  }
  HRESULT put_Value(LONG v) {
    m_value = v;
    InputPut(1);
    return S_OK;
  }
  std::string marks;

 protected:
  LONG GroupOfDispid(DISPID dispid) override { return dispid == 1 ? 2 : ErrBlock::GroupOfDispid(dispid); }
  void ExecuteBlock() override {
    marks += "run ";
    put_Value(m_value);  // a nested run does nothing
  }
  void ApplyInputs() override { marks += "apply "; }

 private:
  LONG m_value = 0;
};

using Scene = fm::testing::BlockScene<ProbeCtrl>;

std::string show(const fm::Variant& v) {
  if (v.vt == VT_EMPTY) return "empty";
  if (v.vt == VT_BOOL) return "11:" + std::to_string(v.boolVal);  // the raw 16 bits
  return std::to_string(v.vt) + ":" + v.to_text().value_or("?");
}

TEST(ErrBase, FlowmeshInfoAndControlInAnswers) {
  Scene s;
  EXPECT_EQ(show(s.get("ControlIn")), "11:1");  // VT_BOOL 1 before any put
  struct Case {
    fm::Variant index;
    const char* answer;
  } cases[] = {
      {fm::Variant(1), "3:2880"}, {fm::Variant(2), "3:608"},  {fm::Variant(3), "11:0"},
      {fm::Variant(4), "11:0"},   {fm::Variant(5), "11:0"},   {fm::Variant(6), "11:0"},
      {fm::Variant(7), "11:1"},   {fm::Variant(9), "empty"},  {fm::Variant("x"), "empty"},
  };
  for (const Case& c : cases) EXPECT_EQ(show(s.get_indexed("FlowmeshInfo", c.index)), c.answer) << show(c.index);
  EXPECT_EQ(s.put("ControlIn", fm::Variant(true)), S_OK);
  EXPECT_EQ(show(s.get("ControlIn")), "11:-1");
  EXPECT_EQ(s.block->marks, "apply ");  // straight to ApplyInputs, no run
  EXPECT_EQ(show(s.get_indexed("PropertyValid", fm::Variant(0x4242))), "11:-1");  // no group: valid
}

TEST(ErrBase, RunRules) {
  // Unwired: an input never runs the block.
  {
    Scene s;
    s.put("Value", fm::Variant(1));
    EXPECT_EQ(s.block->marks, "");
    // PropertyValid(0) FALSE does nothing; TRUE marks the block wired first and so runs it.
    s.put_indexed("PropertyValid", fm::Variant(0), fm::Variant(false));
    EXPECT_EQ(s.block->marks, "");
    EXPECT_EQ(show(s.get_indexed("FlowmeshInfo", fm::Variant(6))), "11:1");
    s.put_indexed("PropertyValid", fm::Variant(0), fm::Variant(true));
    EXPECT_EQ(s.block->marks, "run ");
    EXPECT_EQ(s.trace(), "");  // the base fires no group event
  }
  // Wired, ControlIn unwired: each input runs once (a nested run does nothing).
  {
    Scene s;
    s.wire();
    s.put("InvalidProperty", fm::Variant(1));
    EXPECT_EQ(show(s.get_indexed("PropertyValid", fm::Variant(1))), "11:0");
    s.put("Value", fm::Variant(2));
    s.put("Value", fm::Variant(3));
    EXPECT_EQ(s.block->marks, "run run ");
  }
  // ControlIn wired: a run clears ControlIn's group; a ControlIn put only applies; the next input waits for
  // PropertyValid(ControlIn) TRUE.
  {
    Scene s;
    s.wire();
    s.put("InvalidProperty", fm::Variant(0x10001));
    s.put("ControlIn", fm::Variant(true));
    s.put_indexed("PropertyValid", fm::Variant(0x10001), fm::Variant(true));
    EXPECT_EQ(s.block->marks, "apply run ");
    EXPECT_EQ(show(s.get_indexed("PropertyValid", fm::Variant(0x10001))), "11:0");
    s.block->marks.clear();
    s.put("ControlIn", fm::Variant(true));
    s.put("Value", fm::Variant(4));
    EXPECT_EQ(s.block->marks, "apply ");
    s.put_indexed("PropertyValid", fm::Variant(0x10001), fm::Variant(true));
    EXPECT_EQ(s.block->marks, "apply run ");
    EXPECT_EQ(s.trace(), "");
  }
}

}  // namespace
