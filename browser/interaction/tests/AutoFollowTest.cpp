/*
 * Drives a browser started with "-A *" against a recording that grows, ends and is succeeded by
 * another. SetUp puts the INI line and the first file on disk and then starts the browser; the
 * tests send autoscroll ticks, change the files between ticks and read back the scan under the
 * cursor. The INI file is the channel by which a test names the next recording, and start times
 * decide whether it counts as newer.
 */
#include "browser/app/PlaybackWindow.h"
#include "browser/interaction/Scrolling.h"
#include "browser/testing/MachineFiles.h"
#include "browser/testing/RunningBrowser.h"
#include "browser/view/Layout.h"
#include "browser/view/ViewUpdates.h"
#include "platform/services/MachineRoot.h"
#include "platform/win/Window.h"
#include "recorder/kestra/testing/KestraFixture.h"

#include <gtest/gtest.h>

#include <fstream>

namespace kestraex {
namespace {

using kestra::testing::KestraFixture;

constexpr const char* kFirst = "C:\\KESTRA\\a.ktq";
constexpr const char* kNext = "C:\\KESTRA\\b.ktq";
constexpr std::uint32_t kStart = 1798380000;

// At 0.001 s a scan, 20000 scans last 20 s, so starts 60 s apart never overlap.
KestraFixture Recording(std::uint64_t scans, std::uint32_t start) {
  KestraFixture f(254, 2);
  f.withScans(scans);
  f.header().StripCount = 2;
  f.header().StripChannels[1] = 1;
  f.header().StartTime = start;
  f.header().SampleInterval = 0.001;
  return f;
}

// The recorder writes into the file the browser holds open: in place, never by replacing it.
void WriteInPlace(const char* name, const std::vector<std::uint8_t>& image) {
  // Opening with both in and out keeps the existing file and its length; out alone would truncate
  // it under the browser's open handle.
  std::fstream out(fm::map_path(name), std::ios::in | std::ios::out | std::ios::binary);
  out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
}

class AutoFollowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::WriteWindowsText("C:\\KESTRA\\AUTORCRD.INI", "a.ktq\r\n");
    testing::WriteWindowsFile(kFirst, Recording(20000, kStart).growing().build());
    ASSERT_TRUE(run.Start("-A *"));
    ASSERT_TRUE(b.File.FileOpen);
  }
  // The word is brought up to date from the column first, then divided by the channel count: word
  // 39998 of two channels is scan 19999.
  std::int64_t CursorScan() {
    CursorWordFromColumn(b);
    return b.View.CursorWord / b.File.ChannelCount;
  }
  // Timer 2 until the view stops moving or another file is open.
  void Autoscroll(int steps) {
    for (int k = 0; k < steps && b.Win.Autoscroll && b.File.DataFilePath == kFirst; ++k)
      SendMessage(run.Main(), WM_TIMER, kAutoscrollTimer, 0);
  }
  testing::RunningBrowser run;
  Browser& b = run.b;
};

TEST_F(AutoFollowTest, AGrowingFileIsFollowedToItsEnd) {
  EXPECT_TRUE(b.Win.Autoscroll);
  EXPECT_EQ(b.Win.AutoscrollDirection, 1);
  Autoscroll(2000);
  EXPECT_EQ(CursorScan(), 19999);
  WriteInPlace(kFirst, Recording(30000, kStart).growing().build());
  Autoscroll(3);
  EXPECT_TRUE(b.Win.Autoscroll);
  EXPECT_EQ(ScansInFile(b), 30000);
  EXPECT_EQ(CursorScan(), 29999);
}

TEST_F(AutoFollowTest, AFinishedRecordingGivesWayToTheNewerFileTheRecorderNames) {
  Autoscroll(2000);
  ASSERT_EQ(CursorScan(), 19999);
  // The newer file and its INI line are in place before the first file is rewritten without its
  // growing state, so the tick that finds the recording finished can already find its successor.
  testing::WriteWindowsFile(kNext, Recording(5000, kStart + 60).growing().build());
  testing::WriteWindowsText("C:\\KESTRA\\AUTORCRD.INI", "b.ktq\r\n");
  WriteInPlace(kFirst, Recording(20000, kStart).build());
  Autoscroll(3);
  EXPECT_EQ(b.File.DataFilePath, kNext);
  EXPECT_EQ(CursorScan(), 4999);
  // The fit's size change starts autoscroll again for the new recording.
  EXPECT_TRUE(b.Win.Autoscroll);
  EXPECT_TRUE(b.Input.AutoStarted);
}

TEST_F(AutoFollowTest, AnOlderFileNamedByTheRecorderReopensTheFinishedOne) {
  Autoscroll(2000);
  // A start 60 s before the first file's makes the named file older, so the finished recording
  // stays open, at its last scan 19999 and with autoscroll off.
  testing::WriteWindowsFile(kNext, Recording(5000, kStart - 60).growing().build());
  testing::WriteWindowsText("C:\\KESTRA\\AUTORCRD.INI", "b.ktq\r\n");
  WriteInPlace(kFirst, Recording(20000, kStart).build());
  Autoscroll(3);
  EXPECT_EQ(b.File.DataFilePath, kFirst);
  EXPECT_TRUE(b.File.FileOpen);
  EXPECT_EQ(CursorScan(), 19999);
  EXPECT_FALSE(b.Win.Autoscroll);
}

}  // namespace
}  // namespace kestraex
