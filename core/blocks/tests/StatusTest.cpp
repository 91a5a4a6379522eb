#include <gtest/gtest.h>

#include "core/blocks/tests/BlockTestSupport.h"
#include "platform/com/SystemMessages.h"
#include "platform/registry/Registry.h"
#include "platform/services/ErrorService.h"
#include "platform/services/Files.h"
#include "platform/services/MachineRoot.h"

namespace {

using namespace fmcore;
using namespace fmcore::testing;

// An error catcher's handler that writes into the container's trace, so the order of the report against the
// events is seen.
class TraceHandler final : public fm::ComObject<ICustomErrorHandler> {
 public:
  explicit TraceHandler(fm::testing::TestContainer& box) : m_box(box) {}
  HRESULT ProcessErrorCode(BSTR ctrlName, LONG code, BSTR) override {
    SysFreeString(ctrlName);
    m_box.record("Block1", "Report(" + std::to_string(code) + ")");
    return S_OK;
  }

 private:
  fm::testing::TestContainer& m_box;
};

std::string trimmed_system_text(DWORD code) {
  std::string t = fm::system_message(code).value_or("");
  while (!t.empty() && (t.back() == '\n' || t.back() == '\r' || t.back() == ' ')) t.pop_back();
  return t;
}

struct StatusCase {
  const char* what;
  LONG code;
  const char* block_text;  // what the block set, or null
  std::string text;        // the final status text
};

// FmCore's order: the error service first, then ErrorOut, then ErrorOccurred.
TEST(ReportStatus, CodesTextsAndTheirOrder) {
  const std::string memory = trimmed_system_text(0x8007000E);
  ASSERT_FALSE(memory.empty());
  const StatusCase cases[] = {
      {"no error", 0, nullptr, "No Errors"},
      {"a system code gets the system's text", -2147024882, nullptr, memory},
      {"a negative code without a text", -5, "ignored", "Unknown error"},
      {"a positive code keeps the block's text", 5, "Five went wrong", "Five went wrong"},
  };
  for (const StatusCase& c : cases) {
    SCOPED_TRACE(c.what);
    fm::register_error_service();
    fm::clear_error_service_log();
    {
      Scene s;
      fm::ComPtr<IErrorService> service;
      ASSERT_EQ(CoCreateInstance(CLSID_ErrorService, nullptr, CLSCTX_INPROC_SERVER, IID_IErrorService,
                                 service.put_void()),
                S_OK);
      fm::ComPtr<IErrorHandlerEntry> entry;
      ASSERT_EQ(service->CreateHandlerEntry(entry.put()), S_OK);
      auto handler = fm::make_object<TraceHandler>(s.box);
      entry->SetHandler(handler->unknown());

      s.block->work = [&c](TestBlock& b) { b.set_status(c.code, c.block_text ? c.block_text : ""); };
      s.put("ControlIn", fm::Variant(true));
      const std::string code = std::to_string(c.code);
      const std::string expected =
          c.code == 0 ? std::string(kRun)
                      : "RunBlock, StatusReady, Report(" + code + "), ErrorOut(self," + code + ",\"" + c.text +
                            "\"), ErrorOccurred(" + code + ",\"" + c.text + "\"), ControlOut";
      EXPECT_EQ(s.trace(), expected);
      EXPECT_EQ(s.get("StatusCode").lVal, c.code);
      const auto reports = fm::error_service_reports();
      if (c.code == 0) {
        EXPECT_TRUE(reports.empty());
      } else {
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].code, c.code);
        EXPECT_EQ(reports[0].text, c.text);
      }
      service->RemoveHandlerEntry(entry.get());
    }
    fm::unregister_error_service();
  }
}

TEST(ReportStatus, WithoutAnErrorServiceNothingFails) {
  Scene s;
  s.block->work = [](TestBlock& b) { b.set_status(-2147024882); };
  s.put("ControlIn", fm::Variant(true));
  const std::string t = trimmed_system_text(0x8007000E);
  EXPECT_EQ(s.trace(), "RunBlock, StatusReady, ErrorOut(self,-2147024882,\"" + t + "\"), ErrorOccurred(-2147024882,\"" +
                           t + "\"), ControlOut");
}

// The install path and the error log come from two different keys; registry values of another type are not used.
TEST(Construction, InstallPathAndTheErrorLog) {
  EXPECT_EQ(fm::make_object<TestBlock>()->install_path(), "c:\\FM\\Flowmesh");
  fm::reg::write_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\Brightwell\\Flowmesh", "Path", "D:\\Suite");
  EXPECT_EQ(fm::make_object<TestBlock>()->install_path(), "D:\\Suite");
  fm::reg::write_dword(HKEY_LOCAL_MACHINE, "SOFTWARE\\Brightwell\\Flowmesh", "PATH", 7);
  EXPECT_EQ(fm::make_object<TestBlock>()->install_path(), "c:\\FM\\Flowmesh");

  // Group allocation fails: status 14, one log line in the error-log folder (not the install folder), no site yet
  // so the name is empty; the events of the constructor reach no sink.
  fm::reg::write_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\Brightwell Inc.\\Flowmesh", "PATH", "C:\\Logs");
  std::filesystem::create_directories(fm::map_path("C:\\Logs"));
  fm::register_error_service();
  fm::clear_error_service_log();
  fail_group_allocations_for_test(1);
  auto block = fm::make_object<TestBlock>();
  EXPECT_EQ(block->status_code(), 14);
  EXPECT_EQ(block->group_count(), 0);
  const std::string text = trimmed_system_text(14);
  EXPECT_EQ(block->status_text(), text);
  EXPECT_TRUE(fm::error_service_reports().empty());
  const auto log = fm::read_whole_file(fm::map_path("C:\\Logs\\Error.txt"));
  ASSERT_TRUE(log);
  EXPECT_EQ(*log, "Sat Jan  1 00:00:00 2000, , 14, " + text + "\r\n");
  EXPECT_FALSE(fm::file_exists(fm::map_path("D:\\Suite\\Error.txt")));
  fm::unregister_error_service();

  // Without group flags an input is in no group (a put runs nothing), and the run test sees every group valid.
  fm::testing::TestContainer box;
  box.add(block->unknown(), "Block1");
  fm::DispatchDriver driver(fm::ComPtr<IDispatch>(block->self()));
  driver.put("ControlIn", fm::Variant(true));
  EXPECT_EQ(box.trace(), "");
  fm::Variant whole(0);
  driver.put("PropertyValid", fm::Variant(true), std::span<const VARIANT>(static_cast<const VARIANT*>(&whole), 1));
  EXPECT_EQ(box.trace(), kRun);
  box.remove("Block1");

  // A log folder that does not exist: nothing is written, nothing fails.
  fm::reg::write_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\Brightwell Inc.\\Flowmesh", "PATH", "C:\\Missing");
  fail_group_allocations_for_test(1);
  EXPECT_EQ(fm::make_object<TestBlock>()->status_code(), 14);
  EXPECT_FALSE(fm::file_exists(fm::map_path("C:\\Missing\\Error.txt")));
}

// Help opens <install path>\Flowmesh.chm at the block's topic through the installed provider, only.
TEST(Construction, HelpGoesToTheProviderOnly) {
  static std::string seen;
  seen.clear();
  Scene s;
  s.driver.call("ShowHelp");  // no provider: nothing
  set_help_provider([](HWND, const std::string& path, UINT command, DWORD_PTR data) {
    seen += path + " " + std::to_string(command) + " " + std::to_string(data) + ";";
  });
  s.driver.call("ShowHelp");
  s.driver.call("QuickHelp");
  set_help_provider(nullptr);
  EXPECT_EQ(seen, "c:\\FM\\Flowmesh\\Flowmesh.chm 15 157;c:\\FM\\Flowmesh\\Flowmesh.chm 15 157;");
}

}  // namespace
