// The counter blocks on the simulated board 2 (three counters): the reading and the writing run shapes, their
// data events, and what a stream without settings loads.
#include <gtest/gtest.h>

#include "daq/blocks/CounterCtrls.h"
#include "daq/blocks/tests/DaqScene.h"
#include "platform/devlib/Simulator.h"
#include "platform/ole/PropertyBag.h"

namespace fmdaq {
namespace {

using testing::board_report;
using testing::kOk;
using testing::Scene;

TEST(Counters, WritingBlockWritesWhatRunBlockLeft) {
  Scene<CounterLoadCtrl> load;
  load.put("Board", fm::Variant(2));
  load.put("Register", fm::Variant(1));
  // The handler changes Value after Load has begun and the board must receive 77, so the block
  // takes Value only after RunBlock returns.
  load.on(EVENT_RunBlock, [&load] { load.put("Value", fm::Variant(77)); });
  load.box.clear_trace();
  load.call("Load");
  EXPECT_EQ(load.trace(), "RunBlock, " + kOk);

  // A second block of another class reads the same simulated board, so the value has really gone
  // through it. Its run adds DataReady, which the writing run leaves out.
  Scene<CounterReadCtrl> read;
  read.put("Board", fm::Variant(2));
  read.box.clear_trace();
  EXPECT_EQ(read.call("Read").lVal, 77);
  EXPECT_EQ(read.trace(), "RunBlock, DataReady, " + kOk);
}

TEST(Counters, CancelledWriteLeavesTheBoard) {
  Scene<Ctr8254ConfigCtrl> s;
  s.on(EVENT_RunBlock, [&s] { s.put("CancelBlock", fm::Variant(true)); });
  s.call("Configure");
  EXPECT_EQ(s.trace(), "RunBlock, ValidateGroup(0)");
  EXPECT_EQ(fm::devlib::call_count("fmC8254Config"), 0);
}

TEST(Counters, NonFatalCodeReadVersusFreqIn) {
  {
    Scene<CounterReadCtrl> s;
    s.put("Board", fm::Variant(2));
    s.box.clear_trace();
    // The same code 28 ends differently in the two blocks: Read withholds its data and sends
    // ValidateGroup(1), while Measure below still sends DataReady.
    fm::devlib::inject_fault("fmCIn", 1, 28);
    s.call("Read");
    EXPECT_EQ(s.trace(), "RunBlock, ValidateGroup(1), StatusReady, " + board_report(28) + ", ControlOut");
  }
  {
    Scene<CounterFreqInCtrl> s;
    fm::devlib::inject_fault("fmCFreqIn", 1, 28);
    s.call("Measure");
    EXPECT_EQ(s.trace(), "RunBlock, DataReady, StatusReady, " + board_report(28) + ", ControlOut");
  }
}

TEST(Counters, FreqInRunBlockSeesNewFrequencyOldCount) {
  // 2500 Hz over a gate of 100 ms gives the 250 counts expected at the end.
  ASSERT_EQ(fm::devlib::use_scenario_text("board.0.source.1 = 2500\n"), "");
  Scene<CounterFreqInCtrl> s;
  s.put("GateInterval", fm::Variant(100));
  LONG seen_count = -1, seen_freq = -1;
  // The values are caught inside the handler: Frequency is already new there, while Count is still
  // 0 and gets its 250 after RunBlock.
  s.on(EVENT_RunBlock, [&] {
    seen_count = s.get("Count").lVal;
    seen_freq = s.get("Frequency").lVal;
  });
  s.box.clear_trace();
  EXPECT_EQ(s.call("Measure").lVal, 2500);
  EXPECT_EQ(seen_freq, 2500);
  EXPECT_EQ(seen_count, 0);
  EXPECT_EQ(s.get("Count").lVal, 250);
  EXPECT_EQ(s.trace(), "RunBlock, DataReady, " + kOk);
}

TEST(Counters, StreamDefaultsDifferPerBlock) {
  struct Case {
    const char* block;
    LONG fresh, loaded;
  };
  auto counter_number = [](auto& s, bool from_bag) {
    if (from_bag) {
      auto bag = fm::ole::PropertyBag::create();
      // The old block goes first because its name is used again; the scene's block and driver are
      // then pointed at the new one.
      s.box.remove("Block1");
      auto fresh = fm::make_object<std::remove_reference_t<decltype(*s.block)>>();
      s.block = fresh;
      s.box.add_from_bag(fresh->unknown(), "Block1", bag.get());
      s.driver = fm::DispatchDriver(fm::ComPtr<IDispatch>(fresh->self_dispatch()));
    }
    return s.get("CounterNumber").lVal;
  };
  Scene<CounterReadCtrl> read;
  Scene<Ctr8254ConfigCtrl> c8254;
  Scene<Ctr9513ConfigCtrl> c9513;
  EXPECT_EQ(counter_number(read, false), 1);
  EXPECT_EQ(counter_number(c8254, false), 1);
  EXPECT_EQ(counter_number(c9513, false), 1);
  // An empty bag gives the load default and not the constructor's: the read block has 1 in both,
  // the two configuration blocks 1 when fresh and 0 when loaded.
  EXPECT_EQ(counter_number(read, true), 1);
  EXPECT_EQ(counter_number(c8254, true), 0);
  EXPECT_EQ(counter_number(c9513, true), 0);
}

TEST(Counters, HostPutOfReadValueIsKept) {
  Scene<CounterReadCtrl> s;
  s.put("Value", fm::Variant(5));
  // The put does not show: Value still reads 0.
  EXPECT_EQ(s.get("Value").lVal, 0);
}

}  // namespace
}  // namespace fmdaq
