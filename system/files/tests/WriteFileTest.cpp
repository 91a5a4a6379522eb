// FMWriteFile writing delimited text files: when a new file starts and what it begins with, replacing and
// appending, the overwrite question, arrays, headers and recordsets, the closing time, failures and settings.
#include "system/files/WriteFileCtrl.h"

#include "platform/com/SafeArray.h"
#include "platform/ole/PropertyBag.h"
#include "platform/services/Files.h"
#include "platform/services/MachineRoot.h"
#include "platform/services/Recordset.h"
#include "platform/win/Clock.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Messages.h"
#include "system/tests/SystemScene.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using fmsystem::CFMWriteFileCtrl;
using fmsystem::testing::failed_run;
using fmsystem::testing::kRun;
using fmsystem::testing::Scene;

std::string file(const std::string& windows_path) {
  std::ifstream in(fm::map_path(windows_path), std::ios::binary);
  if (!in) return "<none>";
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

fm::Variant texts(std::vector<const char*> items) {
  fm::SafeArray a = fm::SafeArray::create_vector(VT_BSTR, static_cast<ULONG>(items.size()));
  for (std::size_t i = 0; i < items.size(); ++i) a.elements<BSTR>()[i] = fm::alloc_bstr_utf8(items[i]);
  return fm::Variant(std::move(a));
}

struct Writer : Scene<CFMWriteFileCtrl> {
  Writer(const char* name, LONG replace = 0, LONG max_lines = 0, const char* header = nullptr) {
    wire();
    put("ReplaceExisting", fm::Variant(replace));
    put("MaxLinesPerFile", fm::Variant(max_lines));
    if (header) put("Header", fm::Variant(header));
    put("FileName", fm::Variant(name));
    box.clear_trace();
  }
  // Writes one value; answers LineCount.
  LONG write(const fm::Variant& v) {
    put("Value", v);
    return *get("LineCount").to_i4();
  }
};

class WriteFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(fm::map_path("C:\\data"));
    fm::set_current_directory("C:\\data");
  }
};

TEST_F(WriteFileTest, AppendingWithAHeader) {
  std::ofstream(fm::map_path("C:\\data\\data.csv"), std::ios::binary) << "old\r\n";
  Writer w("data.csv", 0, 0, "Time,Value");
  EXPECT_EQ(w.write(fm::Variant(1.0)), 1);
  EXPECT_EQ(w.trace(), kRun);
  EXPECT_EQ(w.write(fm::Variant(2.5)), 2);
  EXPECT_EQ(file("C:\\data\\data.csv"), "old\r\nTime,Value\r\n1.000\r\n2.500\r\n");
}

TEST_F(WriteFileTest, NewFilesByLimitAndReplaceOption) {
  struct Case {
    const char* name;
    LONG replace;
    LONG max_lines;
    std::vector<LONG> counts;
    std::vector<std::pair<const char*, const char*>> files;
  } cases[] = {
      {"run&.csv", 0, 3, {1, 2, 3, 1, 2, 3},
       {{"run1.csv", "H\r\n1.000\r\n2.000\r\n3.000\r\n"}, {"run2.csv", "H\r\n4.000\r\n5.000\r\n6.000\r\n"}}},
      // Reaching the limit replaces the same file again: the earlier lines are lost.
      {"fixed.csv", 1, 4, {1, 2, 3, 4, 1, 2}, {{"fixed.csv", "H\r\n5.000\r\n6.000\r\n"}}},
      {"every.csv", 2, 0, {1, 1, 1, 1, 1, 1}, {{"every.csv", "H\r\n6.000\r\n"}}},
      {"each&.csv", 2, 0, {1, 1, 1, 1, 1, 1}, {{"each1.csv", "H\r\n1.000\r\n"}, {"each6.csv", "H\r\n6.000\r\n"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(fm::map_path(std::string("C:\\data\\") + c.name), std::ios::binary) << "existing\r\n";
    Writer w(c.name, c.replace, c.max_lines, "H");
    std::vector<LONG> counts;
    for (int i = 1; i <= 6; ++i) counts.push_back(w.write(fm::Variant(double(i))));
    EXPECT_EQ(counts, c.counts);
    for (const auto& [name, text] : c.files) EXPECT_EQ(file(std::string("C:\\data\\") + name), text) << name;
  }
}

TEST_F(WriteFileTest, TheOverwriteQuestion) {
  std::ofstream(fm::map_path("C:\\data\\keep.csv"), std::ios::binary) << "precious\r\n";
  Writer w("keep.csv", 1);
  w.put("WarnOnOverwrite", fm::Variant(true));
  w.box.clear_trace();
  fm::dialog_answer_next(IDNO, "keep.csv will be overwritten. Continue?");
  w.write(fm::Variant(1.0));
  EXPECT_EQ(w.trace(), failed_run(static_cast<HRESULT>(0x8007001D)));
  EXPECT_EQ(file("C:\\data\\keep.csv"), "precious\r\n");
  fm::dialog_answer_next(IDYES, "keep.csv will be overwritten. Continue?");
  w.write(fm::Variant(2.0));
  EXPECT_EQ(file("C:\\data\\keep.csv"), "2.000\r\n");
  EXPECT_EQ(fm::dialog_pending_answers(), 0u);
}

TEST_F(WriteFileTest, ArraysHeadersAndRecordsets) {
  Writer w("arrays.csv");
  w.put("Precision", fm::Variant(SHORT{1}));
  fm::SafeArray a = fm::SafeArray::create(VT_R8, {{2}, {3}});
  for (int i = 0; i < 6; ++i) a.elements<double>()[i] = i + 0.25;
  EXPECT_EQ(w.write(fm::Variant(std::move(a))), 3);
  EXPECT_EQ(file("C:\\data\\arrays.csv"), "0.2,1.2,\r\n2.2,3.2,\r\n4.2,5.2,\r\n");

  Writer h("header.csv");
  h.put("Header", texts({"Time", "Value"}));
  h.write(fm::Variant(LONG{7}));
  EXPECT_EQ(file("C:\\data\\header.csv"), "Time, Value, \r\n7\r\n");

  Writer r("records.csv");
  auto rs = fm::make_memory_recordset({"Name", "Age"}, {{fm::Variant("Bob"), fm::Variant(LONG{30})},
                                                        {fm::Variant("Amy"), fm::Variant()}});
  fm::Variant object;
  object.vt = VT_UNKNOWN;
  object.punkVal = rs.get();
  rs->AddRef();
  r.put("Recordset", object);
  EXPECT_EQ(r.get("LineCount").to_i4(), 3);
  EXPECT_EQ(file("C:\\data\\records.csv"), "Name,Age,\r\nBob,30,\r\nAmy,,\r\n");  // a value without text: empty
  EXPECT_TRUE(FAILED(r.driver.get("Recordset", &object)));

  // A recordset that fails part-way writes nothing: no rows with whole columns empty.
  Writer partial("partial.csv");
  auto broken = fm::make_memory_recordset({"A"}, {{fm::Variant(LONG{1})}, {fm::Variant(LONG{2})}}, -2, 1);
  fm::Variant o2;
  o2.vt = VT_UNKNOWN;
  o2.punkVal = broken.get();
  broken->AddRef();
  partial.put("Recordset", o2);
  EXPECT_EQ(partial.trace(), failed_run(static_cast<HRESULT>(0x80028CA0)));
  EXPECT_EQ(file("C:\\data\\partial.csv"), "<none>");
  EXPECT_EQ(partial.get("LineCount").to_i4(), 0);
}

TEST_F(WriteFileTest, Failures) {
  Writer none("");
  none.write(fm::Variant(1.0));
  EXPECT_EQ(none.trace(), failed_run(static_cast<HRESULT>(0x80070002)));

  Writer nowhere("C:\\missing\\x.csv");
  nowhere.write(fm::Variant(1.0));
  EXPECT_EQ(nowhere.trace(), failed_run(static_cast<HRESULT>(0x8007001D)));

  // Before any put the value is 0.0.
  Writer w("types.csv", 0, 0, "H");
  w.call("Operate");
  EXPECT_EQ(file("C:\\data\\types.csv"), "H\r\n0.000\r\n");
}

// A value that cannot be written is refused before the file is touched: nothing is created or replaced, and the
// next good write starts the file the refused one would have started.
TEST_F(WriteFileTest, ARefusedValueKeepsTheFile) {
  fm::SafeArray cube = fm::SafeArray::create(VT_R8, {{2}, {2}, {2}});
  const struct Case {
    const char* what;
    fm::Variant value;
    HRESULT code;
  } cases[] = {
      {"empty", fm::Variant(), static_cast<HRESULT>(0x80028CA0)},
      {"three dimensions", fm::Variant(std::move(cube)), static_cast<HRESULT>(0x80028CA1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* name : {"run1.csv", "run2.csv"})
      std::ofstream(fm::map_path(std::string("C:\\data\\") + name), std::ios::binary) << "precious\r\n";
    Writer w("run&.csv", 1, 0, "H");
    w.write(c.value);
    EXPECT_EQ(w.trace(), failed_run(c.code));
    EXPECT_EQ(file("C:\\data\\run1.csv"), "precious\r\n");
    EXPECT_EQ(w.get("LineCount").to_i4(), 0);
    EXPECT_EQ(w.write(fm::Variant(5.0)), 1);
    EXPECT_EQ(file("C:\\data\\run1.csv"), "H\r\n5.000\r\n");
    EXPECT_EQ(file("C:\\data\\run2.csv"), "precious\r\n");
  }
}

// A replace the disk does not take leaves the old file, the line count and the new file that was due.
TEST_F(WriteFileTest, AFailedReplaceKeepsTheNewFileDue) {
  Writer w("fixed.csv", 1, 2, "H");
  w.write(fm::Variant(1.0));
  EXPECT_EQ(w.write(fm::Variant(2.0)), 2);
  fm::set_disk_full_for_test(true);
  w.box.clear_trace();
  EXPECT_EQ(w.write(fm::Variant(3.0)), 2);
  fm::set_disk_full_for_test(false);
  EXPECT_EQ(w.trace(), failed_run(static_cast<HRESULT>(0x8007001D)));
  EXPECT_EQ(file("C:\\data\\fixed.csv"), "H\r\n1.000\r\n2.000\r\n");
  EXPECT_EQ(w.write(fm::Variant(4.0)), 1);
  EXPECT_EQ(file("C:\\data\\fixed.csv"), "H\r\n4.000\r\n");
}

TEST_F(WriteFileTest, TheClosingTimeStartsTheNextFile) {
  fm::clock_set_calendar_start(1797699600);  // 2026-12-20 17:00:00 UTC
  Writer w("day&.csv");
  w.put("TimeToClose", fm::Variant(0.75));  // 18:00
  w.put("UseTimeToClose", fm::Variant(true));
  EXPECT_TRUE(w.block->close_timer_running());
  w.write(fm::Variant(1.0));
  fm::run_loop_for_ms(3599000);
  EXPECT_TRUE(w.block->close_timer_running());
  fm::run_loop_for_ms(2000);
  EXPECT_FALSE(w.block->close_timer_running());
  EXPECT_EQ(file("C:\\data\\day2.csv"), "<none>");  // nothing is written when the time comes
  w.write(fm::Variant(2.0));
  EXPECT_EQ(file("C:\\data\\day2.csv"), "2.000\r\n");
  EXPECT_TRUE(w.block->close_timer_running());  // again for the next day

  // The span is taken in milliseconds, rounded up: the same time of day waits a whole day, an earlier one until
  // tomorrow, and one less than a second ahead still comes due.
  const struct Case {
    double ahead_s;
    std::int64_t due_ms;
  } cases[] = {{0, 86'400'000}, {0.4, 400}, {-43'201, 43'199'000}, {2, 2000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.due_ms);
    const double now = static_cast<double>(fm::clock_unix_us() % 86'400'000'000) / 86'400'000'000.0;
    Writer t("t&.csv");
    t.put("TimeToClose", fm::Variant(now + c.ahead_s / 86400.0));
    t.put("UseTimeToClose", fm::Variant(true));
    fm::run_loop_for_ms(c.due_ms - 1);
    EXPECT_TRUE(t.block->close_timer_running());
    fm::run_loop_for_ms(1);
    EXPECT_FALSE(t.block->close_timer_running());
  }
}

// A closing time 0.4 s ahead comes due, and the write after it starts the next file and the next day's timer.
TEST_F(WriteFileTest, AClosingTimeUnderASecondAheadStillChangesTheFile) {
  fm::clock_set_calendar_start(1797699600);  // 17:00:00
  Writer w("day&.csv");
  w.write(fm::Variant(1.0));
  w.put("TimeToClose", fm::Variant((3600 * 17 + 0.4) / 86400.0));
  w.put("UseTimeToClose", fm::Variant(true));
  fm::run_loop_for_ms(400);
  EXPECT_FALSE(w.block->close_timer_running());
  w.write(fm::Variant(2.0));
  EXPECT_EQ(file("C:\\data\\day1.csv"), "1.000\r\n");
  EXPECT_EQ(file("C:\\data\\day2.csv"), "2.000\r\n");
  ASSERT_TRUE(w.block->close_timer_running());

  // Turning the closing time off leaves the running timer alone: one more file starts, and no timer follows.
  w.put("UseTimeToClose", fm::Variant(false));
  fm::run_loop_for_ms(86'400'000 - 1);
  EXPECT_TRUE(w.block->close_timer_running());
  fm::run_loop_for_ms(1);
  EXPECT_FALSE(w.block->close_timer_running());
  w.write(fm::Variant(3.0));
  EXPECT_EQ(file("C:\\data\\day3.csv"), "3.000\r\n");
  EXPECT_FALSE(w.block->close_timer_running());
}

// ReplaceExisting marks an input arrived without running, so the next valid group runs the block.
TEST_F(WriteFileTest, AReplaceExistingPutCountsAsAnArrivedInput) {
  for (const bool put_replace : {true, false}) {
    SCOPED_TRACE(put_replace);
    Writer w("arrived.csv");
    w.write(fm::Variant(1.0));  // a run: no input has arrived since
    w.put("InvalidProperty", fm::Variant(LONG{CFMWriteFileCtrl::DISPID_Value}));
    w.box.clear_trace();
    if (put_replace) w.put("ReplaceExisting", fm::Variant(LONG{0}));
    EXPECT_EQ(w.trace(), "");
    w.put_indexed("PropertyValid", fm::Variant(LONG{CFMWriteFileCtrl::DISPID_Value}), fm::Variant(true));
    EXPECT_EQ(w.trace(), put_replace ? kRun : "ValidateGroup(0)");
  }
}

// Saving keeps a new file the line limit asked for: the flag is only ever set by a save or load.
TEST_F(WriteFileTest, ASaveKeepsThePendingNewFile) {
  Writer w("run&.csv", 0, 3, "H");
  for (int i = 1; i <= 3; ++i) w.write(fm::Variant(double(i)));
  auto bag = fm::ole::PropertyBag::create();
  fm::ComPtr<IPersistPropertyBag> persist;
  ASSERT_EQ(w.block->QueryInterface(IID_IPersistPropertyBag, reinterpret_cast<void**>(persist.put())), S_OK);
  ASSERT_EQ(persist->Save(bag.get(), TRUE, TRUE), S_OK);
  EXPECT_EQ(w.write(fm::Variant(4.0)), 1);
  EXPECT_EQ(file("C:\\data\\run1.csv"), "H\r\n1.000\r\n2.000\r\n3.000\r\n");
  EXPECT_EQ(file("C:\\data\\run2.csv"), "H\r\n4.000\r\n");
}

TEST_F(WriteFileTest, DesignTimeWarningAndSettings) {
  Scene<CFMWriteFileCtrl> d(false);
  fm::dialog_answer_next(IDOK, "may cause lost data");
  d.put("MaxLinesPerFile", fm::Variant(LONG{10}));
  d.put("FileName", fm::Variant("log_@.csv"));  // a token: no warning
  EXPECT_EQ(fm::dialog_pending_answers(), 0u);

  auto bag = fm::ole::PropertyBag::create();
  fm::ComPtr<IPersistPropertyBag> persist;
  ASSERT_EQ(d.block->QueryInterface(IID_IPersistPropertyBag, reinterpret_cast<void**>(persist.put())), S_OK);
  ASSERT_EQ(persist->Save(bag.get(), TRUE, TRUE), S_OK);
  std::vector<std::string> own;
  for (const std::string& n : bag->names())
    if (n.find("Flowmesh") == std::string::npos && n[0] != '_') own.push_back(n);
  EXPECT_EQ(own, (std::vector<std::string>{"Value", "ReplaceExisting", "FileName", "Delimiter", "TimeToClose",
                                           "UseTimeToClose", "MaxLinesPerFile", "WarnOnOverwrite", "Header",
                                           "Precision"}));
  Scene<CFMWriteFileCtrl> loaded(true, bag.get());
  EXPECT_EQ(loaded.get("MaxLinesPerFile").to_i4(), 10);
  EXPECT_EQ(loaded.get("FileName").to_text(), "log_@.csv");
  EXPECT_EQ(loaded.get("Value").vt, VT_R8);
  EXPECT_EQ(loaded.get("Precision").to_i4(), 3);
}

}  // namespace
