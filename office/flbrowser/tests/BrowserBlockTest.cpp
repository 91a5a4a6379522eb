// The browser block in a container: its runs through the protocol, the view's events passed on, the document's
// body and title, help, persistence through a stream and a bag, and registration.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "office/flbrowser/BrowserCtrl.h"
#include "office/flbrowser/BrowserStream.h"
#include "office/flbrowser/FlBrowserClasses.h"
#include "office/flbrowser/tests/BrowserScene.h"
#include "platform/ole/PropertyBag.h"
#include "platform/registry/Registry.h"
#include "platform/services/Help.h"
#include "platform/services/MachineRoot.h"

namespace {

using fmbrowser::testing::BrowserScene;
using fm::Variant;

// The events of a run without error. Tests splice what happens inside the run in at offset 10, the
// length of "RunBlock, ", so changing the start of this text moves every splice.
const char kRun[] = R"(RunBlock, ErrorOut(self,0,""), ValidateGroup(1), ValidateGroup(3), ValidateGroup(4), ControlOut)";
// The view's load of a page after the next pump, as the block passes it on.
std::string loaded(const std::string& url, const std::string& title) {
  return "DownloadBegin, ProgressChange(0,100), NavigateComplete(\"" + url + "\"), TitleChange(\"" + title +
         "\"), ProgressChange(100,100), DownloadComplete, DocumentComplete(\"" + url +
         "\"), StatusTextChange(\"Done\")";
}
// Kept apart from loaded() because BeforeNavigate is raised during the navigating call itself,
// while the load's events need a pump.
std::string before(const std::string& url) { return "BeforeNavigate(\"" + url + "\",Empty,Empty,&False)"; }

TEST_F(BrowserScene, WithoutAWebViewNavigateTellsItsFailureThroughTheRun) {
  add_loaded(/*window=*/false);
  // The call itself succeeds; the failure is found in StatusCode, where -2147467259 is E_FAIL
  // (0x80004005).
  EXPECT_EQ(call("Navigate", Variant("x")), S_OK);
  EXPECT_EQ(get("StatusCode").lVal, -2147467259);
  box.clear_trace();
  put("Address", Variant("x"));
  // The failed run still goes to its end: groups 1, 3 and 4 are validated and ControlOut fires.
  // The error is told twice, through ErrorOut and then ErrorOccurred, and there is no
  // BeforeNavigate.
  EXPECT_EQ(box.trace(),
            "RunBlock, ErrorOut(self,-2147467259,\"Attempt to create Internet Explorer failed\"), "
            "ErrorOccurred(-2147467259,\"Attempt to create Internet Explorer failed\"), ValidateGroup(1), "
            "ValidateGroup(3), ValidateGroup(4), ControlOut, OnChanged(1)");
}

TEST_F(BrowserScene, AnAddressPutRunsTheBlockUntilControlInIsWired) {
  add_loaded();
  page("C:\\help\\a.htm", "<title>A</title>");
  put("Address", Variant("C:\\help\\a.htm"));
  // The run ends before the page has loaded: ControlOut and OnChanged are already in the trace,
  // and the load's events follow only with the pump below.
  EXPECT_EQ(box.trace(), std::string(kRun).insert(10, before("C:\\help\\a.htm") + ", ") + ", OnChanged(1)");
  box.clear_trace();
  fm::pump_pending();
  EXPECT_EQ(box.trace(), loaded("C:\\help\\a.htm", "A"));
  EXPECT_EQ(text("ActualAddress"), "C:\\help\\a.htm");

  // One ControlIn wires it: an Address put only waits for the next ControlIn.
  put("ControlIn", Variant(0));
  // Cleared because the ControlIn put has itself just run the block.
  box.clear_trace();
  put("Address", Variant("C:\\help\\a.htm"));
  EXPECT_EQ(box.trace(), "ValidateGroup(0), OnChanged(1)");
  box.clear_trace();
  put("ControlIn", Variant(0));
  // The ControlIn put runs the block with the stored address and, unlike the Address put, ends
  // without OnChanged.
  EXPECT_EQ(box.trace(), std::string(kRun).insert(10, before("C:\\help\\a.htm") + ", "));
}

TEST_F(BrowserScene, ACancelBlockSetInRunBlockCancelsEveryRunUntilPutFalse) {
  add_loaded();
  const auto handler = fm::connect_events(block->unknown(), [this](DISPID dispid, DISPPARAMS*) {
    // The put is made from inside the event, so the block sees the cancel before it goes on with
    // the run. The flag lets the same handler stay connected and do nothing later.
    if (dispid == fmbrowser::ev::RunBlock && cancel_in_run) put("CancelBlock", Variant(true));
  });
  cancel_in_run = true;
  put("Address", Variant("about:blank"));
  // A cancelled run stops after RunBlock: no BeforeNavigate, no ErrorOut, no ControlOut. Only the
  // input's own group 0 is validated.
  EXPECT_EQ(box.trace(), "RunBlock, ValidateGroup(0), OnChanged(1)");
  cancel_in_run = false;
  box.clear_trace();
  put("Address", Variant("about:blank"));
  // The handler did nothing this time, yet the run is cancelled again, so CancelBlock outlasts the
  // run it was set in.
  EXPECT_EQ(box.trace(), "RunBlock, ValidateGroup(0), OnChanged(1)");
  put("CancelBlock", Variant(false));
  box.clear_trace();
  put("Address", Variant("about:blank"));
  EXPECT_EQ(box.trace(), std::string(kRun).insert(10, before("about:blank") + ", ") + ", OnChanged(1)");
}

TEST_F(BrowserScene, FreshAndBagLoadedBlocksNeverRunButTheirMembersWork) {
  for (bool bag : {false, true}) {
    SCOPED_TRACE(bag);
    // The bag is empty, so the block finds none of its settings in it.
    if (bag) add_from_bag(fm::ole::PropertyBag::create().get());
    else add_new();
    put("Address", Variant("about:blank"));
    // The address is stored and announced, but without a run nothing navigates.
    EXPECT_EQ(box.trace(), "OnChanged(1)");
    box.clear_trace();
    EXPECT_EQ(call("Navigate", Variant("about:blank")), S_OK);
    fm::pump_pending();
    // A direct Navigate needs no run, so no RunBlock or ControlOut surrounds its events. The page
    // has no title of its own, and its URL is reported as the title.
    EXPECT_EQ(box.trace(), before("about:blank") + ", " + loaded("about:blank", "about:blank"));
    remove();
  }
}

TEST_F(BrowserScene, SourceHtmlIsWrittenAtOnceUnwiredAndByTheRunWired) {
  add_loaded();
  // No document yet: about:blank comes first, and the write with its own DocumentComplete.
  put("SourceHTML", Variant("<P>One"));
  fm::pump_pending();
  // The text read back is the document's own rendering, with lower-case tags and the paragraph
  // closed, not the string that was put.
  EXPECT_EQ(text("SourceHTML"), "<p>One</p>");
  // The first completion is the blank page's, the second the write's. They stand side by side,
  // ahead of the StatusTextChange that otherwise follows a load's completion, so the write is made
  // while the first is being handled.
  EXPECT_NE(box.trace().find(R"(DocumentComplete("about:blank"), DocumentComplete("about:blank"))"), std::string::npos)
      << box.trace();
  box.clear_trace();
  put("SourceHTML", Variant("<P>Two"));
  // With a document present the write needs no pump, and its completion is the only event: neither
  // a run nor OnChanged.
  EXPECT_EQ(box.trace(), R"(DocumentComplete("about:blank"))");
  EXPECT_EQ(text("SourceHTML"), "<p>Two</p>");

  put("PropertyValid", Variant(true), Variant(23));  // any validity change wires the block
  box.clear_trace();
  put("SourceHTML", Variant("<P>Three"));
  EXPECT_EQ(text("SourceHTML"), "<p>Three</p>");
  // Wired, the write moves into the run: its completion falls between RunBlock and ErrorOut.
  EXPECT_EQ(box.trace(), std::string(kRun).insert(10, R"(DocumentComplete("about:blank"), )"));
}

TEST_F(BrowserScene, TitleAndTheViewsStateComeFromTheView) {
  add_loaded();
  put("Title", Variant("Named"));  // no document: about:blank first, the title set once it completes
  // Read before the pump, while the blank page is still loading: ReadyState 1 is loading, and the
  // 4 expected after the pump is complete.
  EXPECT_EQ(get("Busy").boolVal, VARIANT_TRUE);
  EXPECT_EQ(get("ReadyState").lVal, 1);
  fm::pump_pending();
  EXPECT_EQ(get("Busy").boolVal, VARIANT_FALSE);
  EXPECT_EQ(get("ReadyState").lVal, 4);
  EXPECT_EQ(text("Title"), "Named");
  EXPECT_EQ(text("StatusText"), "Done");
  EXPECT_EQ(get("ProgressPercent").lVal, 100);
  EXPECT_EQ(get("BrowserObject").vt, VT_DISPATCH);
  put("Title", Variant("Again"));
  // A document is there now, so the title takes effect without a pump.
  EXPECT_EQ(text("Title"), "Again");
}

TEST_F(BrowserScene, FlowmeshInfoAndValidityThroughTheBlock) {
  // No window is needed, as none of these answers depends on the web view.
  add_loaded(false);
  struct Case {
    int index;
    Variant want;
  } cases[] = {{1, Variant(4515)}, {2, Variant(2295)}, {7, Variant(true)}, {3, Variant(false)}, {9, Variant()}};
  for (const Case& c : cases) {
    const Variant got = get("FlowmeshInfo", Variant(c.index));
    EXPECT_EQ(got.vt, c.want.vt) << c.index;
    // The described text covers type and value together, so an I4 4515 would not pass for a string
    // "4515". Index 9 is unknown and gives Empty.
    EXPECT_EQ(fm::describe(got), fm::describe(c.want)) << c.index;
  }
  // Property 2 belongs to no group and so is never valid; property 1, the address, is in group 0.
  EXPECT_EQ(get("PropertyValid", Variant(2)).boolVal, VARIANT_FALSE);
  EXPECT_EQ(get("PropertyValid", Variant(1)).boolVal, VARIANT_TRUE);
  // The helper takes the value first and the index last: this puts True under index 5, which marks
  // group 0 stale without running the block.
  put("FlowmeshInfo", Variant(true), Variant(5));
  EXPECT_EQ(box.trace(), "InvalidateGroup(0)");
}

TEST_F(BrowserScene, ShowHelpQuickHelpAndF1OpenTheSuitesHelpFromTheInstallFolder) {
  add_loaded();
  // Drops help calls recorded earlier, so that the count of three below holds for this test alone.
  fm::help::reset();
  EXPECT_EQ(call("ShowHelp"), S_OK);
  EXPECT_EQ(call("QuickHelp"), S_OK);
  // SendMessage returns only after the window has handled the message, so the call is recorded
  // before the list is read.
  SendMessage(block->GetHwnd(), WM_HELP, 0, 0);  // F1 on the block
  const auto calls = fm::help::calls();
  ASSERT_EQ(calls.size(), 3u);
  for (const auto& c : calls) {
    EXPECT_EQ(c.owner, box.window());
    EXPECT_EQ(c.file, "c:\\FM\\Flowmesh\\Flowmesh.chm");
    EXPECT_EQ(c.command, HH_HELP_CONTEXT);
    // The same number as help_context in the class table; the two must change together.
    EXPECT_EQ(c.data, 758u);
  }
}

TEST_F(BrowserScene, SettingsRoundTripThroughTheStreamAndTheBag) {
  fmbrowser::BrowserSettings s;
  s.address = "C:\\docs\\a.htm";
  s.show_toolbar = true;
  s.silent = true;
  s.tag = Variant(42);
  auto in = fm::ole::MemoryStream::create();
  ASSERT_EQ(fmbrowser::write_browser_settings(in.get(), s), S_OK);
  const std::vector<BYTE> stored = in->bytes();
  add_from_stream(stored);
  EXPECT_EQ(text("Address"), "C:\\docs\\a.htm");
  // The tag keeps its type through the stream: the 42 comes back as a Long, not as text.
  EXPECT_EQ(get("FlowmeshInfo", Variant(8)).vt, VT_I4);
  auto out = fm::ole::MemoryStream::create();
  ASSERT_EQ(fm::ComPtr<IUnknown>(block->unknown()).query<IPersistStreamInit>()->Save(out.get(), TRUE), S_OK);
  // Saving an untouched block must give the bytes it was loaded from, so a change in field order
  // or width shows here.
  EXPECT_EQ(out->bytes(), stored);

  // A later version is refused.
  std::vector<BYTE> later = stored;
  // Only the first byte differs from a stream that has just loaded, so the refusal can come from
  // nothing else.
  later[0] = 0x01;
  remove();
  add_from_stream(later);
  EXPECT_EQ(box.load_result(), E_FAIL);
  remove();

  // The bag: by name, the tag with its type; without the tag the six settings load and the bag's failure answers.
  auto bag = fm::ole::PropertyBag::create();
  add_new();
  put("Address", Variant("C:\\docs\\b.htm"));
  put("ShowStatusbar", Variant(true));
  put("FlowmeshInfo", Variant(7), Variant(8));
  ASSERT_EQ(fm::ComPtr<IUnknown>(block->unknown()).query<IPersistPropertyBag>()->Save(bag.get(), TRUE, TRUE), S_OK);
  remove();
  // Beyond the six settings, the bag holds the extent as _cx and _cy, and the tag as a value with
  // its type under a second name.
  for (const char16_t* name : {u"_cx", u"_cy", u"Address", u"Offline", u"RegisterAsDropTarget", u"Silent",
                               u"ShowToolbar", u"ShowStatusbar", u"FlowmeshInfo_tag", u"FlowmeshInfo_tag_type"}) {
    Variant v;
    EXPECT_EQ(bag->Read(name, &v, nullptr), S_OK) << fm::utf16_to_utf8(name);
  }
  add_from_bag(bag.get());
  EXPECT_EQ(box.load_result(), S_OK);
  EXPECT_EQ(get("FlowmeshInfo", Variant(8)).lVal, 7);
  remove();
  auto untagged = fm::ole::PropertyBag::create();
  Variant address("C:\\docs\\c.htm"), on(true);
  untagged->Write(u"Address", &address);
  untagged->Write(u"ShowToolbar", &on);
  add_from_bag(untagged.get());
  // A failed load does not undo what was read: the address and the toolbar switch below are in
  // force all the same.
  EXPECT_EQ(box.load_result(), E_INVALIDARG);
  EXPECT_EQ(text("Address"), "C:\\docs\\c.htm");
  EXPECT_EQ(get("ShowToolbar").boolVal, VARIANT_TRUE);
}

TEST(FlBrowserRegistration, TheBlockAndItsPageAreRegistered) {
  ASSERT_EQ(fm::testing::register_deliverables({"FlBrowser"}), S_OK);
  const std::string key = "CLSID\\" + fm::guid_string(fmbrowser::CLSID_Browser);
  const auto value = [](const std::string& k, const char* name = "") {
    return fm::reg::read_string(HKEY_CLASSES_ROOT, k, name).value_or("<none>");
  };
  EXPECT_EQ(value(key), "Browser Class");
  for (const char* sub : {"\\Programmable", "\\Control", "\\Insertable"})
    EXPECT_TRUE(fm::reg::key_exists(HKEY_CLASSES_ROOT, key + sub)) << sub;
  EXPECT_EQ(value(key + "\\InprocServer32", "ThreadingModel"), "Apartment");
  // Only the tail is compared, because the module's path before it depends on where the tests run.
  EXPECT_NE(value(key + "\\ToolboxBitmap32").find(", 101"), std::string::npos);
  // The decimal text of kMiscStatus: 131072 + 256 + 128 + 16 + 1.
  EXPECT_EQ(value(key + "\\MiscStatus\\1"), "131473");
  EXPECT_EQ(value(key + "\\TypeLib"), fm::guid_string(fmbrowser::LIBID_FLBROWSERLib));
  const std::string library = "TypeLib\\" + fm::guid_string(fmbrowser::LIBID_FLBROWSERLib) + "\\1.0";
  EXPECT_TRUE(fm::reg::key_exists(HKEY_CLASSES_ROOT, library));
  EXPECT_EQ(value(key + "\\ProgID"), "FlBrowser.Browser.1");
  // The name without its ".1" leads to the current version through CurVer.
  EXPECT_EQ(value("FlBrowser.Browser\\CurVer"), "FlBrowser.Browser.1");
  CLSID page{};
  EXPECT_EQ(CLSIDFromProgID(u"FlBrowser.FlBrowserPpg.1", &page), S_OK);
  EXPECT_EQ(page, fmbrowser::CLSID_FlBrowserPpg);
}

}  // namespace
