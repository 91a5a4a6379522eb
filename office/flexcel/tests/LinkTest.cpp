// The link the spreadsheet blocks share: one workbook per file name, the report and its error service, a missing
// application, what happens to the application when the last block goes, and saving under a chosen name.
#include "office/flexcel/tests/FlExcelScene.h"

#include "office/flexcel/FlExcelClasses.h"
#include "platform/ole/PropertyBag.h"
#include "platform/services/ErrorService.h"
#include "platform/win/MessageBox.h"

namespace {

using namespace fmexcel::testing;
using fmexcel::spreadsheet_link;

// The base's operations called directly.
class Probe final : public fmexcel::FlExcelBlock<Probe> {
 public:
  // Probe borrows the FlExcelBase entries and adds no members of its own. The table is a
  // function-local static, built on the first call, so the returned reference stays valid for
  // later instances.
  static const fm::DispatchTable& dispatch_table() {
    static const fm::DispatchTable table = fmexcel::flexcel_classes().dispatch_table(
        "FlExcelBase", fmmath::protocol_members<Probe>(fmexcel::flexcel_profile().numbering));
    return table;
  }
  static const fm::EventTable& event_table() {
    static const fm::EventTable table = fmexcel::flexcel_classes().event_table(
        "FlExcelBase", fmmath::protocol_events(fmexcel::flexcel_profile().numbering));
    return table;
  }
  static const fm::ctl::ControlClass& control_class() {
    static const fm::ctl::ControlClass c = fmexcel::flexcel_classes().control_class("FlExcelBase");
    return c;
  }
  Probe() : FlExcelBlock(1) {}
  // Takes the steps in the order they depend on each other: the application, its workbook
  // collection, then the workbook. A nonzero status skips the rest and is returned, so 0 means
  // that all three succeeded.
  LONG open(bool create, const std::string& name) {
    LONG status = StartApplication(false);
    if (status == 0) status = GetWorkbooks();
    if (status == 0) status = OpenWorkbook(create, name);
    return status;
  }
  void save(const std::string& name) { SaveWorkbook(name); }
};

// The search resumes one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa".
std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class Link : public SheetTest {};

TEST_F(Link, BlocksNamingOneFileShareItsWorkbook) {
  book({{"A1", Variant(6.0), {}}});
  ReadScene first;
  ReadScene second;
  first.put("FileName", Variant("C:\\d\\In.xlsx"));
  second.put("FileName", Variant("c:\\d\\in.XLSX"));
  EXPECT_EQ(fm::describe(first.call("Operate")), "R8 6");
  EXPECT_EQ(fm::describe(second.call("Operate")), "R8 6");
  const std::string log = fmsheet::call_log_text();
  // The two names differ only in case and meet in one map entry under the lower-case name, so the
  // second run must find the workbook already open.
  EXPECT_EQ(count_of(log, "Workbooks.Open"), 1u) << log;
  EXPECT_EQ(first.block->workbook_ref(), second.block->workbook_ref());
  EXPECT_EQ(spreadsheet_link()->BlockCount, 2);
  EXPECT_EQ(spreadsheet_link()->WorkbookMap.count("c:\\d\\in.xlsx"), 1u);
}

TEST_F(Link, ANewFileNameExchangesTheWorkbookAndCloseFileLetsItGo) {
  book({{"A1", Variant("first"), {}}});
  book({{"A1", Variant("second"), {}}}, "C:\\d\\two.xlsx");
  ReadScene s;
  s.put("FileName", Variant(kBook));
  EXPECT_EQ(fm::describe(s.call("Operate")), "BSTR \"first\"");
  s.put("FileName", Variant("C:\\d\\two.xlsx"));
  // A new name puts the position back to row 1; otherwise the next run would go on from where the
  // first file's run had left it.
  EXPECT_EQ(s.get("CurrentRow").lVal, 1);
  EXPECT_EQ(fm::describe(s.call("Operate")), "BSTR \"second\"");
  // Changing the name does not drop the first workbook from the map; both entries are still there.
  EXPECT_EQ(spreadsheet_link()->WorkbookMap.size(), 2u);

  fmsheet::clear_call_log();
  s.put("CloseFile", Variant(true));
  // The log was cleared just before, so this shows that CloseFile makes one call and leaves the
  // application running.
  EXPECT_EQ(fmsheet::call_log_text(), "#1 Workbook.Close(missing x3)");
  EXPECT_EQ(spreadsheet_link()->WorkbookMap.count("c:\\d\\two.xlsx"), 0u);
  EXPECT_EQ(s.get("WorksheetObject").pdispVal, nullptr);
  // The file name outlives the close, so the next run opens the workbook again by itself, which
  // the count of one Open confirms.
  EXPECT_EQ(fm::describe(s.call("Operate")), "BSTR \"second\"");
  EXPECT_EQ(count_of(fmsheet::call_log_text(), "Workbooks.Open"), 1u);
}

// An error catcher's handler: records the report in the trace, and may cancel the block while it reports.
class Handler final : public fm::ComObject<ICustomErrorHandler> {
 public:
  Handler(ReadScene& s, bool cancel) : m_scene(s), m_cancel(cancel) {}
  HRESULT ProcessErrorCode(BSTR ctrlName, LONG code, BSTR) override {
    SysFreeString(ctrlName);
    ++reports;
    // Cancelling here happens inside the block's own error report, before it has fired its error
    // events.
    if (m_cancel) m_scene.put("CancelBlock", Variant(1));
    return S_OK;
  }
  int reports = 0;

 private:
  // Held by reference, so the handler must not be called once the scene is gone. The test removes
  // the entry from the service before the scene's scope ends.
  ReadScene& m_scene;
  bool m_cancel;
};

TEST_F(Link, AFailingRunIsReportedOnceThenItsEventsFollow) {
  for (bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "cancelled by the handler" : "reported");
    ReadScene s(true, nullptr, fm::testing::ErrorServiceUse::Registered);
    fm::ComPtr<IErrorService> service;
    ASSERT_EQ(CoCreateInstance(CLSID_ErrorService, nullptr, CLSCTX_INPROC_SERVER, IID_IErrorService,
                               service.put_void()),
              S_OK);
    fm::ComPtr<IErrorHandlerEntry> entry;
    ASSERT_EQ(service->CreateHandlerEntry(entry.put()), S_OK);
    auto handler = fm::make_object<Handler>(s, cancel);
    entry->SetHandler(handler->unknown());
    s.put("FileName", Variant("C:\\d\\missing.xlsx"));
    s.wire();
    // Drops whatever the puts and the wiring traced, so the comparison below sees the run alone.
    s.box.clear_trace();
    s.put("ControlIn", Variant(true));
    // A cancel during the report suppresses ErrorOut, ErrorOccurred and ControlOut, leaving only
    // the ValidateGroup events. Without it ErrorOut comes before ErrorOccurred, and ControlOut
    // still closes the failed run.
    EXPECT_EQ(s.trace(), cancel ? "RunBlock, ValidateGroup(2), ValidateGroup(1), ValidateGroup(999)"
                                : "RunBlock, ErrorOut(self,-2146827284,\"Invalid input\"), "
                                  "ErrorOccurred(-2146827284,\"Invalid input\"), ValidateGroup(1), ControlOut");
    EXPECT_EQ(handler->reports, 1);
    service->RemoveHandlerEntry(entry.get());
  }
}

TEST_F(Link, WithoutTheApplicationTheRunFailsUntilItIsRegistered) {
  book({{"A1", Variant(3.0), {}}});
  ASSERT_EQ(fm::testing::unregister_deliverables({"FmSheetApp"}), S_OK);
  CLSID clsid{};
  // The lookup's own result is kept and later compared with StatusCode, so the block must pass on
  // the system's code unchanged.
  const HRESULT missing = CLSIDFromProgID(u"Excel.Application", &clsid);
  ASSERT_TRUE(FAILED(missing));
  ReadScene s;
  s.put("FileName", Variant(kBook));
  s.call("Operate");
  EXPECT_EQ(s.get("StatusCode").lVal, missing);
  // A failed start leaves no application in the link, which is why the same block can succeed once
  // the registration is back.
  EXPECT_FALSE(spreadsheet_link()->ApplicationRef);
  ASSERT_EQ(fm::testing::register_deliverables({"FmSheetApp"}), S_OK);
  EXPECT_EQ(fm::describe(s.call("Operate")), "R8 3");
  EXPECT_EQ(s.get("StatusCode").lVal, 0);
}

TEST_F(Link, TheLastBlockQuitsTheApplicationUnlessOneWasToStayOpen) {
  book({{"A1", Variant(1.0), {}}});
  {
    // The inner scope destroys the only block, and with it the link, before the checks that
    // follow.
    ReadScene s;
    s.put("FileName", Variant(kBook));
    s.call("Operate");
  }
  EXPECT_EQ(fmsheet::call_log().back(), "#1 Application.Quit()");
  EXPECT_EQ(spreadsheet_link(), nullptr);
  EXPECT_EQ(fmsheet::live_instances(), 0);

  // One block switched to stay open, and gone before the last: the count does not fall with it.
  fmsheet::clear_call_log();
  {
    // Held by pointer so that it can go while the reader still lives; a plain local declared first
    // would be destroyed last.
    auto keeper = std::make_unique<ReadScene>();
    ReadScene reader;
    keeper->put("CloseOnExit", Variant(false));
    reader.put("FileName", Variant(kBook));
    reader.call("Operate");
    keeper.reset();
    EXPECT_EQ(spreadsheet_link()->KeepOpenCount, 1);
  }
  const std::string log = fmsheet::call_log_text();
  EXPECT_EQ(count_of(log, "Application.Quit"), 0u) << log;
  EXPECT_NE(log.find("#2 Application.Visible = BOOL TRUE\n#2 Application.WindowState = I4 -4143"),
            std::string::npos)
      << log;

  // Loaded with CloseOnExit false counts as well; the next block makes a new link and instance.
  auto bag = fm::ole::PropertyBag::create();
  // Here the setting arrives by loading and not by a put, a second path that must raise the same
  // count.
  bag->WriteProperty("CloseOnExit", Variant(false));
  fmsheet::clear_call_log();
  {
    ReadScene loaded(true, bag.get());
    EXPECT_EQ(spreadsheet_link()->KeepOpenCount, 1);
    loaded.put("FileName", Variant(kBook));
    loaded.call("Operate");
  }
  EXPECT_EQ(count_of(fmsheet::call_log_text(), "Application.Quit"), 0u);
  // One instance for each of the three scopes, counted since SetUp's reset: the link ends with its
  // last block even when the application stays open.
  EXPECT_EQ(fmsheet::instances_created(), 3);
}

TEST_F(Link, SavingWithoutANameAsksForOne) {
  {
    fm::testing::TestContainer box;
    auto probe = fm::make_object<Probe>();
    ASSERT_NE(box.add(probe->unknown(), "Probe1"), nullptr);
    ASSERT_EQ(probe->open(true, ""), 0);
    // A workbook created without a name has no key to be shared under, so it stays out of the map.
    EXPECT_TRUE(spreadsheet_link()->WorkbookMap.empty());
    // The answer is queued before the save, which asks for it while it runs.
    fm::dialog_answer_next(fm::DialogAnswer{IDOK, "C:\\d\\chosen.xlsx"});
    probe->save("");
    EXPECT_TRUE(std::filesystem::exists(fm::map_path("C:\\d\\chosen.xlsx")));
    // Cancelled: nothing is saved, and no file named after the answer appears.
    fmsheet::clear_call_log();
    fm::dialog_answer_next(IDCANCEL);
    probe->save("");
    EXPECT_EQ(fmsheet::call_log_text(), "#1 Application.GetSaveAsFilename(missing x5)");
    // A name: SaveAs the first time, Save after.
    probe->save("C:\\d\\named.xlsx");
    probe->save("C:\\d\\named.xlsx");
    const auto log = fmsheet::call_log();
    // The cancelled prompt is still in the log as entry 0, so the two named saves are entries 1
    // and 2.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[1], "#1 Workbook.SaveAs(BSTR \"C:\\d\\named.xlsx\", missing x5, I4 3, missing x4)");
    EXPECT_EQ(log[2], "#1 Workbook.Save()");
    box.remove("Probe1");
  }
  // Just chosen.xlsx and named.xlsx; a file named after the cancelled answer would make three.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(fm::map_path("C:\\d")), {}), 2);
}

}  // namespace
