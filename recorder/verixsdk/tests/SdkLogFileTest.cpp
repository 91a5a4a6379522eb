// The SDK's trace file: line form, Debug levels, emptying, the size warning and its one-box-at-a-time lock,
// and a file that cannot be opened.
#include "recorder/verixsdk/SdkLog.h"
#include "recorder/verixsdk/SdkLogFile.h"

#include "platform/services/Files.h"
#include "platform/services/MachineRoot.h"
#include "platform/win/Clock.h"
#include "platform/win/MessageBox.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

namespace {

using fm::sdk::CSdkLogFile;
using fm::sdk::SdkControlLog;

constexpr const char* kLog = "VerixSDK.log";
// The form in which dialog_log records a box: caption, text and flags, followed by " -> " and the
// button pressed, 1 for OK and 2 for Cancel.
constexpr const char* kWarning = "MessageBox(Log- Warning|Log file length has exceeded the maximum limit|0x1)";

// The fallback text keeps an absent file apart from an empty one, which reads as "".
std::string log_text() { return fm::read_whole_file(fm::map_path(kLog)).value_or("<missing>"); }

// A failed ASSERT leaves only this helper; the calling test records the failure and runs on.
void write_log_file(std::size_t bytes) {
  ASSERT_EQ(fm::replace_file_atomically(fm::map_path(kLog), std::string(bytes, 'x')), 0u);
}

// Holds every box up until released, so a test can look while a warning is open.
class HeldBoxes {
 public:
  // The handler blocks the thread that shows the box until a release is counted. Waiting on the
  // condition gives up the mutex, so the test thread can still look and release meanwhile.
  HeldBoxes() {
    fm::dialog_set_handler([this](const fm::DialogRequest& r, fm::DialogAnswer& a) {
      std::unique_lock lk(m_mu);
      ++m_shown;
      m_cv.notify_all();
      m_cv.wait(lk, [&] { return m_released > 0; });
      --m_released;
      a.button = r.buttons.front();
      return true;
    });
  }
  // The handler holds this object's address, so it must be unset before the members go. A test has
  // to release its boxes and wait for the warnings before this runs.
  ~HeldBoxes() { fm::dialog_set_handler(nullptr); }
  void wait_shown(int n) {
    std::unique_lock lk(m_mu);
    m_cv.wait(lk, [&] { return m_shown >= n; });
  }
  // False when fewer than n boxes came up within the (real) time.
  bool shown_within(int n, std::chrono::milliseconds limit) {
    std::unique_lock lk(m_mu);
    return m_cv.wait_for(lk, limit, [&] { return m_shown >= n; });
  }
  int shown() {
    std::lock_guard lk(m_mu);
    return m_shown;
  }
  void release_one() {
    std::lock_guard lk(m_mu);
    // A count rather than a flag: a release given early is kept, and each one lets exactly one box
    // go.
    ++m_released;
    m_cv.notify_all();
  }

 private:
  std::mutex m_mu;
  std::condition_variable m_cv;
  int m_shown = 0;
  int m_released = 0;
};

class SdkLogFileTest : public ::testing::Test {
 protected:
  // A fixed start, 946684800 being midnight UTC on 1 January 2000, gives the log lines a time
  // stamp that can be compared as text.
  void SetUp() override { fm::clock_set_calendar_start(946684800 + 14 * 3600 + 3 * 60 + 7); }  // 14:03:07
  // Warnings run on their own threads, so none may still be showing a box when the next test
  // starts.
  void TearDown() override { CSdkLogFile::WaitForWarnings(); }
};

TEST_F(SdkLogFileTest, DebugZeroLeavesAnEmptyFileAndLinesAreTimeTwoBlanksTextCrLf) {
  write_log_file(10);
  {
    SdkControlLog log(kLog, 10000, true, 0);
    log.file().Empty();
    log.Line("Start");
    // Empty removed the ten old bytes even at level 0, while the line itself was dropped.
    EXPECT_EQ(log_text(), "");
    log.set_debug(1);
    log.Line("Start");
    log.Line("GetBCInfo: ", 64, 249);
    log.Line("Loop: ", 0);
    log.LineReal("Actual Rate=", 1000);
    // An empty text writes nothing, not even a time stamp: four lines are expected below.
    log.Line("");
  }
  EXPECT_EQ(log_text(), "14:03:07  Start\r\n14:03:07  GetBCInfo:  64 249\r\n14:03:07  Loop:  0\r\n"
                        "14:03:07  Actual Rate= 1000.000000\r\n");
}

TEST_F(SdkLogFileTest, TextsOfAnyLengthAndDebugTwoBoxesWithoutCaption) {
  SdkControlLog log(kLog, 10000, true, 2);
  log.file().Empty();
  const std::string id(300, 'd');
  // Level 2 shows a box for each line, so two lines need two answers.
  fm::dialog_answer_next(IDOK);
  fm::dialog_answer_next(IDOK);
  log.Line(id, 1234567890123LL, -5);
  log.LineReal("big", 1e300);
  const std::string text = log_text();
  EXPECT_NE(text.find(id + " 1234567890123 -5\r\n"), std::string::npos);
  // 1e300 has 301 digits before the point.
  const std::size_t big = text.find("big 1");
  ASSERT_NE(big, std::string::npos);
  // Skips the four characters of "big " and takes the 301 digits, so the check covers length and
  // ending without fixing the digits.
  EXPECT_EQ(text.substr(big), "big " + text.substr(big + 4, 301) + ".000000\r\n");
  EXPECT_EQ(text.substr(big + 4, 301).find_first_not_of("0123456789"), std::string::npos);
  const auto boxes = fm::dialog_records();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].caption, "");
  // The box carries the text without the time stamp that the file has.
  EXPECT_EQ(boxes[0].text, id + " 1234567890123 -5");
  EXPECT_EQ(boxes[0].buttons, std::vector<int>{IDOK});
}

TEST_F(SdkLogFileTest, OverTheLimitWarnsOnceUntilOkAndNeverAfterCancel) {
  // One byte over the 1 KB limit, so the very first line triggers the warning.
  write_log_file(1024 + 1);
  CSdkLogFile log(kLog, 1, true);
  EXPECT_EQ(log.limit_bytes(), 1024u);
  fm::dialog_answer_next(IDOK);
  log.Write("a");
  CSdkLogFile::WaitForWarnings();
  EXPECT_EQ(fm::dialog_log(), std::vector<std::string>{std::string(kWarning) + " -> 1"});
  // OK arms the warning again, so the next line over the limit shows another box; Cancel below
  // disarms it, and "c" and "d" show none.
  EXPECT_TRUE(log.warning_armed());

  fm::dialog_answer_next(IDCANCEL);
  log.Write("b");
  CSdkLogFile::WaitForWarnings();
  EXPECT_FALSE(log.warning_armed());
  log.Write("c");
  log.Write("d");
  CSdkLogFile::WaitForWarnings();
  EXPECT_EQ(fm::dialog_log().size(), 2u);
  EXPECT_EQ(fm::dialog_log().back(), std::string(kWarning) + " -> 2");
  // The file keeps growing past its limit.
  EXPECT_EQ(log_text().size(), 1025u + 4 * 13);
}

TEST_F(SdkLogFileTest, UnderTheLimitNoWarningAndZeroMeansAThousandKilobytes) {
  // 1024000 - 13 + 13 is exactly the limit, and only a size above it warns.
  write_log_file(1024000 - 13);  // the first line ends exactly at the limit
  CSdkLogFile log(kLog, 0, true);
  EXPECT_EQ(log.limit_bytes(), 1024000u);
  log.Write("a");
  CSdkLogFile::WaitForWarnings();
  EXPECT_TRUE(fm::dialog_log().empty());
  EXPECT_TRUE(log.warning_armed());
  fm::dialog_answer_next(IDCANCEL);
  log.Write("b");  // now past the limit
  CSdkLogFile::WaitForWarnings();
  EXPECT_EQ(fm::dialog_log().size(), 1u);
}

TEST_F(SdkLogFileTest, SecondWarningWaitsForTheFirstAndALogMayGoWhileItsBoxIsUp) {
  write_log_file(2048);
  HeldBoxes boxes;
  auto first = std::make_unique<CSdkLogFile>(kLog, 1, true);
  CSdkLogFile second(kLog, 1, true);
  first->Write("first");
  boxes.wait_shown(1);
  second.Write("second");
  first.reset();  // its warning thread holds only the shared flag
  // That something does not happen can only be checked by waiting in real time; the test clock
  // does not help here.
  EXPECT_FALSE(boxes.shown_within(2, std::chrono::milliseconds(200))) << "the second box waits for the first";
  boxes.release_one();
  boxes.wait_shown(2);
  // Without this second release the wait below would never end.
  boxes.release_one();
  CSdkLogFile::WaitForWarnings();
  EXPECT_EQ(fm::dialog_records().size(), 2u);
  EXPECT_TRUE(second.warning_armed());
}

TEST_F(SdkLogFileTest, AFileThatCannotBeOpenedSaysSoOnceAndLogsNothing) {
  // A folder in the file's place makes the open fail.
  std::filesystem::create_directories(fm::map_path(kLog));  // a folder of that name
  fm::dialog_answer_next(IDOK);
  SdkControlLog log(kLog, 10000, true, 1);
  EXPECT_FALSE(log.file().is_open());
  log.file().Empty();
  // Only one answer was queued: the constructor uses it, and neither Empty nor Line may show
  // another box.
  log.Line("Start");
  EXPECT_EQ(fm::dialog_log(), std::vector<std::string>{"MessageBox(Log|Unable to open Log file for writing|0x0) -> 1"});
}

TEST_F(SdkLogFileTest, EachNewLogOfTheSameFileEmptiesItAndBothAppend) {
  SdkControlLog a(kLog, 10000, true, 1);
  a.file().Empty();
  a.Line("one");
  SdkControlLog b(kLog, 10000, true, 1);
  b.file().Empty();
  // The file was emptied through b while a had it open, so a must write at the current end and not
  // at its old position after "one".
  a.Line("two");
  b.Line("three");
  EXPECT_EQ(log_text(), "14:03:07  two\r\n14:03:07  three\r\n");
}

}  // namespace
