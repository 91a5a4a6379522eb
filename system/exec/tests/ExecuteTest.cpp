// FMExecute starting the stand-in program: without waiting, waiting to the end, a wait that runs out, programs
// that do not start, Operate, and the stored settings.
#include "system/exec/ExecuteCtrl.h"

#include "platform/forms/CommonDialogs.h"
#include "platform/ole/PropertyBag.h"
#include "platform/ole/PropertyFrame.h"
#include "platform/win/MessageBox.h"
#include "platform/services/MachineRoot.h"
#include "system/tests/SystemScene.h"
#include "testing/Deliverables.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

using fmsystem::CFMExecuteCtrl;
using fmsystem::testing::failed_run;
using fmsystem::testing::kRun;
using fmsystem::testing::Scene;

class ExecuteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fm::testing::install_standin("C:\\KESTRA\\kestra32.exe");
    std::filesystem::create_directories(fm::map_path("C:\\bwl"));
    fm::set_current_directory("C:\\bwl");
  }
  struct Block : Scene<CFMExecuteCtrl> {
    Block(const char* command, bool wait, LONG seconds) {
      wire();
      put("InvalidProperty", fm::Variant(0x10001));
      put("CommandLine", fm::Variant(command));
      put("Asynchronous", fm::Variant(wait));
      put("WaitTime", fm::Variant(seconds));
      box.clear_trace();
    }
    std::string run() {
      put("ControlIn", fm::Variant(true));
      return get("Value").to_text().value_or("?") + " " + std::to_string(*get("StatusCode").to_i4());
    }
  };
};

TEST_F(ExecuteTest, StartingWithoutWaiting) {
  Block b("C:\\KESTRA\\kestra32.exe", false, 1);
  EXPECT_EQ(b.run(), "0 0");
  EXPECT_EQ(b.trace(), kRun);
  // The program runs on its own; it leaves its marker in the caller's current folder.
  EXPECT_EQ(fm::testing::standin_marker("C:\\bwl"), "C:\\KESTRA\\kestra32.exe");
}

TEST_F(ExecuteTest, WaitingForTheExitCode) {
  struct Case {
    const char* command;
    LONG seconds;
    const char* result;
    const char* trace;
  } cases[] = {
      {"C:\\KESTRA\\kestra32.exe --exit 3", 0, "3 0", nullptr},
      {"C:\\KESTRA\\kestra32.exe --exit 3", 5, "3 0", nullptr},
      // The wait runs out: the exit code query answers "still running"; the time-out is the status.
      {"C:\\KESTRA\\kestra32.exe --sleep 10", 2, "259 -2147024638", "timeout"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    Block b(c.command, true, c.seconds);
    EXPECT_EQ(b.run(), c.result);
    EXPECT_EQ(b.trace(), c.trace ? failed_run(static_cast<HRESULT>(0x80070102)) : std::string(kRun));
  }
}

TEST_F(ExecuteTest, ProgramsThatDoNotStart) {
  std::ofstream(fm::map_path("C:\\bwl\\x")) << "keep";
  struct Case {
    const char* command;
    HRESULT code;
  } cases[] = {
      {"C:\\KESTRA\\missing.exe", static_cast<HRESULT>(0x80070002)},
      {"C:\\nowhere\\kestra32.exe", static_cast<HRESULT>(0x80070003)},
      {"a;rm x", static_cast<HRESULT>(0x80070002)},
      {"", static_cast<HRESULT>(0x80070002)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    Block b(c.command, true, 0);
    EXPECT_EQ(b.run(), "-1 " + std::to_string(c.code));
    EXPECT_EQ(b.trace(), failed_run(c.code));
  }
  EXPECT_TRUE(std::filesystem::exists(fm::map_path("C:\\bwl\\x")));
}

TEST_F(ExecuteTest, InputsAndOperate) {
  // ControlIn wired and not put: an input waits, Operate starts the program.
  Block b("C:\\KESTRA\\kestra32.exe --exit 5", true, 0);
  EXPECT_EQ(b.trace(), "");
  EXPECT_EQ(b.call("Operate").to_i4(), 5);

  // Without a wired ControlIn the command line's arrival runs the block.
  Scene<CFMExecuteCtrl> s;
  s.wire();
  s.put("Asynchronous", fm::Variant(true));
  s.box.clear_trace();
  s.put("CommandLine", fm::Variant("C:\\KESTRA\\kestra32.exe --exit 7"));
  EXPECT_EQ(s.get("Value").to_i4(), 7);
  EXPECT_EQ(s.trace(), kRun);
}

// The page's fields are the block's; Browse picks an existing program, and a path with a blank goes into the
// command line in quotes, so that the program starts from it.
TEST_F(ExecuteTest, ThePageAndItsBrowse) {
  fm::testing::install_standin("C:\\Program Files\\x\\p.exe");
  Block b("C:\\KESTRA\\kestra32.exe", false, 1);
  auto page = fm::make_object<fmsystem::CFMExecutePropPage>();
  IUnknown* objects[] = {b.block->unknown()};
  ASSERT_EQ(page->SetObjects(1, objects), S_OK);
  EXPECT_EQ(page->text(fmsystem::CFMExecutePropPage::IDC_COMMANDLINE), "C:\\KESTRA\\kestra32.exe");
  EXPECT_EQ(page->text(fmsystem::CFMExecutePropPage::IDC_WAITTIME), "1");
  EXPECT_FALSE(page->checked(fmsystem::CFMExecutePropPage::IDC_WAIT));
  fm::forms::reset_common_dialogs_for_test();
  fm::dialog_answer_next(fm::DialogAnswer{IDOK, "C:\\Program Files\\x\\p.exe"});
  ASSERT_EQ(page->click(fmsystem::CFMExecutePropPage::IDC_BROWSE), S_OK);
  EXPECT_EQ(page->text(fmsystem::CFMExecutePropPage::IDC_COMMANDLINE), "\"C:\\Program Files\\x\\p.exe\"");
  ASSERT_EQ(fm::forms::common_dialog_log().size(), 1u);
  EXPECT_EQ(fm::forms::common_dialog_log()[0].kind, "FileOpen");
  EXPECT_NE(fm::forms::common_dialog_log()[0].flags & OFN_FILEMUSTEXIST, 0u);
  ASSERT_EQ(page->Apply(), S_OK);
  EXPECT_EQ(b.get("CommandLine").to_text(), "\"C:\\Program Files\\x\\p.exe\"");
  EXPECT_EQ(b.run(), "0 0");
  // The dialog left its folder current: the program's marker is there.
  EXPECT_EQ(fm::testing::standin_marker("C:\\Program Files\\x"), "C:\\Program Files\\x\\p.exe");
}

TEST_F(ExecuteTest, SettingsRoundTrip) {
  auto bag = fm::ole::PropertyBag::create();
  {
    Block b("C:\\KESTRA\\kestra32.exe", true, 30);
    fm::ComPtr<IPersistPropertyBag> persist;
    ASSERT_EQ(b.block->QueryInterface(IID_IPersistPropertyBag, reinterpret_cast<void**>(persist.put())), S_OK);
    ASSERT_EQ(persist->Save(bag.get(), TRUE, TRUE), S_OK);
  }
  std::vector<std::string> own;
  for (const std::string& n : bag->names())
    if (n.find("Flowmesh") == std::string::npos && n[0] != '_') own.push_back(n);
  EXPECT_EQ(own, (std::vector<std::string>{"Asynchronous", "CommandLine", "WaitTime"}));
  Scene<CFMExecuteCtrl> loaded(true, bag.get());
  EXPECT_EQ(loaded.get("CommandLine").to_text(), "C:\\KESTRA\\kestra32.exe");
  EXPECT_EQ(loaded.get("Asynchronous").boolVal, VARIANT_TRUE);
  EXPECT_EQ(loaded.get("WaitTime").to_i4(), 30);
  EXPECT_EQ(loaded.get("Value").to_i4(), 0);

  Scene<CFMExecuteCtrl> fresh;
  EXPECT_EQ(fresh.get("WaitTime").to_i4(), 1);
  EXPECT_EQ(fresh.get("Asynchronous").boolVal, VARIANT_FALSE);
}

}  // namespace
