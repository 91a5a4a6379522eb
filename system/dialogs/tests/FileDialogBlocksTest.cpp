// The file dialog blocks as a wired program meets them: the run order after OK, Cancel and a failed dialog, the
// filter handed to the dialog, a cancelled RunBlock, Operate, persistence and registration.
#include "system/dialogs/FileDialogBlocks.h"
#include "system/dialogs/FmCommonDialogsClasses.h"

#include "math/blocks/tests/MathBlockScene.h"
#include "platform/forms/CommonDialogs.h"
#include "platform/ole/PropertyBag.h"
#include "platform/registry/Registry.h"
#include "platform/services/ErrorService.h"
#include "platform/services/MachineRoot.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Timer.h"
#include "testing/Deliverables.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <utility>

namespace {

using fmmath::testing::Scene;
using fmsystem::CFmFileOpenDlgCtrl;
using fmsystem::CFmFileSaveDlgCtrl;

// The trace lists events in the order they fired. The block's own OKChosen comes first, then
// ValidateGroup(4) for the OK path, and ControlOut closes the run.
constexpr const char* kOkRun =
    "OKChosen, ValidateGroup(4), RunBlock, ErrorOut(self,0,\"No Errors\"), StatusReady, ControlOut";
// Differs from the OK run only in its first two events: a cancelled dialog counts as a run without
// error.
constexpr const char* kCancelRun =
    "CancelChosen, ValidateGroup(3), RunBlock, ErrorOut(self,0,\"No Errors\"), StatusReady, ControlOut";

// The "?" makes a value without a text form show up as a failed comparison.
std::string text_of(const fm::Variant& v) { return v.to_text().value_or("?"); }

// One scene goes through all three outcomes, so each step also shows what the previous one left
// behind.
TEST(FileDialogBlocks, OkCancelAndFailureRuns) {
  Scene<CFmFileSaveDlgCtrl> s;
  s.wire();
  s.put("DefaultExtension", fm::Variant("txt"));
  // The scripted path has no extension. The dialog adds DefaultExtension, so "rat1" comes back as
  // "rat1.txt". The answer has to be queued before the put that opens the dialog.
  fm::dialog_answer_next(fm::DialogAnswer{IDOK, "C:\\trends\\rat1", 0});
  // The put returns only after the run has ended, so the trace can be checked straight away.
  s.put("ControlIn", fm::Variant(true));
  EXPECT_EQ(s.trace(), kOkRun);
  EXPECT_EQ(text_of(s.get("FileName")), "rat1.txt");
  EXPECT_EQ(text_of(s.get("PathName")), "C:\\trends\\rat1.txt");
  EXPECT_EQ(text_of(s.get("Extension")), "txt");
  EXPECT_EQ(s.get("Value").to_i4(), 1);
  EXPECT_EQ(s.get("TrueProperty").boolVal, VARIANT_TRUE);

  // Cancel keeps the earlier outputs; StatusReady still fires.
  s.box.clear_trace();
  fm::dialog_answer_next(IDCANCEL);
  s.put("ControlIn", fm::Variant(true));
  EXPECT_EQ(s.trace(), kCancelRun);
  EXPECT_EQ(s.get("Value").to_i4(), 2);
  EXPECT_EQ(text_of(s.get("PathName")), "C:\\trends\\rat1.txt");

  // A dialog that fails: its extended code in Value, the failure reported once, no RunBlock or StatusReady.
  s.box.clear_trace();
  // Emptied first so that the count of 1 below covers this failure alone.
  fm::clear_error_service_log();
  fm::forms::fail_next_common_dialog(FNERR_BUFFERTOOSMALL);
  s.put("ControlIn", fm::Variant(true));
  // The message is taken from the block, so the expected trace doesn't depend on its wording.
  const std::string text = s.block->status_text();
  // A failure validates both groups, 3 and 4, where OK and Cancel validate one each. The number is
  // 0x80010101 read as a signed LONG.
  EXPECT_EQ(s.trace(), "ValidateGroup(3), ValidateGroup(4), ErrorOut(self,-2147417855,\"" + text +
                           "\"), ErrorOccurred(-2147417855,\"" + text + "\"), ValidateGroup(1), ControlOut");
  // Value has the dialog's own code, while StatusCode has the block's fixed failure code.
  EXPECT_EQ(s.get("Value").to_i4(), static_cast<LONG>(FNERR_BUFFERTOOSMALL));
  EXPECT_EQ(s.get("StatusCode").to_i4(), static_cast<LONG>(0x80010101));
  EXPECT_EQ(fm::error_service_reports().size(), 1u);
  EXPECT_EQ(text_of(s.get("PathName")), "C:\\trends\\rat1.txt");
}

// A ControlIn that arrives while the dialog is up (a timer ticking in its loop) does nothing; an Operate from an
// OKChosen handler opens a second dialog, as there is no guard.
Scene<CFmFileOpenDlgCtrl>* g_open_scene = nullptr;
// The timer callback is a plain function pointer, so its lambda can't capture; the counter and the
// scene have to be reachable as globals.
int g_ticks = 0;

TEST(FileDialogBlocks, ReEntry) {
  Scene<CFmFileOpenDlgCtrl> s;
  s.wire();
  g_open_scene = &s;
  // Clears the dialog log, so the counts of 1 and 3 below are this test's own dialogs.
  fm::forms::reset_common_dialogs_for_test();
  // A timer without a window is served by the thread's message loop, here the one the dialog runs.
  // The put therefore arrives on the same thread, in the middle of ExecuteBlock.
  const UINT_PTR timer = SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR, DWORD) {
    ++g_ticks;
    g_open_scene->put("ControlIn", fm::Variant(true));
  });
  fm::dialog_answer_next(fm::DialogAnswer{IDOK, "C:\\a.txt", 200});
  s.put("ControlIn", fm::Variant(true));
  // Stopped before the second half, where a late tick could otherwise start a run of its own.
  KillTimer(nullptr, timer);
  // At least one tick shows that the re-entry really took place. The exact number depends on
  // timing and is left open.
  EXPECT_GE(g_ticks, 1);
  EXPECT_EQ(fm::forms::common_dialog_log().size(), 1u);
  EXPECT_EQ(s.trace(), kOkRun);

  s.box.clear_trace();
  bool again = true;
  s.on("OKChosen", [&] {
    // The nested run fires OKChosen too. The exchange lets only the first call through; without it
    // each dialog would open another.
    if (!std::exchange(again, false)) return;
    s.call("Operate");
  });
  // Answers are used in the order queued: b.txt goes to the outer dialog and c.txt to the one
  // opened by Operate.
  fm::dialog_answer_next(fm::DialogAnswer{IDOK, "C:\\b.txt", 0});
  fm::dialog_answer_next(fm::DialogAnswer{IDOK, "C:\\c.txt", 0});
  s.put("ControlIn", fm::Variant(true));
  // One dialog from the first half and two from this one.
  EXPECT_EQ(fm::forms::common_dialog_log().size(), 3u);
  EXPECT_EQ(text_of(s.get("PathName")), "C:\\c.txt");  // the inner run's, set last
  // The scene is about to be destroyed, and the global must not keep pointing at it.
  g_open_scene = nullptr;
}

TEST(FileDialogBlocks, FilterGetsItsEnd) {
  // The first filter ends in one bar and becomes "Text (*.txt)|*.txt|||", which still gives a
  // single pair. In the second the dialog stops at the first "||", so B isn't shown. The empty one
  // becomes "||" and gives no pairs.
  struct Case {
    const char* filter;
    std::vector<std::pair<std::string, std::string>> shown;
  } cases[] = {
      {"Text (*.txt)|*.txt|", {{"Text (*.txt)", "*.txt"}}},
      {"A|*.a||B|*.b||", {{"A", "*.a"}}},  // a "||" anywhere is left as it is
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    fm::forms::reset_common_dialogs_for_test();
    Scene<CFmFileOpenDlgCtrl> s;
    s.put("Filter", fm::Variant(c.filter));
    // Cancel is enough, since the log records what the dialog was asked to show and not what was
    // chosen.
    fm::dialog_answer_next(IDCANCEL);
    s.call("Operate");
    const auto log = fm::forms::common_dialog_log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].kind, "FileOpen");
    EXPECT_EQ(log[0].filters, c.shown);
    // 6 is kDefaultFlags; OFN_EXPLORER isn't set by the block and is added on the way to the
    // dialog.
    EXPECT_EQ(log[0].flags, 6u | OFN_EXPLORER);
  }
}

TEST(FileDialogBlocks, CancelBlockInRunBlockStopsTheReport) {
  Scene<CFmFileOpenDlgCtrl> s;
  s.wire();
  bool cancel = true;
  // The handler stays connected for both runs and looks at the captured flag, so the second run
  // can go on undisturbed.
  s.on("RunBlock", [&] {
    if (cancel) s.put("CancelBlock", fm::Variant(1));
  });
  fm::dialog_answer_next(fm::DialogAnswer{IDOK, "C:\\a.txt", 0});
  s.put("ControlIn", fm::Variant(true));
  // Compared with kOkRun, everything after RunBlock is replaced: no ErrorOut, StatusReady or
  // ControlOut.
  EXPECT_EQ(s.trace(), "OKChosen, ValidateGroup(4), RunBlock, ValidateGroup(2), ValidateGroup(1), ValidateGroup(999)");
  EXPECT_EQ(text_of(s.get("PathName")), "C:\\a.txt");  // the work was done

  // The second run shows that a cancelled run leaves nothing behind that would stop the next.
  cancel = false;
  s.box.clear_trace();
  fm::dialog_answer_next(IDCANCEL);
  s.put("ControlIn", fm::Variant(true));
  EXPECT_EQ(s.trace(), kCancelRun);
}

TEST(FileDialogBlocks, WhatStartsARun) {
  Scene<CFmFileOpenDlgCtrl> s;
  s.wire();
  // InitialFileName is the block's input and its default member.
  fm::dialog_answer_next(fm::DialogAnswer{IDOK, "", 0});
  // The put alone runs the block; ControlIn isn't touched. DISPID_VALUE stands for the default
  // member.
  EXPECT_EQ(s.driver.put(DISPID_VALUE, fm::Variant("C:\\start.txt")), S_OK);
  EXPECT_EQ(s.trace(), kOkRun);
  EXPECT_EQ(text_of(s.get("PathName")), "C:\\start.txt");
  EXPECT_EQ(fm::forms::common_dialog_log().back().initial_name, "C:\\start.txt");

  // With ControlIn wired and not put, an input waits; Operate shows the dialog all the same.
  s.box.clear_trace();
  s.put("InvalidProperty", fm::Variant(0x10001));
  s.put("InitialFileName", fm::Variant("C:\\b.txt"));
  // The trace has no dialog events, so the new name was taken without a run.
  EXPECT_EQ(s.trace(), "InvalidateGroup(0)");
  fm::dialog_answer_next(IDCANCEL);
  // Operate returns what the run left in Value: 2 for Cancel, and below the extended code of a
  // failed dialog.
  EXPECT_EQ(s.call("Operate").to_i4(), 2);
  fm::forms::fail_next_common_dialog(CDERR_MEMALLOCFAILURE);
  EXPECT_EQ(s.call("Operate").to_i4(), static_cast<LONG>(CDERR_MEMALLOCFAILURE));

  // The dispatch table declares this property with a getter only.
  EXPECT_TRUE(FAILED(s.put("TrueProperty", fm::Variant(false))));
}

TEST(FileDialogBlocks, NothingRunsAtDesignTime) {
  // The false puts the scene in design mode, where ControlIn must not start a run.
  Scene<CFmFileSaveDlgCtrl> s(false);
  s.wire();
  s.put("ControlIn", fm::Variant(true));  // an unscripted dialog would fail the test
  EXPECT_EQ(s.trace(), "");
}

// The first scene ends with its inner block, so the loaded one can have its values only from the
// bag.
TEST(FileDialogBlocks, SettingsRoundTripInOrder) {
  auto bag = fm::ole::PropertyBag::create();
  {
    Scene<CFmFileSaveDlgCtrl> s;
    s.put("DefaultExtension", fm::Variant("ktq"));
    s.put("InitialFileName", fm::Variant("C:\\Kestra\\t.ktq"));
    s.put("Filter", fm::Variant("K|*.ktq||"));
    s.put("Flags", fm::Variant(0x1000));
    // FileName and Value are set so that their absence from the bag, and their initial values
    // after loading, mean something.
    s.put("FileName", fm::Variant("not stored"));
    s.put("Value", fm::Variant(7));
    fm::ComPtr<IPersistPropertyBag> persist;
    ASSERT_EQ(s.block->QueryInterface(IID_IPersistPropertyBag, reinterpret_cast<void**>(persist.put())), S_OK);
    // The two TRUE arguments clear the dirty state and save all properties, including those equal
    // to their defaults.
    ASSERT_EQ(persist->Save(bag.get(), TRUE, TRUE), S_OK);
  }
  // Leaves out the names that the shared base writes, so the comparison covers the block's own
  // four in the order of DoPropExchange.
  std::vector<std::string> own;
  for (const std::string& n : bag->names())
    if (n.find("Flowmesh") == std::string::npos && n[0] != '_') own.push_back(n);
  EXPECT_EQ(own, (std::vector<std::string>{"DefaultExtension", "InitialFileName", "Filter", "Flags"}));

  Scene<CFmFileSaveDlgCtrl> loaded(true, bag.get());
  EXPECT_EQ(text_of(loaded.get("DefaultExtension")), "ktq");
  EXPECT_EQ(text_of(loaded.get("InitialFileName")), "C:\\Kestra\\t.ktq");
  EXPECT_EQ(text_of(loaded.get("Filter")), "K|*.ktq||");
  // 0x1000 differs from the default 6, so this value must have come from the bag.
  EXPECT_EQ(loaded.get("Flags").to_i4(), 0x1000);
  EXPECT_EQ(text_of(loaded.get("FileName")), "");
  EXPECT_EQ(loaded.get("Value").to_i4(), 0);

  // An empty bag makes the exchange fall back on its defaults, so Flags is 6.
  Scene<CFmFileOpenDlgCtrl> fresh(true, fm::ole::PropertyBag::create().get());
  EXPECT_EQ(fresh.get("Flags").to_i4(), 6);
}

TEST(FileDialogBlocks, ConstructionWithoutGroupFlags) {
  // The folder has to exist before construction, since the failure is logged to a file in it.
  std::filesystem::create_directories(fm::map_path("c:\\FM\\Flowmesh"));
  // The next group allocation fails. Construction still yields an object, with status 14 and no
  // groups, so a caller has to look at the status and not for a null pointer.
  fmmath::fail_group_allocations_for_test(1);
  auto block = fm::make_object<CFmFileOpenDlgCtrl>();
  EXPECT_EQ(block->status_code(), 14);
  EXPECT_EQ(block->group_count(), 0);
  std::ifstream log(fm::map_path("c:\\FM\\Flowmesh\\Error.txt"));
  std::string line;
  std::getline(log, line);
  // The log line must carry both the code and the block's own status text; on a mismatch the whole
  // line is printed.
  EXPECT_NE(line.find(", 14, " + block->status_text()), std::string::npos) << line;
}

TEST(FileDialogBlocks, Registration) {
  // Nothing can be looked up by ProgID before this call succeeds, hence the ASSERT.
  ASSERT_EQ(fm::testing::register_deliverables({"FmCommonDialogs"}), S_OK);
  struct Case {
    const char16_t* prog_id;
    bool registered;
  } cases[] = {
      {u"FMCOMMONDIALOGS.FmFileOpenDlgCtrl.1", true},
      {u"FMCOMMONDIALOGS.FmFileSaveDlgCtrl.1", true},
      {u"FMCOMMONDIALOGS.FmFileOpenDlgPropPage.1", true},
      {u"FMCOMMONDIALOGS.FmFileSaveDlgPropPage.1", true},
      {u"FMCOMMONDIALOGS.FmBaseDialogPropPage.1", true},
      {u"FMCOMMONDIALOGS.FmBaseDialogCtrl.1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fm::utf16_to_utf8(c.prog_id));
    CLSID clsid{};
    // The one false case is the base control: its entry says registered = false, although its page
    // resolves.
    EXPECT_EQ(SUCCEEDED(CLSIDFromProgID(c.prog_id, &clsid)), c.registered);
  }
  // Creating the block by CLSID also tests its class object and factory, which the name lookups
  // above don't reach.
  fm::ComPtr<IDispatch> open;
  ASSERT_EQ(CoCreateInstance(fmsystem::CLSID_FmFileOpenDlg, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                             reinterpret_cast<void**>(open.put())),
            S_OK);
}

}  // namespace

namespace {

using fmsystem::CFmFileOpenDlgPropPage;
using fmsystem::CFmFileSaveDlgPropPage;

// The pages' Flags boxes: loaded bit by bit, applied from the page's boxes alone, and their rules.
TEST(FileDialogPages, FlagsBoxes) {
  Scene<CFmFileOpenDlgCtrl> open;
  auto page = fm::make_object<CFmFileOpenDlgPropPage>();
  IUnknown* objects[] = {open.block->unknown()};
  // Handing over the block loads the boxes, so the checks below already reflect its Flags.
  ASSERT_EQ(page->SetObjects(1, objects), S_OK);
  EXPECT_TRUE(page->checked(CFmFileOpenDlgPropPage::IDC_HIDEREADONLY));  // the default 6
  EXPECT_FALSE(page->enabled(CFmFileOpenDlgPropPage::IDC_READONLY));
  EXPECT_EQ(page->check(CFmFileOpenDlgPropPage::IDC_OVERWRITEPROMPT, true), E_INVALIDARG);  // no such box
  page->check(CFmFileOpenDlgPropPage::IDC_HIDEREADONLY, false);
  EXPECT_TRUE(page->enabled(CFmFileOpenDlgPropPage::IDC_READONLY));
  // Box changes stay on the page until Apply writes them to the block.
  ASSERT_EQ(page->Apply(), S_OK);
  EXPECT_EQ(open.get("Flags").to_i4(), 0);  // no box checked: 0 (the overwrite bit has no box here)

  page->check(CFmFileOpenDlgPropPage::IDC_CREATEPROMPT, true);
  EXPECT_TRUE(page->checked(CFmFileOpenDlgPropPage::IDC_PATHMUSTEXIST));
  EXPECT_TRUE(page->checked(CFmFileOpenDlgPropPage::IDC_FILEMUSTEXIST));
  EXPECT_FALSE(page->enabled(CFmFileOpenDlgPropPage::IDC_FILEMUSTEXIST));
  ASSERT_EQ(page->Apply(), S_OK);
  // 0x2000 | 0x800 | 0x1000 gives 0x3800. The two boxes are disabled at this point, and their bits
  // are still written.
  EXPECT_EQ(open.get("Flags").to_i4(), OFN_CREATEPROMPT | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST);
  page->check(CFmFileOpenDlgPropPage::IDC_CREATEPROMPT, false);
  EXPECT_TRUE(page->enabled(CFmFileOpenDlgPropPage::IDC_FILEMUSTEXIST));

  // From the default 6, "Don't change the current directory" on and off: the bit without a box (0x2) goes, the
  // hidden-box bit stays.
  Scene<CFmFileOpenDlgCtrl> fresh;
  auto fpage = fm::make_object<CFmFileOpenDlgPropPage>();
  IUnknown* fobjects[] = {fresh.block->unknown()};
  ASSERT_EQ(fpage->SetObjects(1, fobjects), S_OK);
  // The two changes cancel out, so the step from 6 to 4 is due only to Apply building Flags from
  // the page's boxes.
  fpage->check(CFmFileOpenDlgPropPage::IDC_NOCHANGEDIR, true);
  fpage->check(CFmFileOpenDlgPropPage::IDC_NOCHANGEDIR, false);
  ASSERT_EQ(fpage->Apply(), S_OK);
  EXPECT_EQ(fresh.get("Flags").to_i4(), OFN_HIDEREADONLY);
  // Browse: an open dialog over every file with 0x2004; OK puts the path into the initial name.
  fm::forms::reset_common_dialogs_for_test();
  std::filesystem::create_directories(fm::map_path("C:\\data"));
  std::ofstream(fm::map_path("C:\\data\\pick.txt")) << "x";
  fm::dialog_answer_next(fm::DialogAnswer{IDOK, "C:\\data\\pick.txt"});
  ASSERT_EQ(fpage->click(204), S_OK);
  ASSERT_EQ(fm::forms::common_dialog_log().size(), 1u);
  const fm::forms::CommonDialogRecord r = fm::forms::common_dialog_log()[0];
  EXPECT_EQ(r.kind, "FileOpen");
  // Compared under a mask because the dialog may add bits of its own. 0x2004 is OFN_CREATEPROMPT,
  // 0x2000, with OFN_HIDEREADONLY, 0x4.
  EXPECT_EQ(r.flags & 0x2004u, 0x2004u);
  ASSERT_EQ(r.filters.size(), 1u);
  EXPECT_EQ(r.filters[0].first + "|" + r.filters[0].second, "All files (*.*)|*.*");
  // At this point the path is only in the page's edit; the block gets it with the Apply that
  // follows.
  EXPECT_EQ(fpage->text(201), "C:\\data\\pick.txt");
  ASSERT_EQ(fpage->Apply(), S_OK);
  EXPECT_EQ(fresh.get("InitialFileName").to_text(), "C:\\data\\pick.txt");

  Scene<CFmFileSaveDlgCtrl> save;
  // Sets one bit with a box on the save page and one without. After Apply 0x2002 has become 0xA:
  // the create bit is gone and OFN_NOCHANGEDIR, 0x8, has joined.
  save.put("Flags", fm::Variant(LONG{OFN_CREATEPROMPT | OFN_OVERWRITEPROMPT}));
  auto spage = fm::make_object<CFmFileSaveDlgPropPage>();
  IUnknown* sobjects[] = {save.block->unknown()};
  ASSERT_EQ(spage->SetObjects(1, sobjects), S_OK);
  EXPECT_TRUE(spage->checked(CFmFileSaveDlgPropPage::IDC_OVERWRITEPROMPT));
  spage->check(CFmFileSaveDlgPropPage::IDC_NOCHANGEDIR, true);
  ASSERT_EQ(spage->Apply(), S_OK);
  EXPECT_EQ(save.get("Flags").to_i4(), OFN_OVERWRITEPROMPT | OFN_NOCHANGEDIR);  // the create bit has no box here
}

}  // namespace
