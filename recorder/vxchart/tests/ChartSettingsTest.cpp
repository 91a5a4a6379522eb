// The chart's stored settings: their order and defaults, what a load repairs, and the modified flag of every put.
#include "recorder/vxchart/tests/ChartScene.h"

#include "platform/ole/PropertyBag.h"
#include "platform/ole/Stream.h"

#include <limits>

namespace {

using namespace vxchart::testing;
using vxchart::CVxChartCtrl;

// Version 1.0, the extent (16 x 16 pixels), then the chart's items in their order.
std::vector<BYTE> stored(LONG ymin, LONG ymax, SHORT channel, SHORT step, BOOL lock, BOOL marks, SHORT mask) {
  // Builds the expected bytes without the chart's own Save. The items carry no names in the
  // stream, so the order and width of these writes are the format, and a change to either makes
  // charts already stored unreadable.
  auto stream = fm::ole::MemoryStream::create();
  fm::ole::StreamWriter w(stream.get());
  // The major version is in the high word and the minor in the low word.
  w.write_ulong(0x00010000);
  // The extent is in hundredths of a millimetre: 16 pixels at 96 to the inch are 16 * 2540 / 96 =
  // 423.
  w.write_long(423);
  w.write_long(423);
  w.write_long(ymin);
  w.write_long(ymax);
  w.write_short(channel);
  w.write_short(step);
  w.write_bool(lock);
  w.write_bool(marks);
  w.write_short(mask);
  return stream->bytes();
}

std::vector<BYTE> saved_stream(CVxChartCtrl& chart) {
  auto stream = fm::ole::MemoryStream::create();
  EXPECT_EQ(chart.Save(stream.get(), TRUE), S_OK);
  return stream->bytes();
}

TEST_F(ChartTest, TheStreamHoldsTheItemsInOrder) {
  // Before any put the chart must save its defaults, so this line pins them as well as the order.
  EXPECT_EQ(saved_stream(chart()), stored(-32768, 32768, -1, 1, FALSE, FALSE, 0));
  put("Ymin", fm::Variant(-100));
  put("Ymax", fm::Variant(900));
  put("Channel", fm::Variant(static_cast<SHORT>(2)));
  put("Step", fm::Variant(static_cast<SHORT>(7)));
  put("Lock", fm::Variant(true));
  put("MarkKtqEvent", fm::Variant(true));
  put("DigitalMask", fm::Variant(vxchart::PlotBit15));
  const auto bytes = saved_stream(chart());
  // Each item now differs from its default, so an item that is skipped or swapped shows up. Bit 15
  // does not fit a positive SHORT and is compared as the bit pattern 0x8000.
  EXPECT_EQ(bytes, stored(-100, 900, 2, 7, TRUE, TRUE, static_cast<SHORT>(0x8000)));

  // A second container and a new chart make sure that the values read below come from the bytes
  // alone.
  fm::testing::TestContainer box;
  auto loaded = fm::make_object<CVxChartCtrl>();
  auto stream = fm::ole::MemoryStream::create(bytes);
  ASSERT_NE(box.add_from_stream(loaded.get(), "Loaded", stream.get()), nullptr);
  fm::DispatchDriver d(fm::ComPtr<IDispatch>(loaded->self_dispatch()));
  const auto value = [&](const char* name) {
    fm::Variant v;
    EXPECT_EQ(d.get(name, &v), S_OK);
    // The fallback equals none of the expected values, so a result that does not convert fails the
    // comparison.
    return v.to_i4().value_or(-99999);
  };
  EXPECT_EQ(value("Ymin"), -100);
  EXPECT_EQ(value("Ymax"), 900);
  EXPECT_EQ(value("Channel"), 2);
  EXPECT_EQ(value("Step"), 7);
  // A true property reads as VARIANT_TRUE, which is -1, although the stream was written with TRUE,
  // which is 1.
  EXPECT_EQ(value("Lock"), -1);
  EXPECT_EQ(value("MarkKtqEvent"), -1);
  // The mask must come back as 32768 and not sign-extended to -32768.
  EXPECT_EQ(value("DigitalMask"), 0x8000);
  // A load has to set the running step counter too, not just the Step property.
  EXPECT_EQ(loaded->canvas().step_counter(), 7);
  EXPECT_EQ(loaded->scale().centre(), 400);
  EXPECT_EQ(loaded->scale().half_range(), 500);
  box.remove("Loaded");
}

// Stored limits a put could not leave get the range limits; a Step below 1 becomes 1.
TEST(ChartSettings, ALoadRepairsWhatAPutWouldNotLeave) {
  constexpr LONG kGreatest = std::numeric_limits<LONG>::max();
  // Limits closer than the least half range of 16 are spread around their centre: 5 and 6 give
  // centre 5, cut from 5.5, and so -11 to 21. At the top, the centre kGreatest - 1 gives kGreatest
  // - 17 below, while the upper limit is held at kGreatest because 16 more would overflow.
  struct Case {
    const char* what;
    LONG ymin, ymax;
    SHORT step;
    LONG want_min, want_max;
    SHORT want_step;
  } cases[] = {
      {"equal limits", 5, 5, 0, -11, 21, 1},
      {"one apart", 5, 6, -3, -11, 21, 1},
      {"at the top of the range", kGreatest - 1, kGreatest, 9, kGreatest - 17, kGreatest, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The display's colours must be chosen before the scene creates a window, so this object is
    // declared ahead of the scene.
    TrueColourDisplay display;
    auto bag = fm::ole::PropertyBag::create();
    bag->WriteProperty("Ymin", fm::Variant(c.ymin));
    bag->WriteProperty("Ymax", fm::Variant(c.ymax));
    bag->WriteProperty("Step", fm::Variant(c.step));
    fm::testing::BlockScene<CVxChartCtrl> s(true, bag.get());
    EXPECT_EQ(s.get("Ymin").to_i4().value_or(0), c.want_min);
    EXPECT_EQ(s.get("Ymax").to_i4().value_or(0), c.want_max);
    EXPECT_EQ(s.get("Step").to_i4().value_or(0), c.want_step);
    EXPECT_EQ(s.block->canvas().step_counter(), c.want_step);
    // Samples far below the centre are drawn off the chart, without overflow and quickly.
    ASSERT_EQ(s.box.site("Block1")->activate(RECT{0, 0, 200, 100}), S_OK);
    // Neighbouring samples swing between the two ends of the 16-bit range, which gives the longest
    // possible lines, 5000 scans of them.
    const auto words = sample_matrix(1, 5000, [](int, int i) { return i % 2 ? -32768 : 32767; });
    s.call("Chart", {words});
    const auto& traces = *fm::gdi::bitmap_surface(s.block->canvas().trace_bitmap());
    // With limits near kGreatest no 16-bit sample comes near the chart, so the bitmap stays white
    // and the helper returns the width, 200. The other limits, -11 to 21, lie inside the swing and
    // must show ink.
    if (c.ymax == kGreatest) {
      EXPECT_EQ(first_inked_column(traces), 200);
    } else {
      EXPECT_LT(first_inked_column(traces), 200);
    }
    s.box.site("Block1")->deactivate();
  }
}

TEST_F(ChartTest, EveryPutMarksTheChartModified) {
  place();
  // The cases run in order on one chart: Step 0 and Xmax 5000 follow an accepted value of the same
  // property. A refused put still returns S_OK and still marks the chart modified.
  struct Case {
    const char* name;
    fm::Variant value;
  } cases[] = {
      {"Ymin", fm::Variant(-10)},         {"Ymax", fm::Variant(10)},
      {"Channel", fm::Variant(static_cast<SHORT>(1))}, {"Step", fm::Variant(static_cast<SHORT>(3))},
      {"Step", fm::Variant(static_cast<SHORT>(0))},    {"Lock", fm::Variant(true)},
      {"Xmax", fm::Variant(150)},         {"Xmax", fm::Variant(5000)},
      {"MarkKtqEvent", fm::Variant(true)}, {"DigitalMask", fm::Variant(4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The flag is cleared before every put, so that one put cannot pass on the mark of the one
    // before.
    scene.box.clear_modified("Block1");
    ASSERT_FALSE(scene.box.modified("Block1"));
    put(c.name, c.value);
    EXPECT_TRUE(scene.box.modified("Block1"));
  }
  EXPECT_EQ(get_long("Step"), 3);  // 0 was refused
  // 5000 was not taken, so the earlier 150 stands.
  EXPECT_EQ(get_long("Xmax"), 150);
}

}  // namespace
