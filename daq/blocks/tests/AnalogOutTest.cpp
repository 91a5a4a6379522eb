/*
 * Checks the single-value output block through property puts, reading the outcome from its
 * properties, the event trace and the simulator's log of board writes. In a scene built with
 * false, design mode, a refused put fails with a fault text; in run mode it returns S_OK and the
 * refusal shows in StatusCode and an event. Putting FlowmeshInfo 6 to true makes the block count
 * as wired, so that a put of Value runs it and writes to the board; an unwired block writes when
 * Output is called.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "daq/blocks/AnalogOutCtrl.h"
#include "daq/blocks/tests/SceneSupport.h"
#include "platform/devlib/Devlib.h"
#include "platform/devlib/Simulator.h"
#include "platform/ole/Stream.h"

namespace {

using namespace fmdaq;
using namespace fmdaq::testing;
using Out = Scene<AnalogOutCtrl>;

// The library does the conversion, so expected counts follow the simulated board's resolution. The
// defaults match a block whose Range and Board were not put.
WORD counts_for(float volts, INT range = 0, INT board = 0) {
  WORD c = 0;
  fmFromEngUnits(board, range, volts, &c);
  return c;
}

// The writes the board saw, as "channel:count" items.
std::string writes() {
  // Items keep the order of the log, and repeated writes stay separate, so a test can tell one
  // write from two.
  std::string r;
  for (const auto& w : fm::devlib::write_log())
    if (w.kind == fm::devlib::WriteKind::AOut)
      r += (r.empty() ? "" : " ") + std::to_string(w.channel) + ":" + std::to_string(w.value);
  return r;
}

// %f prints six decimals, so a maximum of 5 reads 5.000000; the block's fault text must match to
// the character.
std::string between_volts(const BoardRange& r) {
  char text[160];
  std::snprintf(text, sizeof text, "Value must be between %f and %f volts.", static_cast<double>(r.MinVolts),
                static_cast<double>(r.MaxVolts));
  return text;
}

struct ValueCase {
  const char* what;
  bool run_mode;
  double over_full_scale_in_counts;  // NaN: below MinVolts
  const char* text;                  // a non-number when set
  bool accepted;
};

TEST(AnalogOut, ValuePutsAgainstTheLimits) {
  // In design mode the top limit gives way by 0.4 of a count but not by 0.6; run mode lets 0.6
  // pass as well. A value 0.01 V under the bottom is refused in both.
  const ValueCase cases[] = {
      {"0.4 count over full scale, design", false, 0.4, nullptr, true},
      {"0.6 count over, design", false, 0.6, nullptr, false},
      {"0.6 count over, run", true, 0.6, nullptr, true},
      {"below the bottom, design", false, -1, nullptr, false},
      {"below the bottom, run", true, -1, nullptr, false},
      {"not a number", false, 0, "abc", false},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.what);
    Out s(!c.run_mode ? false : true);
    const BoardRange r = s.block->limits();
    // A negative entry picks the value under the bottom. Otherwise the entry is a part of one
    // count above the top: 0.4 gives MaxVolts + 0.4 * VoltsPerCount.
    const float v = c.over_full_scale_in_counts < 0 ? r.MinVolts - 0.01f
                                                    : r.MaxVolts + static_cast<float>(c.over_full_scale_in_counts) * r.VoltsPerCount;
    const HRESULT hr = c.text ? s.put("Value", fm::Variant(c.text)) : s.put("Value", fm::Variant(v));
    const std::string expected_text = c.text ? "Value must be a valid number." : between_volts(r);
    if (c.accepted) {
      EXPECT_EQ(hr, S_OK);
      // An accepted value is kept as it was put, not cut back to MaxVolts.
      EXPECT_EQ(s.get("Value").fltVal, v);
    } else if (!c.run_mode) {
      EXPECT_EQ(hr, kInvalidPropertyValue);
      EXPECT_EQ(s.driver.fault().description, expected_text);
      EXPECT_EQ(s.get("Value").fltVal, 0.0f);
    } else {
      EXPECT_EQ(hr, S_OK);  // reported, not raised
      EXPECT_EQ(s.get("StatusCode").lVal, kInvalidPropertyValue);
      EXPECT_NE(s.trace().find("ErrorOccurred(-2146827908,"), std::string::npos) << s.trace();
      EXPECT_EQ(s.get("Value").fltVal, 0.0f);
    }
  }
}

TEST(AnalogOut, ARangeChangeClampsTheValueBeforeItsOwnInput) {
  Out s;
  s.put("Range", fm::Variant(1));  // +-10 V
  s.put("Value", fm::Variant(7.5f));
  s.put_indexed("FlowmeshInfo", fm::Variant(6), fm::Variant(true));
  fm::devlib::clear_write_log();
  s.box.clear_trace();
  // 7.5 V lies above the top of range 0, so the block lowers Value to that top instead of refusing
  // the new range.
  s.put("Range", fm::Variant(0));
  const float top = s.block->limits().MaxVolts;
  EXPECT_EQ(s.get("Value").fltVal, top);
  // the clamped Value put runs the block, then the Range's own input runs it again
  const std::string count = std::to_string(counts_for(top));
  // Both writes carry the clamped count, so the new range and the new value were in place before
  // the first of them.
  EXPECT_EQ(writes(), "0:" + count + " 0:" + count);
}

TEST(AnalogOut, DataFormatConvertsTheValueThroughTheBoard) {
  Out s(false);
  s.put("Value", fm::Variant(2.5f));
  s.put("DataFormat", fm::Variant(0));
  fm::Variant v = s.get("Value");
  ASSERT_EQ(v.vt, VT_I4);
  EXPECT_EQ(v.lVal, counts_for(2.5f));
  s.put("DataFormat", fm::Variant(1));
  v = s.get("Value");
  ASSERT_EQ(v.vt, VT_R4);
  // The way back starts from a whole count and may miss 2.5 by a fraction of one, so the library's
  // inverse is the yardstick.
  float back = 0;
  fmToEngUnits(0, 0, counts_for(2.5f), &back);
  EXPECT_EQ(v.fltVal, back);
}

TEST(AnalogOut, ABoardWithOneChannelTurnsChannelThreeIntoZero) {
  ASSERT_EQ(fm::devlib::use_scenario_text("board.1.da_channels = 1"), "");
  Out s(false);
  s.put("Channel", fm::Variant(3));
  // Channel has to be put first: it is the change to a board with channel 0 alone that resets it.
  s.put("Board", fm::Variant(1));
  EXPECT_EQ(s.get("Channel").lVal, 0);
}

// A 12-bit board converts +5 V to 4095; the 0xE03 type keeps the full 16-bit count range all the same.
TEST(AnalogOut, TheE03BoardKeepsSixteenBitCounts) {
  struct Case {
    const char* type;
    WORD max_counts;
    const char* count_4096;  // "": accepted at design time, else the refusal
  };
  const Case cases[] = {
      {"0xE03", 0xFFFF, ""},
      {"0", 4095, "Value must be between 0 and 4095."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // Clears the board 3 set up by the previous case before the new scenario text is applied.
    fm::devlib::reset_for_test();
    ASSERT_EQ(fm::devlib::use_scenario_text(std::string("board.3.present = yes\nboard.3.bits = 12\nboard.3.type = ") +
                                            c.type + "\n"),
              "");
    Out s(false);
    s.put("DataFormat", fm::Variant(0));
    s.put("Board", fm::Variant(3));
    EXPECT_EQ(s.block->limits().MaxCounts, c.max_counts);
    EXPECT_EQ(s.block->limits().MaxVolts, 5.0f);
    // 4096 is the first count beyond 12 bits, whose largest is 2^12 - 1 = 4095, so it separates
    // the two board types.
    const HRESULT hr = s.put("Value", fm::Variant(4096));
    if (*c.count_4096) {
      EXPECT_EQ(hr, kInvalidPropertyValue);
      EXPECT_EQ(s.driver.fault().description, c.count_4096);
    } else {
      EXPECT_EQ(hr, S_OK);
      EXPECT_EQ(s.get("Value").lVal, 4096);
    }
  }
}

TEST(AnalogOut, WiredPutsWriteAndACancelledRunDoesNothing) {
  Out s;
  s.put_indexed("FlowmeshInfo", fm::Variant(6), fm::Variant(true));
  s.put("Value", fm::Variant(1.0f));
  EXPECT_EQ(s.trace(), "RunBlock, StatusReady, ErrorOut(self,0,\"No Errors\"), ControlOut");
  EXPECT_EQ(writes(), "0:" + std::to_string(counts_for(1.0f)));

  fm::devlib::clear_write_log();
  s.box.clear_trace();
  // The handler runs inside the Value put, after RunBlock is raised and before the board is
  // written, so the cancel still stops the write. StatusReady and ControlOut are then left out
  // too.
  s.on(EVENT_RunBlock, [&] { s.put("CancelBlock", fm::Variant(true)); });
  s.put("Value", fm::Variant(2.0f));
  EXPECT_EQ(s.trace(), "RunBlock, ValidateGroup(0)");
  EXPECT_EQ(writes(), "");
}

TEST(AnalogOut, OutputOnAnUnwiredBlockWrites) {
  Out s;
  s.put("Channel", fm::Variant(1));
  s.put("DataFormat", fm::Variant(0));
  s.put("Value", fm::Variant(1234));
  // Without the wiring the puts only store their values. Output then sends 1234 unconverted, since
  // DataFormat 0 means counts.
  EXPECT_EQ(writes(), "");
  s.call("Output");
  EXPECT_EQ(writes(), "1:1234");
}

// The LED drives: range 114 is 0 to 1 V, and the sliders' values pass in run mode.
TEST(AnalogOut, TheLedDriveRange) {
  Out s;
  s.put_indexed("FlowmeshInfo", fm::Variant(6), fm::Variant(true));
  s.put("Range", fm::Variant(114));
  EXPECT_EQ(s.block->limits().MinVolts, 0.0f);
  EXPECT_EQ(s.block->limits().MaxVolts, 1.0f);
  fm::devlib::clear_write_log();
  for (float v : {0.0f, 0.35f, 1.0f}) EXPECT_EQ(s.put("Value", fm::Variant(v)), S_OK);
  EXPECT_EQ(writes(), "0:0 0:" + std::to_string(counts_for(0.35f, 114)) + " 0:" + std::to_string(counts_for(1.0f, 114)));
  // In run mode a refused put also returns S_OK, so the results in the loop prove little without
  // this check.
  EXPECT_EQ(s.get("StatusCode").lVal, 0);
}

TEST(AnalogOut, FailedWritesAreReportedMarked) {
  Out s;
  s.put("Channel", fm::Variant(9));  // the board has two D/A channels
  s.call("Output");
  // The library's error number comes back with kBoardCodeMark or-ed in, so comparing with the bare
  // number would not match.
  EXPECT_EQ(s.get("StatusCode").lVal, kBoardCodeMark | fm::devlib::kBadDaChannel);
}

TEST(AnalogOut, StoredOrder) {
  auto stream = fm::ole::MemoryStream::create();
  {
    Out s(false);
    s.put("Channel", fm::Variant(1));
    s.put("Range", fm::Variant(114));
    ASSERT_EQ(s.box.site("Block1")->save(stream.get()), S_OK);
  }
  // Saving left the position behind the last field; reading has to start at the first.
  stream->Seek(0, 0, nullptr);
  fm::ole::StreamReader r(stream.get());
  ULONG version = 0;
  // The -1 values cannot be mistaken for the expected ones if a read stores nothing.
  LONG cx, cy, board, type, channel = -1, range = -1, format = -1;
  std::string tag;
  // The stream is read by position, without field names, so these calls must follow the order in
  // which the block saves. A field added or moved there shifts everything after it.
  r.read_ulong(version);
  r.read_long(cx);
  r.read_long(cy);
  r.read_long(board);
  r.read_string(tag);
  r.read_long(type);
  r.read_long(channel);
  r.read_long(range);
  r.read_long(format);
  EXPECT_EQ(version, 0x10000u);
  EXPECT_EQ(channel, 1);
  EXPECT_EQ(range, 114);
  // DataFormat was not put, so this is its default, volts.
  EXPECT_EQ(format, 1);
}

}  // namespace
