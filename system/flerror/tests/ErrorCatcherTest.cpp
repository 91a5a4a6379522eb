// The error catcher in a running window: reports from a block named AnalogIn1 reach it through the error
// service; what it shows, logs and fires; its log file; its registration; the pages; the design-time picture.
#include "system/flerror/ErrorCatcherCtrl.h"
#include "system/flerror/FlErrorClasses.h"

#include "platform/com/ClassRegistry.h"
#include "platform/ole/PropertyBag.h"
#include "platform/ole/PropertyFrame.h"
#include "platform/services/MachineRoot.h"
#include "platform/win/Clock.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Timer.h"
#include "platform/win/Window.h"
#include "system/files/ReadFileCtrl.h"
#include "testing/BlockScene.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using flerror::CFlErrorCtrl;

// E_FAIL kept as a signed LONG, the type in which ErrorCode is read back. The cast makes it
// negative, which is why the log line prints -2147467259 and not a hex or unsigned number.
constexpr LONG kFail = static_cast<LONG>(0x80004005);
constexpr std::int64_t k20261220_010203 = 1797728523;  // 12/20/26 01:02:03 UTC

// Binary mode keeps the "\r\n" of the log lines, so tests can compare line ends. A file that
// doesn't exist also yields "", so an expected "" proves nothing was written only when the log is
// known to be open.
std::string file_text(const std::string& windows_name) {
  std::ifstream in(fm::map_path(windows_name), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The buffer bounds the result: text past 4095 characters would be cut, and a window without text
// gives "".
std::string window_text(HWND hwnd) {
  char text[4096] = {};
  GetWindowText(hwnd, text, sizeof text);
  return text;
}

// The catcher placed as "Catcher1" (new, or from a bag) with its window made, and the reporter "AnalogIn1".
class CatcherScene {
 public:
  // The scene member is built first, with the service present or absent by then, and the reporter
  // joins the container afterwards. The defaults give a running catcher with no stored settings
  // and a registered service.
  explicit CatcherScene(IPropertyBag* bag = nullptr, bool user_mode = true, bool service = true)
      : s(user_mode, bag, service ? fm::testing::ErrorServiceUse::Registered : fm::testing::ErrorServiceUse::Absent) {
    reporter = fm::make_object<fmsystem::CFMReadFileCtrl>();
    // This container name is what the catcher later shows and logs as the sender, so the expected
    // texts below depend on it.
    s.box.add(reporter.get(), "AnalogIn1");
    // The catcher itself sits in the container as Block1. Activation gives it the window that
    // display() and the message box owner rely on.
    s.box.site("Block1")->activate(RECT{0, 0, 200, 60});
    // Cleared last, so whatever loading and activation recorded stays out of the event sequences
    // that the tests compare in full.
    s.box.clear_trace();
  }
  // What a block's report to the service does.
  void report(LONG code, const char* text) {
    // A service pointer is obtained for each report. A failed ASSERT leaves just this helper, not
    // the test that called it. Delivery is synchronous: tests read the results straight after the
    // call, and a modal box is opened and answered before ReportError returns.
    fm::ComPtr<IErrorService> service;
    ASSERT_EQ(CoCreateInstance(CLSID_ErrorService, nullptr, CLSCTX_INPROC_SERVER, IID_IErrorService,
                               service.put_void()),
              S_OK);
    fm::Bstr message(text);
    service->ReportError(reporter->self_dispatch(), code, message.get());
  }
  std::string shown() const { return window_text(s.block->display()); }

  fm::testing::BlockScene<CFlErrorCtrl> s;
  // Declared after the scene, so this reference is released before the scene is torn down.
  fm::ComPtr<fmsystem::CFMReadFileCtrl> reporter;
};

// Builds the stored settings a catcher loads from. A property left out of the list keeps the
// control's own default, which several tests use on purpose.
fm::ComPtr<fm::ole::PropertyBag> settings(std::initializer_list<std::pair<const char*, fm::Variant>> items) {
  auto bag = fm::ole::PropertyBag::create();
  for (const auto& [name, value] : items) bag->WriteProperty(name, value);
  return bag;
}

// ---- Showing ---------------------------------------------------------------------------------------------------

TEST(ErrorCatcher, LabelShowsTheSenderByItsExtenderName) {
  // The same report with and without the sender: "AnalogIn1: Timeout" against "Timeout". ErrorMsg
  // holds the text as shown, prefix included, and not the bare message that was reported.
  for (bool names : {true, false}) {
    SCOPED_TRACE(names);
    auto bag = settings({{"DisplayFormat", fm::Variant(1)}, {"LogToFile", fm::Variant(false)}});
    CatcherScene c(bag.get());
    c.s.put("ShowCtrlName", fm::Variant(names));
    c.report(kFail, "Timeout");
    const std::string expected = names ? "AnalogIn1: Timeout" : "Timeout";
    EXPECT_EQ(c.shown(), expected);
    EXPECT_EQ(c.s.get("ErrorMsg").to_text(), expected);
    EXPECT_EQ(c.s.get("ErrorCode").to_i4(), kFail);
    EXPECT_EQ(c.s.trace(), "RunBlock, ErrorTrapped, ControlOut");
  }
}

// Format 2 adds each message below the earlier ones, with "\r\n" between lines and none after the
// last. Clearing also resets the stored error, to code 0 and the text "NO ERRORS".
TEST(ErrorCatcher, ListGrowsAndClearEmptiesIt) {
  auto bag = settings({{"DisplayFormat", fm::Variant(2)}, {"ShowCtrlName", fm::Variant(false)}});
  CatcherScene c(bag.get());
  c.report(1, "one");
  c.report(2, "two");
  c.report(3, "three");
  EXPECT_EQ(c.shown(), "one\r\ntwo\r\nthree");
  c.s.box.clear_trace();
  c.s.put("Clear", fm::Variant(1));
  EXPECT_EQ(c.shown(), "");
  EXPECT_EQ(c.s.get("ErrorCode").to_i4(), 0);
  EXPECT_EQ(c.s.get("ErrorMsg").to_text(), "NO ERRORS");
  // Clearing fires ErrorTrapped alone. It isn't a run of the block, so RunBlock and ControlOut
  // stay away.
  EXPECT_EQ(c.s.trace(), "ErrorTrapped");
  c.report(4, "four");  // the list starts again
  EXPECT_EQ(c.shown(), "four");
}

TEST(ErrorCatcher, MessageBoxIsModalInsideTheReport) {
  // DisplayFormat isn't given, so the message box here comes from the default format. The
  // temporary bag lives until the constructor has returned, which is long enough for loading.
  CatcherScene c(settings({{"ShowCtrlName", fm::Variant(false)}}).get());
  // The answer has to be queued before the report, because the box opens inside that call and
  // nothing after it runs until the box is closed.
  fm::dialog_answer_next(IDOK, "Timeout");
  // One pending answer during RunBlock means the box hasn't opened yet: the event comes first,
  // then the box, and after its answer ErrorTrapped and ControlOut.
  c.s.on("RunBlock", [&] { c.s.mark("box pending " + std::to_string(fm::dialog_pending_answers())); });
  c.report(kFail, "Timeout");
  c.s.mark("reporter goes on");
  const auto records = fm::dialog_records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].kind, "MessageBox");
  EXPECT_EQ(records[0].caption, "Program Error");
  EXPECT_EQ(records[0].text, "Timeout");
  EXPECT_EQ(records[0].owner, c.s.block->GetHwnd());
  EXPECT_EQ(c.s.trace(), "RunBlock, box pending 1, ErrorTrapped, ControlOut, reporter goes on");
  // With the name shown, the box is captioned with the sender.
  fm::dialog_answer_next(IDOK);
  c.s.put("ShowCtrlName", fm::Variant(true));
  c.report(kFail, "Timeout");
  EXPECT_EQ(fm::dialog_records().back().caption, "AnalogIn1");
}

// The box's loop runs the thread's timers: a report that comes meanwhile opens a box of its own inside the first.
CatcherScene* g_nested = nullptr;
// A timer procedure takes no user pointer, hence the global. The timer is killed before reporting,
// since the second box runs a message loop too and a repeating timer would report again from
// within it.
void report_from_timer(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  g_nested->report(2, "second");
}

TEST(ErrorCatcher, ReportsDuringTheBoxNestBoxes) {
  CatcherScene c(settings({{"ShowCtrlName", fm::Variant(false)}}).get());
  g_nested = &c;
  fm::dialog_answer_next(fm::DialogAnswer{IDOK, "", 100}, "first");
  fm::dialog_answer_next(IDOK, "second");
  // Set before the first report, which blocks in its box. With no window, SetTimer picks the id
  // itself and passes it to the procedure; 0 means failure.
  ASSERT_NE(SetTimer(nullptr, 0, 10, &report_from_timer), 0u);
  c.report(1, "first");
  g_nested = nullptr;
  EXPECT_EQ(fm::dialog_records().size(), 2u);
  // The inner report finishes first. Both RunBlocks come before either completion: "first" runs
  // and opens its box, "second" runs and completes inside it, and then "first" completes.
  EXPECT_EQ(c.s.trace(), "RunBlock, RunBlock, ErrorTrapped, ControlOut, ErrorTrapped, ControlOut");
}

TEST(ErrorCatcher, CancelledRunShowsAndLogsNothing) {
  auto bag = settings({{"DisplayFormat", fm::Variant(1)}, {"FileName", fm::Variant("C:\\cancel.txt")}});
  CatcherScene c(bag.get());
  // Without an open log the empty file expected below would prove nothing.
  ASSERT_TRUE(c.s.block->log_open());
  // Cancelling from within the event is early enough, since RunBlock fires before anything is
  // shown or written. The two ValidateGroup entries then take the place of ErrorTrapped and
  // ControlOut.
  c.s.on("RunBlock", [&] { c.s.put("CancelBlock", fm::Variant(true)); });
  c.report(kFail, "Timeout");
  EXPECT_EQ(c.s.trace(), "RunBlock, ValidateGroup(1), ValidateGroup(999)");
  EXPECT_EQ(c.shown(), "");
  EXPECT_EQ(file_text("C:\\cancel.txt"), "");
}

// Two ways to be stored without a run: a disabled catcher, whatever the code, and an enabled one
// given code 0. In both cases ErrorCode and ErrorMsg change, but no event fires and neither window
// nor log is touched.
TEST(ErrorCatcher, DisabledOrCodeZeroIsStoredOnly) {
  auto bag = settings({{"DisplayFormat", fm::Variant(1)}, {"Enable", fm::Variant(false)},
                       {"FileName", fm::Variant("C:\\quiet.txt")}});
  CatcherScene c(bag.get());
  c.report(kFail, "Timeout");
  EXPECT_EQ(c.s.get("ErrorCode").to_i4(), kFail);
  EXPECT_EQ(c.s.get("ErrorMsg").to_text(), "AnalogIn1: Timeout");
  EXPECT_EQ(c.s.get("Enable").boolVal, VARIANT_FALSE);
  // Enabled: a report of code 0 is stored and not shown either.
  c.s.put("ControlIn", fm::Variant(true));  // Enable is applied with the inputs
  // At run time the new value waits for the next ControlIn. Until then reading Enable still gives
  // the old one.
  c.s.put("Enable", fm::Variant(true));
  EXPECT_EQ(c.s.get("Enable").boolVal, VARIANT_FALSE);  // the block has not run
  c.s.put("ControlIn", fm::Variant(true));
  EXPECT_EQ(c.s.get("Enable").boolVal, VARIANT_TRUE);
  c.report(0, "fine");
  EXPECT_EQ(c.s.get("ErrorMsg").to_text(), "fine");  // the name only goes with a non-zero code
  EXPECT_EQ(c.s.trace(), "");
  EXPECT_EQ(c.shown(), "");
  EXPECT_EQ(file_text("C:\\quiet.txt"), "");
  c.report(5, "now");  // make sure the check above could fail
  EXPECT_EQ(c.shown(), "AnalogIn1: now");
}

// ---- The log ---------------------------------------------------------------------------------------------------

TEST(ErrorCatcher, LogLineAndRelativeName) {
  // Zone 0 makes local time equal UTC, so the time stamp in the log doesn't depend on the machine
  // running the test.
  fm::clock_set_fixed_zone(0);
  fm::clock_set_calendar_start(k20261220_010203);
  std::filesystem::create_directories(fm::map_path("C:\\Data"));
  // Must precede the scene: the relative default name is resolved against the current directory
  // when the log opens, and FileName then reads back as the full path.
  ASSERT_TRUE(fm::set_current_directory("C:\\Data"));
  auto bag = settings({{"DisplayFormat", fm::Variant(0)}});  // "errorlog.txt" by default
  CatcherScene c(bag.get());
  ASSERT_TRUE(c.s.block->log_open());
  EXPECT_EQ(c.s.get("FileName").to_text(), "C:\\Data\\errorlog.txt");
  c.report(kFail, "Timeout");
  // The line holds the time, the sender, the signed decimal code and the message. The sender has a
  // field of its own, so the message is logged without the "AnalogIn1: " prefix.
  EXPECT_EQ(file_text("C:\\Data\\errorlog.txt"), "12/20/26 01:02:03, AnalogIn1, -2147467259, Timeout\r\n");

  // The directory moves: neither a ControlIn nor a run moves the log after it.
  std::filesystem::create_directories(fm::map_path("C:\\Other"));
  ASSERT_TRUE(fm::set_current_directory("C:\\Other"));
  c.s.wire();
  c.s.put("ControlIn", fm::Variant(true));
  c.s.put("Enable", fm::Variant(true));
  c.report(2, "again");
  EXPECT_FALSE(std::filesystem::exists(fm::map_path("C:\\Other\\errorlog.txt")));
  EXPECT_NE(file_text("C:\\Data\\errorlog.txt").find("AnalogIn1, 2, again\r\n"), std::string::npos);
  EXPECT_EQ(c.s.get("FileName").to_text(), "C:\\Data\\errorlog.txt");

  // A new request resolves in the folder current then; blanks put at run time stand for "errorlog.txt".
  c.s.put("FileName", fm::Variant(" other.txt "));
  EXPECT_EQ(c.s.get("FileName").to_text(), "C:\\Other\\other.txt");
  c.s.put("FileName", fm::Variant("   "));
  EXPECT_EQ(c.s.get("FileName").to_text(), "C:\\Other\\errorlog.txt");
  c.report(3, "moved");
  // The time stamp "12/20/26 01:02:03" is 17 characters long (8 + 1 + 8), so substr(17) compares
  // everything after it without depending on the clock.
  EXPECT_EQ(file_text("C:\\Other\\errorlog.txt").substr(17), ", AnalogIn1, 3, moved\r\n");
}

// A missing last folder is made, so C:\Logs\err.txt opens. For C:\A\B\err.txt both A and B are
// missing and the log stays closed.
TEST(ErrorCatcher, LogFolderIsCreatedOneLevel) {
  CatcherScene c(settings({{"DisplayFormat", fm::Variant(0)}, {"FileName", fm::Variant("C:\\Logs\\err.txt")}}).get());
  EXPECT_TRUE(c.s.block->log_open());
  CatcherScene deep(
      settings({{"DisplayFormat", fm::Variant(0)}, {"FileName", fm::Variant("C:\\A\\B\\err.txt")}}).get());
  EXPECT_FALSE(deep.s.block->log_open());  // two missing levels: no log, no message
  EXPECT_TRUE(fm::dialog_records().empty());
}

TEST(ErrorCatcher, LogHeldByAnotherCatcherGivesNoLog) {
  auto bag = settings({{"DisplayFormat", fm::Variant(0)}, {"FileName", fm::Variant("C:\\shared.txt")}});
  CatcherScene first(bag.get());
  // Order matters: the first scene already has the file open when this one tries, and it stays
  // alive through the test.
  CatcherScene second(bag.get());
  EXPECT_TRUE(first.s.block->log_open());
  EXPECT_FALSE(second.s.block->log_open());
  first.report(7, "once");
  // Each catcher hears the report; only the holder writes it.
  EXPECT_EQ(file_text("C:\\shared.txt").substr(17), ", AnalogIn1, 7, once\r\n");
}

// ---- Registration ----------------------------------------------------------------------------------------------

TEST(ErrorCatcher, OneRegistrationThroughWindowRecreation) {
  CatcherScene c(settings({{"DisplayFormat", fm::Variant(2)}, {"LogToFile", fm::Variant(false)}}).get());
  EXPECT_TRUE(c.s.block->registered());
  // Changing the format at run time remakes the window. The handler entry goes away with the old
  // window and a new one is created, so a report still causes a single run.
  c.s.put("DisplayFormat", fm::Variant(1));
  EXPECT_TRUE(c.s.block->registered());
  c.report(1, "x");
  EXPECT_EQ(c.s.trace(), "RunBlock, ErrorTrapped, ControlOut");
  // Filtering on "Handler" drops the ReportError entry. The rest must show removal before the
  // second creation; the other order would leave two registrations for a moment.
  std::vector<std::string> calls;
  for (const std::string& call : fm::error_service_calls())
    if (call.find("Handler") != std::string::npos) calls.push_back(call);
  EXPECT_EQ(calls, (std::vector<std::string>{"CreateHandlerEntry", "SetHandler", "RemoveHandlerEntry",
                                             "CreateHandlerEntry", "SetHandler"}));
  // Run-time visibility follows the format through the extender.
  fm::DispatchDriver ext(c.s.block->GetExtendedControl());
  fm::Variant visible;
  ext.get("Visible", &visible);
  EXPECT_EQ(visible.boolVal, VARIANT_TRUE);
  c.s.put("DisplayFormat", fm::Variant(3));
  ext.get("Visible", &visible);
  EXPECT_EQ(visible.boolVal, VARIANT_FALSE);
}

// Two reasons not to register: no service to register with, and design mode. The report in design
// mode is accepted by the service but causes no event in the catcher.
TEST(ErrorCatcher, SilentWithoutServiceAndInDesignMode) {
  {
    CatcherScene c(nullptr, true, false);
    EXPECT_FALSE(c.s.block->registered());
  }
  fm::register_error_service();
  // Emptied so that the closing comparison sees the second scene's calls alone. A single
  // ReportError entry then also proves that no handler call was made.
  fm::clear_error_service_log();
  {
    CatcherScene c(nullptr, false, true);
    EXPECT_FALSE(c.s.block->registered());
    c.report(1, "x");
    EXPECT_EQ(c.s.trace(), "");
  }
  EXPECT_EQ(fm::error_service_calls(), (std::vector<std::string>{"ReportError(AnalogIn1, 1, x)"}));
}

// ---- End to end ------------------------------------------------------------------------------------------------

TEST(ErrorCatcher, FileReaderFailureShowsUnderItsName) {
  // No call to report() here: the reader itself raises the error through the service when its
  // FileName is set.
  CatcherScene c(settings({{"DisplayFormat", fm::Variant(1)}, {"LogToFile", fm::Variant(false)}}).get());
  fm::DispatchDriver reader(fm::ComPtr<IDispatch>(c.reporter->self_dispatch()));
  // FlowmeshInfo is an indexed property, so the index travels as an argument beside the value.
  const fm::Variant six(6);
  reader.put("FlowmeshInfo", fm::Variant(true), std::span<const VARIANT>(static_cast<const VARIANT*>(&six), 1));
  reader.put("FileName", fm::Variant(""));
  // The HRESULT form of the Win32 file-not-found error. The message wording isn't fixed here, so
  // the checks below ask for the sender's prefix and for some text after it.
  EXPECT_EQ(c.s.get("ErrorCode").to_i4(), static_cast<LONG>(0x80070002));
  EXPECT_EQ(c.shown().rfind("AnalogIn1: ", 0), 0u) << c.shown();
  EXPECT_GT(c.shown().size(), std::string("AnalogIn1: ").size());
}

// ---- Settings --------------------------------------------------------------------------------------------------

TEST(ErrorCatcher, SettingsInStoredOrder) {
  CatcherScene c(nullptr, false);
  c.s.put("DisplayFormat", fm::Variant(2));
  c.s.put("FileName", fm::Variant("x.txt"));
  auto bag = fm::ole::PropertyBag::create();
  ASSERT_EQ(c.s.box.site("Block1")->save(bag.get()), S_OK);
  std::vector<std::string> names = bag->names();
  // Gives a name's position in the saved bag. An absent name would give the list's size, so the
  // two reads below come first and establish that both were stored.
  const auto at = [&](const char* n) { return std::find(names.begin(), names.end(), n) - names.begin(); };
  EXPECT_EQ(bag->ReadProperty("DisplayFormat").to_i4(), 2);
  EXPECT_EQ(bag->ReadProperty("FileName").to_text(), "x.txt");
  EXPECT_LT(at("DisplayFormat"), at("FileName"));
  // At design time Enable and FileName apply at once and notify the container of bound properties 1 and 8.
  c.s.put("Enable", fm::Variant(false));
  EXPECT_EQ(c.s.get("Enable").boolVal, VARIANT_FALSE);
  // The 8 comes from the FileName put near the top and the 1 from Enable. Setting DisplayFormat
  // and saving leave no entry.
  EXPECT_EQ(c.s.trace(), "OnChanged(8), OnChanged(1)");
  // In design mode the name stays as typed. The full path appears at run time, when the log is
  // opened.
  EXPECT_EQ(c.s.get("FileName").to_text(), "x.txt");
}

}  // namespace
