/*
 * Changes a channel's calibration directly in the header and checks what the refresh then draws
 * and records. Pictures of the label margin show whether the labels follow the new slope and
 * units, and a flag in the file state tells a recorded channel's change from a refresh that
 * concerns none.
 */
#include "browser/interaction/RefreshAfterCalibration.h"
#include "browser/readouts/Readouts.h"
#include "browser/testing/ShownFileTest.h"

#include <gtest/gtest.h>

namespace kestraex {
namespace {

using kestra::testing::KestraFixture;
using testing::Unmarked;

// Two channels at a level of 1000 counts, the data display on so that the labels show the value under the cursor.
KestraFixture Level() {
  KestraFixture f(254, 2);
  f.withScans(2000, [](std::uint64_t, std::uint16_t ch) -> std::uint16_t { return Unmarked(1000, ch); });
  f.header().StripCount = 2;
  f.header().StripChannels[0] = 0;
  f.header().StripChannels[1] = 1;
  f.header().DisplayFlags = 0x17;
  f.header().DisplayFlags2 = 0x05;
  return f;
}

class RefreshAfterCalibrationTest : public testing::ShownFileTest {
 protected:
  std::string Labels() { return shown->Picture(0, b().Start.LabelMargin - 1, 0, b().View.PlotHeight - 1); }
};

TEST_F(RefreshAfterCalibrationTest, TheCalibratedChannelsLabelsShowTheNewValuesAndTheChangeIsKept) {
  Show(Level());
  b().View.SelectedStrip = 0;
  DrawAllLabels(b());
  const std::string before = Labels();
  b().Header.Channels[0].Slope *= 2;
  kestra::SetUnitsTag(b().Header.Channels[0], "mV");
  RefreshAfterCalibration(b());
  const std::string refreshed = Labels();
  EXPECT_NE(refreshed, before);
  DrawAllLabels(b());
  // A full redraw after the refresh must change nothing, which shows that the refresh left no
  // label with an old value.
  EXPECT_EQ(refreshed, Labels());
  EXPECT_TRUE(b().File.CalibrationChanged);
}

TEST_F(RefreshAfterCalibrationTest, TheResultChannelIsRedrawnWithoutMarkingACalibrationChange) {
  Show(Level());
  b().View.ResultShown = true;
  // The recorded channels are 0 and 1, so index 2, one past them, is the result channel.
  b().Header.StripChannels[1] = 2;
  b().View.SelectedStrip = 1;
  RefreshAfterCalibration(b());
  EXPECT_FALSE(b().File.CalibrationChanged);
  // With -1 no strip is selected, and the refresh must leave the flag alone then too.
  b().View.SelectedStrip = -1;
  RefreshAfterCalibration(b());
  EXPECT_FALSE(b().File.CalibrationChanged);
}

}  // namespace
}  // namespace kestraex
