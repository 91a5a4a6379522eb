/*
 * Drives the multiplexer, demultiplexer and alarm blocks through a test container and compares the
 * text trace of the events they raise. A scene holds one block. A test wires it, puts properties,
 * and reads back the trace, the status code and the outputs. The trace accumulates until it is
 * cleared, so it is cleared before a put whose events are to be seen alone. The property pages are
 * tested against the same blocks, with the answers to their message boxes queued in advance.
 */
#include <gtest/gtest.h>

#include "math/blocks/SelectionCtrls.h"
#include "math/blocks/SelectionPages.h"
#include "math/blocks/tests/MathBlockScene.h"
#include "platform/win/MessageBox.h"

namespace {

using namespace fmmath;
using namespace fmmath::testing;

// Builds the expected trace of a failed run from the status the block holds now, so it must be
// evaluated after the run. The code and text appear in both error events, and ControlOut still
// ends the trace.
template <class T>
std::string failed(Scene<T>& s) {
  const std::string c = std::to_string(s.block->status_code());
  const std::string& text = s.block->status_text();
  return "ValidateGroup(1), ErrorOut(self," + c + ",\"" + text + "\"), ErrorOccurred(" + c + ",\"" + text +
         "\"), ControlOut";
}

// Puts FlowmeshInfo with index 5 to true, after which the Mux test sees a put of the index wait
// for ControlIn. The trace is cleared so that this put leaves nothing in it.
template <class T>
void wire_control_in(Scene<T>& s) {
  const fm::Variant five(5), yes(true);
  s.driver.put("FlowmeshInfo", yes, std::span<const VARIANT>(static_cast<const VARIANT*>(&five), 1));
  s.box.clear_trace();
}

// Each entry ends in a comma and a space, so the result is followed directly by kRun or failed(s):
// groups({4, 5}) gives "ValidateGroup(4), ValidateGroup(5), ".
std::string groups(std::initializer_list<int> gs) {
  std::string out;
  for (int g : gs) out += "ValidateGroup(" + std::to_string(g) + "), ";
  return out;
}

// ---- FMMux -------------------------------------------------------------------------------------------------------

TEST(MuxDemux, MuxRunsOnTheIndexOrOnControlIn) {
  Scene<CFMMuxCtrl> s;
  s.wire();
  s.put("Input5", fm::Variant("five"));
  EXPECT_EQ(s.trace(), "");  // the inputs belong to no group
  s.put("InputIndex", fm::Variant(5));
  EXPECT_EQ(s.trace(), kRun);
  EXPECT_EQ(fm::describe(s.get("Value")), "BSTR \"five\"");
  // These are the nearest values outside 0 to 7. A refused index leaves Value as the last good run
  // set it.
  for (LONG bad : {8, -1}) {
    s.box.clear_trace();
    s.put("InputIndex", fm::Variant(bad));
    EXPECT_EQ(s.block->status_code(), E_INVALID_DATA);
    EXPECT_EQ(s.trace(), failed(s));
    EXPECT_EQ(fm::describe(s.get("Value")), "BSTR \"five\"");
  }

  Scene<CFMMuxCtrl> c;
  c.wire();
  wire_control_in(c);
  c.put("Input3", fm::Variant(2.5));
  c.put("InputIndex", fm::Variant(3));
  EXPECT_EQ(c.trace(), "ValidateGroup(0)");  // waits for ControlIn
  // Value still has its starting content: the puts above stored the input and the index but did
  // not run the block.
  EXPECT_EQ(fm::describe(c.get("Value")), "I4 0");
  c.box.clear_trace();
  c.put("ControlIn", fm::Variant(true));
  EXPECT_EQ(c.trace(), kRun);
  EXPECT_EQ(fm::describe(c.get("Value")), "R8 2.5");
}

TEST(MuxDemux, Demux) {
  Scene<CFMDemuxCtrl> s;
  s.wire();
  s.put("OutputIndex", fm::Variant(2));
  // Putting the index has already left events in the trace, which would mix with those of the
  // Value put.
  s.box.clear_trace();
  s.put("Value", fm::Variant(7));
  // Output n belongs to group 4 + n. Output2 fires, so its group 6 is missing from the validated
  // ones while the other seven are listed.
  EXPECT_EQ(s.trace(), "Output2(7), " + groups({4, 5, 7, 8, 9, 10, 11}) + kRun);
  s.box.clear_trace();
  s.put("OutputIndex", fm::Variant(9));
  // With no output for index 9, no output event fires and all eight groups, 4 to 11, are validated
  // before the error.
  EXPECT_EQ(s.trace(), groups({4, 5, 6, 7, 8, 9, 10, 11}) + failed(s));
  EXPECT_EQ(s.block->status_code(), E_INVALID_DATA);
}

TEST(MuxDemux, StoredAsTexts) {
  auto bag = fm::ole::PropertyBag::create();
  {
    // The inner scope ends the first block before the second is loaded, so the bag alone carries
    // the state across.
    Scene<CFMDemuxCtrl> s(false);
    s.put("Value", fm::Variant(2.5));
    s.put("OutputIndex", fm::Variant(4));
    fm::ComPtr<IPersistPropertyBag> persist;
    ASSERT_EQ(s.block->QueryInterface(IID_IPersistPropertyBag, reinterpret_cast<void**>(persist.put())), S_OK);
    ASSERT_EQ(persist->Save(bag.get(), TRUE, TRUE), S_OK);
  }
  Scene<CFMDemuxCtrl> loaded(true, bag.get());
  // The number was put as R8 but comes back as text: saving keeps the written form of a value and
  // loses its type. The index below still reads as a number.
  EXPECT_EQ(fm::describe(loaded.get("Value")), "BSTR \"2.5\"");
  EXPECT_EQ(loaded.get("OutputIndex").lVal, 4);

  auto mux_bag = fm::ole::PropertyBag::create();
  {
    Scene<CFMMuxCtrl> s(false);
    s.put("Input1", fm::Variant(3));
    s.put("Input2", floats({1, 2}));  // no text form: stored empty
    fm::ComPtr<IPersistPropertyBag> persist;
    ASSERT_EQ(s.block->QueryInterface(IID_IPersistPropertyBag, reinterpret_cast<void**>(persist.put())), S_OK);
    ASSERT_EQ(persist->Save(mux_bag.get(), TRUE, TRUE), S_OK);
  }
  Scene<CFMMuxCtrl> mux(true, mux_bag.get());
  EXPECT_EQ(fm::describe(mux.get("Input1")), "BSTR \"3\"");
  EXPECT_EQ(fm::describe(mux.get("Input2")), "BSTR \"\"");
  // An input that was not put is stored as well, and loads as the text "0".
  EXPECT_EQ(fm::describe(mux.get("Input0")), "BSTR \"0\"");
}

TEST(MuxDemux, IndexPagesRefuseOutOfRange) {
  Scene<CFMMuxCtrl> s(false);
  auto page = fm::make_object<CFMMuxPropPage>();
  IUnknown* objects[] = {s.block->unknown()};
  ASSERT_EQ(page->SetObjects(1, objects), S_OK);
  page->type(CFMMuxPropPage::IDC_INPUT0 + 6, "abc");
  page->type(CFMMuxPropPage::IDC_INDEX, "8");
  // The answer is queued first because the message box opens inside Apply, and its text must
  // contain the given words.
  fm::dialog_answer_next(IDOK, "between 0 and 7");
  EXPECT_NE(page->Apply(), S_OK);
  // The refused Apply has not touched the block's index.
  EXPECT_EQ(s.get("InputIndex").lVal, 0);
  page->spin(CFMMuxPropPage::IDC_SPIN, 5);
  // The field held 8 and was spun by five, yet it stops at the upper bound 7.
  EXPECT_EQ(page->text(CFMMuxPropPage::IDC_INDEX), "7");
  EXPECT_EQ(page->Apply(), S_OK);
  EXPECT_EQ(s.get("InputIndex").lVal, 7);
  EXPECT_EQ(fm::describe(s.get("Input6")), "BSTR \"abc\"");
}

// ---- FMAlarm -----------------------------------------------------------------------------------------------------

struct AlarmScene : Scene<CFMAlarmCtrl> {
  explicit AlarmScene(LONG option, std::vector<double> thresholds = {100, 80, 20, 10}) {
    put("AlarmOptions", fm::Variant(option));
    const char* names[] = {"VeryHigh", "High", "Low", "VeryLow"};
    for (std::size_t i = 0; i < 4; ++i) put(names[i], fm::Variant(thresholds[i]));
    wire();
  }
  std::string run(const fm::Variant& value) {
    box.clear_trace();
    put("Value", value);
    return trace();
  }
  std::string states() {
    std::string out;
    for (const char* n : {"VeryHighAlarmState", "HighAlarmState", "NormalAlarmState", "LowAlarmState",
                          "VeryLowAlarmState"})
      out += get(n).boolVal ? "1" : "0";
    return out;
  }
};

TEST(Alarm, EachTransition) {
  AlarmScene s(1);
  // The states own groups 4 to 8 from very high to very low. Normal fires for 50, so its group 6
  // is left out of the validated ones.
  EXPECT_EQ(s.run(fm::Variant(50.0)), "Normal(50), " + groups({4, 5, 7, 8}) + kRun);
  EXPECT_EQ(s.states(), "00100");
  // A transition fires two events, for the state entered and the state left, both with the new
  // value. Groups 5 and 6 are therefore both missing.
  EXPECT_EQ(s.run(fm::Variant(85.0)), "HighAlarm(85), Normal(85), " + groups({4, 7, 8}) + kRun);
  EXPECT_EQ(s.states(), "01000");
  // The same value again changes no state, so there is no event and all five groups are validated.
  EXPECT_EQ(s.run(fm::Variant(85.0)), groups({4, 5, 6, 7, 8}) + kRun);
  EXPECT_EQ(s.run(fm::Variant(50.0)), "HighAlarm(50), Normal(50), " + groups({4, 7, 8}) + kRun);
}

TEST(Alarm, FirstTransitionOnlyAndClear) {
  AlarmScene s(2);
  EXPECT_EQ(s.run(fm::Variant(50.0)), "Normal(50), " + groups({4, 5, 7, 8}) + kRun);
  EXPECT_EQ(s.run(fm::Variant(85.0)), "HighAlarm(85), " + groups({4, 6, 7, 8}) + kRun);
  // With option 2 a state stays set once reached: High is added and Normal is kept. That is why
  // going back to 50 raises no event below.
  EXPECT_EQ(s.states(), "01100");
  EXPECT_EQ(s.run(fm::Variant(85.0)), groups({4, 5, 6, 7, 8}) + kRun);
  EXPECT_EQ(s.run(fm::Variant(50.0)), groups({4, 5, 6, 7, 8}) + kRun);
  s.box.clear_trace();
  s.put("AlarmClear", fm::Variant());
  // Clearing fires all five events with the current value, including those of states that were not
  // set. A block with no state set, as below, fires nothing.
  EXPECT_EQ(s.trace(), "VeryHighAlarm(50), HighAlarm(50), Normal(50), LowAlarm(50), VeryLowAlarm(50)");
  EXPECT_EQ(s.states(), "00000");

  AlarmScene other(1);
  other.box.clear_trace();
  other.put("AlarmClear", fm::Variant());
  EXPECT_EQ(other.trace(), "");
}

TEST(Alarm, EachUpdateAndLevelEdges) {
  AlarmScene s(0);
  // With option 0 every run fires all five events, even for an unchanged value, so no group is
  // left to validate.
  const std::string all = "VeryHighAlarm(30), HighAlarm(30), Normal(30), LowAlarm(30), VeryLowAlarm(30), ";
  EXPECT_EQ(s.run(fm::Variant(30.0)), all + kRun);
  EXPECT_EQ(s.run(fm::Variant(30.0)), all + kRun);
  struct Case {
    double value;
    const char* states;
  };
  // A value equal to a threshold belongs to the alarm: 80 is already high and 20 already low. At
  // 100 and 10 the outer alarm replaces the inner one.
  const Case cases[] = {{80, "01000"}, {20, "00010"}, {10, "00001"}, {100, "10000"}, {150, "10000"}, {0, "00001"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    s.run(fm::Variant(c.value));
    EXPECT_EQ(s.states(), c.states);
  }
  AlarmScene fresh(0, {0, 0, 0, 0});
  fresh.run(fm::Variant(0.0));
  // With all thresholds at 0 the value 0 meets both outer limits. The two are tested independently
  // of each other, so both flags are set.
  EXPECT_EQ(fresh.states(), "10001");
}

TEST(Alarm, Refusals) {
  {
    SCOPED_TRACE("thresholds out of order");
    AlarmScene s(1, {100, 120, 20, 10});
    // The run is stored first because the order in which EXPECT_EQ evaluates its arguments is not
    // fixed, and failed(s) needs the status this run leaves.
    const std::string trace = s.run(fm::Variant(50.0));
    EXPECT_EQ(trace, groups({4, 5, 6, 7, 8}) + failed(s));
    EXPECT_EQ(s.block->status_code(), E_INVALID_DATA);
    EXPECT_EQ(s.states(), "00000");
  }
  {
    SCOPED_TRACE("a text value");
    AlarmScene s(1);
    const std::string trace = s.run(fm::Variant("abc"));
    EXPECT_EQ(trace, groups({4, 5, 6, 7, 8}) + failed(s));
    EXPECT_EQ(s.block->status_code(), TYPE_E_TYPEMISMATCH);
  }
  {
    SCOPED_TRACE("option 3");
    AlarmScene s(3);
    // An unknown option is no error: the run completes, but no alarm event fires, no group is
    // validated and no state is set.
    EXPECT_EQ(s.run(fm::Variant(50.0)), kRun);
    EXPECT_EQ(s.states(), "00000");
  }
}

TEST(Alarm, PageChecksHigh) {
  Scene<CFMAlarmCtrl> s(false);
  s.put("VeryHigh", fm::Variant(50.0));
  s.put("High", fm::Variant(60.0));
  auto page = fm::make_object<CFMAlarmPropPage>();
  IUnknown* objects[] = {s.block->unknown()};
  // The stored High of 60 is already above VeryHigh at 50, so a message box opens inside
  // SetObjects and needs its answer beforehand.
  fm::dialog_answer_next(IDOK, "Please enter a number < 50");  // also when the page fills its fields
  ASSERT_EQ(page->SetObjects(1, objects), S_OK);
  page->type(CFMAlarmPropPage::IDC_VERYHIGH, "100.5");
  page->type(CFMAlarmPropPage::IDC_HIGH, "120");
  fm::dialog_answer_next(IDOK, "Please enter a number < 100.5");
  EXPECT_NE(page->Apply(), S_OK);
  // VeryHigh was valid at 100.5 but is not written either: a refused Apply leaves the block as it
  // was.
  EXPECT_EQ(fm::describe(s.get("VeryHigh")), "R8 50");
  page->type(CFMAlarmPropPage::IDC_HIGH, "80");
  page->type(CFMAlarmPropPage::IDC_LOW, "90");
  // The bound comes from the 80 just typed into the page, not from the 60 the block still holds.
  fm::dialog_answer_next(IDOK, "between 0 and 80");
  EXPECT_NE(page->Apply(), S_OK);
  page->type(CFMAlarmPropPage::IDC_LOW, "20");
  page->select(CFMAlarmPropPage::IDC_OPTIONS, 2);
  EXPECT_EQ(page->Apply(), S_OK);
  EXPECT_EQ(fm::describe(s.get("VeryHigh")), "R8 100.5");
  EXPECT_EQ(fm::describe(s.get("High")), "R8 80");
  EXPECT_EQ(fm::describe(s.get("Low")), "R8 20");
  EXPECT_EQ(s.get("AlarmOptions").lVal, 2);
}

}  // namespace
