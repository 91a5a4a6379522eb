/*
 * Tests the error service from both sides: blocks that report errors and handlers that receive
 * them. Handlers write their calls and their destruction into one trace string, so a single
 * comparison checks delivery, order and lifetime. Each test that needs the service registers it
 * first and then connects through CoCreateInstance; the fixture clears the trace before a test and
 * unregisters the service after it. The service's own logs of reports and calls are checked next
 * to the trace.
 */
#include "platform/services/ErrorService.h"

#include "platform/com/ClassRegistry.h"
#include "platform/com/Variant.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Shared by all Catcher objects, and a global because their destructors write to it as well.
std::string g_trace;

// A block as a sender: a dispatch object with a Name.
class Block final : public fm::DispatchObject<Block> {
 public:
  explicit Block(std::string name) : m_name(std::move(name)) {}
  // The table is built once and offers Name as a readable string property with dispatch id 1.
  static const fm::DispatchTable& dispatch_table() {
    using M = fm::Members<Block>;
    static const fm::DispatchTable table(fm::guid("{0B1C2D3E-4F50-4617-8293-A4B5C6D7E8F9}"), "Block",
                                         {M::get<&Block::get_Name, VT_BSTR>("Name", 1)});
    return table;
  }
  // Each call allocates a new string, which the caller has to free.
  HRESULT get_Name(BSTR* out) {
    *out = fm::alloc_bstr_utf8(m_name);
    return S_OK;
  }

 private:
  std::string m_name;
};

// An error catcher's handler: owns and frees ctrlName, as the catcher does.
class Catcher final : public fm::ComObject<ICustomErrorHandler> {
 public:
  // The service pointer is not counted, so the service must outlive the handler; a counted one
  // could form a cycle, since the service holds its handlers.
  Catcher(std::string tag, IErrorService* service = nullptr) : m_tag(std::move(tag)), m_service(service) {}
  ~Catcher() override { g_trace += m_tag + " released; "; }
  HRESULT ProcessErrorCode(BSTR ctrlName, LONG code, BSTR msg) override {
    // The name has to be traced before it is freed below; msg is only read and stays with its
    // owner.
    g_trace += m_tag + "(" + fm::bstr_to_utf8(ctrlName) + "," + std::to_string(code) + "," + fm::bstr_to_utf8(msg) +
               "); ";
    SysFreeString(ctrlName);
    // Removes the registration during delivery, to check that the service copes with its list
    // changing while it calls the handlers.
    if (m_remove_self && m_service) {
      m_service->RemoveHandlerEntry(m_entry.get());
      m_entry = nullptr;
    }
    return S_OK;
  }
  void remove_self_on_report(fm::ComPtr<IErrorHandlerEntry> entry) {
    m_remove_self = true;
    m_entry = std::move(entry);
  }

 private:
  std::string m_tag;
  IErrorService* m_service;
  bool m_remove_self = false;
  fm::ComPtr<IErrorHandlerEntry> m_entry;
};

// Each call makes a connection of its own; null means creation failed or the interface is absent.
fm::ComPtr<IErrorService> connect() {
  fm::ComPtr<IUnknown> unknown;
  if (FAILED(CoCreateInstance(CLSID_ErrorService, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, unknown.put_void())))
    return nullptr;
  return unknown.query<IErrorService>();
}

// An entry is created empty and takes part once its handler is set; null means the service refused
// the entry.
fm::ComPtr<IErrorHandlerEntry> add_handler(IErrorService* service, IUnknown* handler) {
  fm::ComPtr<IErrorHandlerEntry> entry;
  if (FAILED(service->CreateHandlerEntry(entry.put())) || !entry) return nullptr;
  entry->SetHandler(handler);
  return entry;
}

class ErrorServiceTest : public ::testing::Test {
 protected:
  void SetUp() override { g_trace.clear(); }
  // Runs even when an assertion ends a test early, so no registration carries over to the next.
  // The service must accept being unregistered twice, as the first long test already does it
  // itself.
  void TearDown() override { fm::unregister_error_service(); }
};

}  // namespace

TEST_F(ErrorServiceTest, UnregisteredCreationFails) {
  fm::ComPtr<IUnknown> unknown;
  EXPECT_TRUE(FAILED(CoCreateInstance(CLSID_ErrorService, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                      unknown.put_void())));
  EXPECT_FALSE(unknown);
}

TEST_F(ErrorServiceTest, ReportsReachEveryHandlerInOrder) {
  fm::register_error_service();
  auto block_side = connect();     // one deliverable's connection
  auto catcher_side = connect();   // the error catcher's, from another deliverable
  ASSERT_TRUE(block_side && catcher_side);

  auto first = fm::make_object<Catcher>("first");
  auto leaving = fm::make_object<Catcher>("leaving", catcher_side.get());
  auto last = fm::make_object<Catcher>("last");
  auto e1 = add_handler(catcher_side.get(), first->unknown());
  auto e2 = add_handler(catcher_side.get(), leaving->unknown());
  auto e3 = add_handler(catcher_side.get(), last->unknown());
  ASSERT_TRUE(e1 && e2 && e3);
  // The handler now shares the entry, so the test can drop its own references to both.
  leaving->remove_self_on_report(e2);
  e2 = nullptr;
  leaving = nullptr;  // the service's reference keeps it alive until it removes itself

  auto block = fm::make_object<Block>("AnalogInScan1");
  fm::Bstr text("Not enough memory");
  EXPECT_EQ(block_side->ReportError(block.get(), E_OUTOFMEMORY, text.get()), S_OK);
  // -2147024882 is E_OUTOFMEMORY (0x8007000E) as a signed number. "leaving released" comes last,
  // so the handler that removed itself lives until the others have been called.
  EXPECT_EQ(g_trace,
            "first(AnalogInScan1,-2147024882,Not enough memory); leaving(AnalogInScan1,-2147024882,Not enough "
            "memory); last(AnalogInScan1,-2147024882,Not enough memory); leaving released; ");
  EXPECT_EQ(fm::bstr_to_utf8(text.get()), "Not enough memory");  // the caller's text is untouched

  g_trace.clear();
  EXPECT_EQ(catcher_side->RemoveHandlerEntry(e1.get()), S_OK);
  // A second removal of the same entry must be refused rather than ignored.
  EXPECT_EQ(catcher_side->RemoveHandlerEntry(e1.get()), E_INVALIDARG);
  EXPECT_EQ(block_side->ReportError(nullptr, 5, nullptr), S_OK);  // no sender, no text
  // Only "last" remains, and the null sender and text arrive as empty strings.
  EXPECT_EQ(g_trace, "last(,5,); ");

  const auto reports = fm::error_service_reports();
  // Both reports are kept, whatever became of the handlers.
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].sender, "AnalogInScan1");
  EXPECT_EQ(reports[0].code, E_OUTOFMEMORY);
  const std::vector<std::string> calls = fm::error_service_calls();
  EXPECT_EQ(calls.front(), "CreateHandlerEntry");
  EXPECT_EQ(calls.back(), "ReportError(, 5, )");

  g_trace.clear();
  // The test still holds e1 and e3, so the releases show that handlers are let go without waiting
  // for the entries to die.
  first = nullptr;
  last = nullptr;
  fm::unregister_error_service();  // drops the remaining registration and its handler
  EXPECT_EQ(g_trace, "first released; last released; ");
}

TEST_F(ErrorServiceTest, ReportErrorThroughDispatch) {
  fm::register_error_service();
  auto service = connect();
  ASSERT_TRUE(service);
  auto block = fm::make_object<Block>("Timer1");
  fm::DispatchDriver driver{fm::ComPtr<IDispatch>(service.get())};
  const fm::Variant args[] = {fm::Variant(static_cast<IDispatch*>(block.get())), fm::Variant(std::int32_t{-1}),
                              fm::Variant("Unknown error")};
  const VARIANT raw[] = {args[0], args[1], args[2]};  // borrowed: args keep ownership
  // The lower-case name checks that dispatch lookup ignores case; the logged call shows that the
  // arguments arrive in their written order.
  EXPECT_EQ(driver.call("reporterror", raw), S_OK);
  ASSERT_EQ(fm::error_service_reports().size(), 1u);
  EXPECT_EQ(fm::error_service_calls().back(), "ReportError(Timer1, -1, Unknown error)");
}

TEST_F(ErrorServiceTest, ScriptedFailures) {
  fm::register_error_service();
  auto service = connect();
  ASSERT_TRUE(service);
  auto handler = fm::make_object<Catcher>("h");
  auto entry = add_handler(service.get(), handler->unknown());
  ASSERT_TRUE(entry);

  fm::error_service_fail_entries(E_OUTOFMEMORY);
  fm::ComPtr<IErrorHandlerEntry> refused;
  EXPECT_EQ(service->CreateHandlerEntry(refused.put()), E_OUTOFMEMORY);
  EXPECT_FALSE(refused);
  fm::error_service_fail_reports(E_FAIL);
  EXPECT_EQ(service->ReportError(nullptr, 1, nullptr), E_FAIL);
  EXPECT_EQ(g_trace, "");  // a failed report reaches no handler
  // The failed report is still recorded, although no handler saw it.
  EXPECT_EQ(fm::error_service_reports().size(), 1u);

  // A name resolver stands in for the extender's Name.
  fm::error_service_fail_reports(S_OK);
  // The resolver is asked even for a null sender, and its answer becomes the control name.
  fm::set_error_sender_name_resolver([](IDispatch*) { return std::string("Extender1"); });
  EXPECT_EQ(service->ReportError(nullptr, 2, nullptr), S_OK);
  // Cleared as soon as the report is done, so it cannot name senders in later tests.
  fm::set_error_sender_name_resolver(nullptr);
  EXPECT_EQ(g_trace, "h(Extender1,2,); ");
  // Entry creation is still set to fail here, which shows that the scripted failure does not
  // affect removal.
  EXPECT_EQ(service->RemoveHandlerEntry(entry.get()), S_OK);
}
