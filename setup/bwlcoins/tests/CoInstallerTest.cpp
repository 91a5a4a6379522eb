// The co-installer loaded as SetupAPI loads it and driven through the install functions of a board's
// installation: the class key values, the record carried between calls, the debugger lines, the notice and the
// start of the board configuration utility.
#include "platform/standins/setupapi/FakeDevice.h"
#include "setup/bwlcoins/CoInstallerApp.h"

#include "platform/registry/Registry.h"
#include "platform/services/DebugOutput.h"
#include "platform/services/Environment.h"
#include "platform/services/Files.h"
#include "platform/services/MachineRoot.h"
#include "platform/services/Process.h"
#include "platform/services/ProcessSnapshot.h"
#include "platform/win/Clock.h"
#include "platform/win/MessageBox.h"

#include <gtest/gtest.h>

#include "testing/Deliverables.h"

#include <dlfcn.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace {

using bwlcoins::DeviceRecord;
using fm::setupapi::DifSequence;
using fm::setupapi::FakeDevice;

// Drives the co-installer's exported entry through simulated install sequences on a machine made
// of registry values, files and a process list. A test queues its dialog answers, runs
// finish_install() or property_change(), which leaves a state in the record, and then
// destroy_private_data(), after which the state is 0 if the notice was shown. Results are read
// from the record, the dialog records, the debugger output and the list of started processes.
// Sequences within one test meet the same loaded library, so the record's names last from one to
// the next.
constexpr GUID kBoardClass = {0x3A6B1C20, 0x5D4E, 0x11D2, {0x9F, 0x41, 0x00, 0x60, 0x08, 0x2C, 0x7B, 0x15}};
constexpr const char* kDevlib = "Software\\Devlib";
// Must match NotificationDialog's text for the default names of sequence(); a change to either
// default has to be made here too.
constexpr const char* kMessage =
    "The resources for the following Brightwell board have been updated.\n\nFM-16 Analog Board\n\n"
    "Before running any applications that use the Devlib,\n"
    "LabVIEW or Flowmesh, you need to run Boardcal to log the resource changes.";

// Built from the same GUID that sequence() gives the fake device, so the tests look at the key the
// co-installer works on.
std::string class_key() { return "SYSTEM\\CurrentControlSet\\Control\\Class\\" + fm::guid_string(kBoardClass); }

// The stand-in program under a Windows name.
void install_program(const std::string& windows_path) {
  const auto host = fm::map_path(windows_path);
  std::filesystem::create_directories(host.parent_path());
  // Overwriting lets a path be installed again; without the option copy_file fails when the target
  // exists.
  std::filesystem::copy_file(std::filesystem::path(std::getenv("FLOWMESH_BUILD")) / "bin" / "fmstandin", host,
                             std::filesystem::copy_options::overwrite_existing);
}

// Ends each entry with a line break, the last one too, so expected texts finish with "\n" and an
// empty list gives an empty text.
std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  return text;
}

// Gives each test a library copy of its own and a machine on which the notice and the utility's
// start can both happen: auto-run is 1, "RootDir" is set and the utility is in place. Tests then
// take away or change what they are about. Sequences use m_entry, so they have to be gone before
// TearDown closes the library; as locals of the test body they are.
class CoInstallerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Loaded from this root's system folder, so every test starts with the application object of a fresh load.
    const auto copy = fm::map_path("C:\\Windows\\System32\\BwlCoIns.dll");
    std::filesystem::create_directories(copy.parent_path());
    // There is no overwrite option here, so a copy left in the same root would make this throw:
    // each test needs a root without one.
    std::filesystem::copy_file(FM_BWLCOINS_LIBRARY, copy);
    // RTLD_NOW resolves the library's functions at once, so an unresolved one fails at the check
    // below and not in the middle of a test.
    m_library = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(m_library, nullptr) << dlerror();
    m_entry = reinterpret_cast<CoInstallerEntry>(dlsym(m_library, "BwlCoInstaller"));
    ASSERT_NE(m_entry, nullptr);

    // Makes the class key exist. The co-installer adds values to an existing key but does not
    // create one, as the end of the first test shows.
    fm::reg::write_string(HKEY_LOCAL_MACHINE, class_key(), "Class", "DAQ");
    fm::reg::write_dword(HKEY_LOCAL_MACHINE, kDevlib, "BoardcalAutoRun", 1);
    fm::reg::write_string(HKEY_LOCAL_MACHINE, kDevlib, "RootDir", "C:\\Devlib");
    install_program("C:\\Devlib\\Brdcal32.exe");
    // The machine's own list would show the utility that a test running beside this one has started.
    fm::set_process_list_source([] { return std::vector<fm::ProcessEntry>{}; });
  }
  void TearDown() override {
    // Removes the variable, so that a folder set by one test does not lead a later one to a
    // utility.
    SetEnvironmentVariableA("FMDIREC", nullptr);
    // TearDown runs even when a check in SetUp has failed, and the handle may then still be null.
    if (m_library) dlclose(m_library);
  }

  DifSequence sequence(std::string manufacturer = "Brightwell", std::string description = "FM-16 Analog Board") {
    return DifSequence(m_entry, FakeDevice{std::move(manufacturer), std::move(description), kBoardClass, {}});
  }
  // Valid only once a call has put the record's address into the context. The tests also read it
  // after destroy_private_data(), which leaves the pointer in place.
  static const DeviceRecord& record(const DifSequence& s) {
    return *static_cast<const DeviceRecord*>(s.context().PrivateData);
  }

  void* m_library = nullptr;
  CoInstallerEntry m_entry = nullptr;
};

TEST_F(CoInstallerTest, InstallDeviceWritesTheClassValuesOnlyWhenMissing) {
  struct Case {
    const char* name;
    const char* icon_before;
    const char* icon_after;
  } cases[] = {{"both missing", nullptr, "3003"}, {"an icon of its own", "7", "7"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The round before has written both values into the same registry, so each round starts by
    // removing them.
    fm::reg::delete_value(HKEY_LOCAL_MACHINE, class_key(), "Icon");
    fm::reg::delete_value(HKEY_LOCAL_MACHINE, class_key(), "Installer32");
    if (c.icon_before) fm::reg::write_string(HKEY_LOCAL_MACHINE, class_key(), "Icon", c.icon_before);
    DifSequence s = sequence();
    EXPECT_EQ(s.install_device(), NO_ERROR);
    fm::reg::Value icon, installer;
    ASSERT_EQ(fm::reg::lookup(HKEY_LOCAL_MACHINE, class_key(), "Icon", &icon), fm::reg::Lookup::Found);
    ASSERT_EQ(fm::reg::lookup(HKEY_LOCAL_MACHINE, class_key(), "Installer32", &installer), fm::reg::Lookup::Found);
    // Compares all stored bytes, so a terminator kept with the data would count as a difference.
    EXPECT_EQ(std::string(icon.data.begin(), icon.data.end()), c.icon_after);
    EXPECT_EQ(icon.type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(std::string(installer.data.begin(), installer.data.end()), "BwlInst.dll,BwlInstaller");
    EXPECT_EQ(installer.type, static_cast<DWORD>(REG_SZ));
  }
  // Without the class key nothing is made.
  fm::reg::delete_tree(HKEY_LOCAL_MACHINE, class_key());
  DifSequence s = sequence();
  EXPECT_EQ(s.install_device(), NO_ERROR);
  EXPECT_FALSE(fm::reg::key_exists(HKEY_LOCAL_MACHINE, class_key()));
}

TEST_F(CoInstallerTest, ANewBoardIsReportedAtTheEndAndTheRecordIsCarriedThrough) {
  // The notice comes from a thread of its own while the caller waits.
  std::thread::id notice_thread;
  fm::dialog_set_handler([&](const fm::DialogRequest&, fm::DialogAnswer& answer) {
    // Written on the notice's thread and read below without a lock, which works because the caller
    // waits for that thread to end.
    notice_thread = std::this_thread::get_id();
    answer.button = bwlcoins::kSkipBoardcal;
    return true;
  });
  DifSequence s = sequence();
  s.install_device();
  s.finish_install();
  EXPECT_EQ(record(s).state, 4u);
  EXPECT_STREQ(record(s).manufacturer, "Brightwell");
  EXPECT_STREQ(record(s).description, "FM-16 Analog Board");
  s.destroy_private_data();
  // A function the co-installer has no work for: it returns 0 and adds no debugger line, so the
  // five passes in the log stand against four lines of output.
  s.single_pass(0x05);
  // FINISHINSTALL shows up twice because its first pass answers 0xE0000226, the request for
  // postprocessing, and is then called again.
  EXPECT_EQ(s.log(),
            "INSTALLDEVICE -> 0x0, FINISHINSTALL -> 0xE0000226, FINISHINSTALL post -> 0x0, DESTROYPRIVATEDATA -> 0x0, "
            "OTHER -> 0x0");
  EXPECT_TRUE(s.private_data_kept());
  EXPECT_EQ(record(s).state, 0u);
  EXPECT_EQ(fm::debug_output(),
            "BwlCoIns: DIF_INSTALLDEVICE\n"
            "BwlCoIns: DIF_INSTALLDEVICE\n"
            "BwlCoIns: DIF_INSTALLDEVICE2\n"
            "BwlCoIns: DIF_DESTROYPRIVATEDATA\n");
  ASSERT_EQ(fm::dialog_records().size(), 1u);
  const fm::DialogRequest notice = fm::dialog_records()[0];
  EXPECT_EQ(notice.kind, "Dialog");
  EXPECT_EQ(notice.caption, "Brightwell: Resource Change Notification");
  EXPECT_EQ(notice.text, kMessage);
  EXPECT_EQ(notice.buttons, (std::vector<int>{1, 2}));
  EXPECT_EQ(notice.default_answer, 1);
  // A default id would mean that the handler never ran; the next check alone would not notice
  // that.
  EXPECT_NE(notice_thread, std::thread::id());
  EXPECT_NE(notice_thread, std::this_thread::get_id());
  EXPECT_TRUE(fm::started_processes().empty());
  // The handler refers to the local notice_thread, so it is taken out before the test returns.
  fm::dialog_set_handler({});
}

TEST_F(CoInstallerTest, PropertyChangesAreReportedOnlyForEnableChangeAndStart) {
  struct Case {
    DWORD state_change;
    bool notice;
    DWORD state_after;
  } cases[] = {{DICS_DISABLE, false, 2}, {DICS_ENABLE, true, 0}, {DICS_STOP, false, 5},
               {DICS_PROPCHANGE, true, 0}, {DICS_START, true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state_change);
    // Dialog records and debugger output pile up across rounds, and the checks below expect those
    // of one round.
    fm::dialog_reset();
    fm::debug_output_reset();
    if (c.notice) fm::dialog_answer_next(bwlcoins::kSkipBoardcal, "Resource Change Notification");
    DifSequence s = sequence();
    EXPECT_EQ(s.property_change(c.state_change), NO_ERROR);
    // Every change is recorded, even one that brings no notice. The choice shows only after
    // destroy_private_data(): disable stays at 2, while enable goes from 1 to 0.
    EXPECT_EQ(record(s).state, c.state_change);
    s.destroy_private_data();
    EXPECT_EQ(s.log(), "PROPERTYCHANGE -> 0xE0000226, PROPERTYCHANGE post -> 0x0, DESTROYPRIVATEDATA -> 0x0");
    EXPECT_TRUE(s.private_data_kept());
    EXPECT_EQ(record(s).state, c.state_after);
    EXPECT_EQ(fm::dialog_records().size(), c.notice ? 1u : 0u);
    EXPECT_EQ(fm::debug_output(),
              "BwlCoIns: DIF_PROPERTYCHANGE ERROR_DI_POSTPROCESSING_REQUIRED\n"
              "BwlCoIns: Before SetupDiGetClassInstallParams\n"
              "BwlCoIns: DIF_PROPERTYCHANGE\n"
              "BwlCoIns: DIF_DESTROYPRIVATEDATA\n");
  }
}

TEST_F(CoInstallerTest, RunBoardcalStartsTheUtilityOnceAndSkipStartsNothing) {
  for (int button : {bwlcoins::kSkipBoardcal, bwlcoins::kRunBoardcal}) {
    SCOPED_TRACE(button);
    fm::dialog_answer_next(button, "Resource Change Notification");
    DifSequence s = sequence();
    s.finish_install();
    s.destroy_private_data();
    EXPECT_EQ(record(s).state, 0u);
    EXPECT_EQ(fm::dialog_log().size(), 1u);
    fm::dialog_reset();
  }
  // Started processes are not reset between the rounds, so this single line covers both: Skip
  // added nothing and Run added one start.
  EXPECT_EQ(joined(fm::started_processes()), "C:\\Devlib\\Brdcal32.exe: [C:\\Devlib\\Brdcal32.exe]\n");
  // The program itself ran: it leaves its marker in the current folder.
  EXPECT_EQ(fm::testing::standin_marker("C:"), "C:\\Devlib\\Brdcal32.exe");
}

TEST_F(CoInstallerTest, WithoutAutoRunNoNoticeAndTheChangeStaysRecorded) {
  struct Case {
    const char* name;
    std::optional<DWORD> auto_run;
  } cases[] = {{"auto-run missing", std::nullopt}, {"auto-run 0", 0u}, {"auto-run 2", 2u}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the value from SetUp or the round before; the first case then leaves it missing. Only
    // 1 counts as on, so 2 is refused just like 0.
    fm::reg::delete_value(HKEY_LOCAL_MACHINE, kDevlib, "BoardcalAutoRun");
    if (c.auto_run) fm::reg::write_dword(HKEY_LOCAL_MACHINE, kDevlib, "BoardcalAutoRun", *c.auto_run);
    DifSequence s = sequence();
    s.finish_install();
    s.destroy_private_data();
    // Without a notice nothing clears the state, so the 4 from the finished installation remains.
    EXPECT_EQ(record(s).state, 4u);
  }
  EXPECT_TRUE(fm::dialog_log().empty());
}

TEST_F(CoInstallerTest, TheUtilityIsFoundUnderRootDirOrFmdirec) {
  // An object made directly in the test, apart from the one inside the loaded library; only the
  // registry, files and environment are shared.
  bwlcoins::CoInstallerApp app;
  EXPECT_TRUE(app.find_utility());
  EXPECT_EQ(app.utility_path(), "C:\\Devlib\\Brdcal32.exe");
  // A Devlib key without "RootDir" leaves the path as it was.
  fm::reg::delete_value(HKEY_LOCAL_MACHINE, kDevlib, "RootDir");
  EXPECT_TRUE(app.find_utility());
  EXPECT_EQ(app.utility_path(), "C:\\Devlib\\Brdcal32.exe");

  fm::reg::delete_tree(HKEY_LOCAL_MACHINE, kDevlib);
  bwlcoins::CoInstallerApp fresh;
  EXPECT_FALSE(fresh.find_utility());
  EXPECT_EQ(fresh.utility_path(), "");
  install_program("C:\\fmd\\Brdcal32.exe");
  SetEnvironmentVariableA("FMDIREC", "C:\\fmd");
  // The earlier failure is not remembered: the same object finds the folder once the variable is
  // set.
  EXPECT_TRUE(fresh.find_utility());
  EXPECT_EQ(fresh.utility_path(), "C:\\fmd\\Brdcal32.exe");
  // A folder that does not hold the utility.
  SetEnvironmentVariableA("FMDIREC", "C:\\elsewhere");
  bwlcoins::CoInstallerApp third;
  EXPECT_FALSE(third.find_utility());
  EXPECT_EQ(third.utility_path(), "");
}

TEST_F(CoInstallerTest, ARunningUtilityIsWaitedForOrRefused) {
  // The process list as the co-installer's snapshots see it: one answer per snapshot, and the clock time of each.
  struct Case {
    const char* name;
    // Traced for the Yes case: the first snapshot at 0 finds the utility and brings the question.
    // Polling then sees it at 0, 500, 1000 and 1500, and finds it gone at 2000. One more snapshot
    // at 2000 checks again right before the start, which makes seven.
    std::vector<bool> running;  // per snapshot; absent after the list
    int question_answer;        // 0: no question expected
    const char* snapshots_at;
    const char* message;        // nullptr: none expected
    bool started;
  } cases[] = {
      {"not running", {}, 0, "0 0 ", nullptr, true},
      {"No: nothing", {true}, IDNO, "0 ", nullptr, false},
      {"Yes: polled until it ends", {true, true, true, true, true}, IDYES, "0 0 500 1000 1500 2000 2000 ", nullptr,
       true},
      {"running again at the launch", {true, true, false, true}, IDYES, "0 0 500 500 ",
       "Failed to launch Boardcal. The Boardcal is already Runing", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The expected times count from 0, so the clock has to start afresh in each round.
    fm::clock_reset_for_test();
    fm::started_processes_reset();
    fm::dialog_reset();
    std::size_t taken = 0;
    std::string times;
    fm::set_process_list_source([&] {
      times += std::to_string(fm::clock_now_ms()) + " ";
      std::vector<fm::ProcessEntry> list{{10, "explorer.exe"}};
      // The upper-case name, unlike that of the installed file, shows that the comparison ignores
      // case; explorer.exe shows that other processes do not count.
      if (taken < c.running.size() && c.running[taken]) list.push_back({11, "BRDCAL32.EXE"});
      ++taken;
      return list;
    });
    fm::dialog_answer_next(bwlcoins::kRunBoardcal, "Resource Change Notification");
    if (c.question_answer) fm::dialog_answer_next(c.question_answer, "Only one copy of Boardcal can run at a time.");
    if (c.message) fm::dialog_answer_next(IDOK, c.message);
    DifSequence s = sequence();
    s.finish_install();
    s.destroy_private_data();
    EXPECT_EQ(times, c.snapshots_at);
    EXPECT_EQ(fm::started_processes().size(), c.started ? 1u : 0u);
    // Nothing left in the queue means that each dialog expected in this case really came up.
    EXPECT_EQ(fm::dialog_pending_answers(), 0u);
    // Once the notice has been shown the state is cleared, whether the utility was started,
    // declined or refused.
    EXPECT_EQ(record(s).state, 0u);
    if (c.question_answer) {
      ASSERT_GE(fm::dialog_records().size(), 2u);
      EXPECT_EQ(fm::dialog_records()[1].caption, "Error");
      EXPECT_EQ(fm::dialog_records()[1].text,
                "Only one copy of Boardcal can run at a time. Do you want to launch Boardcal after the current Boardcal "
                "instance exits ?");
      EXPECT_EQ(fm::dialog_records()[1].buttons, (std::vector<int>{IDYES, IDNO}));
    }
  }
}

TEST_F(CoInstallerTest, AFileThatIsNoProgramIsReported) {
  // The file still exists, so the search for the utility succeeds and only the start itself can
  // fail.
  fm::replace_file_atomically(fm::map_path("C:\\Devlib\\Brdcal32.exe"), "not a program\r\n");
  fm::dialog_answer_next(bwlcoins::kRunBoardcal, "Resource Change Notification");
  fm::dialog_answer_next(IDOK, "CreateProcess failed.");
  DifSequence s = sequence();
  s.finish_install();
  s.destroy_private_data();
  EXPECT_EQ(fm::dialog_pending_answers(), 0u);
  ASSERT_EQ(fm::dialog_records().size(), 2u);
  EXPECT_EQ(fm::dialog_records()[1].caption, "Error");
  EXPECT_EQ(fm::dialog_records()[1].text, "CreateProcess failed.");
  EXPECT_TRUE(fm::started_processes().empty());
}

TEST_F(CoInstallerTest, LongNamesReachTheNoticeWhole) {
  // The longest names that fit: 99 characters and a terminator fill manufacturer[100], and 100
  // with a terminator fill description[101].
  const std::string manufacturer(99, 'M');
  const std::string description(100, 'D');
  fm::dialog_answer_next(bwlcoins::kSkipBoardcal, "Resource Change Notification");
  DifSequence s = sequence(manufacturer, description);
  s.finish_install();
  EXPECT_EQ(std::string(record(s).manufacturer), manufacturer);
  EXPECT_EQ(std::string(record(s).description), description);
  s.destroy_private_data();
  ASSERT_EQ(fm::dialog_records().size(), 1u);
  EXPECT_EQ(fm::dialog_records()[0].caption, manufacturer + ": Resource Change Notification");
  EXPECT_NE(fm::dialog_records()[0].text.find("following " + manufacturer + " board have been updated.\n\n" +
                                              description + "\n\n"),
            std::string::npos);
}

TEST_F(CoInstallerTest, NamesThatDoNotFitLeaveTheRecordAsItWas) {
  struct Case {
    const char* name;
    std::string manufacturer;
    std::string description;
  } cases[] = {{"manufacturer too long", std::string(100, 'M'), "FM-16"},
               {"description too long", "Acme", std::string(101, 'D')}};
  DifSequence first = sequence();
  // Fills the record that the later sequences meet again, so there are earlier names to keep.
  first.finish_install();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DifSequence s = sequence(c.manufacturer, c.description);
    s.finish_install();
    EXPECT_STREQ(record(s).manufacturer, "Brightwell");
    EXPECT_STREQ(record(s).description, "FM-16 Analog Board");
  }
}

TEST_F(CoInstallerTest, AFolderWithABlankStartsThatFileAndNothingElse) {
  fm::reg::write_string(HKEY_LOCAL_MACHINE, kDevlib, "RootDir", "C:\\Program Files\\Devlib");
  install_program("C:\\Program Files\\Devlib\\Brdcal32.exe");
  // Decoys: when a command line with a blank is neither quoted nor accompanied by a program name,
  // CreateProcess tries "C:\Program" first. Either of these two would then start in place of the
  // utility.
  install_program("C:\\Program");
  install_program("C:\\Program.exe");
  fm::dialog_answer_next(bwlcoins::kRunBoardcal, "Resource Change Notification");
  DifSequence s = sequence();
  s.finish_install();
  s.destroy_private_data();
  EXPECT_EQ(joined(fm::started_processes()),
            "C:\\Program Files\\Devlib\\Brdcal32.exe: [C:\\Program Files\\Devlib\\Brdcal32.exe]\n");
}

}  // namespace
