/*
 * Runs scripted blocks inside a test container and compares the recorded event trace, as one
 * string, with the expected one. Scene places a block and puts properties by name; a put reaches
 * the block's setter, which may run the script and fire the report events before the put returns.
 * A scene has to be wired before an input put runs the block at once, and the marker "--" written
 * into the trace separates the steps of a case. Further tests pin DISPIDs, status texts,
 * FlowmeshInfo slots, text conversion, window borders, a failed construction and persistence. The
 * error service log and the allocation failure switch live outside the scene, so the tests that
 * use them set them up themselves.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <span>

#include "math/base/tests/MathTestBlock.h"
#include "platform/com/SystemMessages.h"
#include "platform/ole/Stream.h"
#include "platform/services/ErrorService.h"
#include "platform/services/MachineRoot.h"
#include "platform/win/Window.h"
#include "testing/BlockScene.h"

namespace {

using namespace fmmath;
using fmmath::testing::TestBlock;

const fm::Variant kTrue(true), kFalse(false);

// One test block placed as "Block1", with the error service registered.
template <int Kind = 0>
class Scene : public fm::testing::BlockScene<TestBlock<Kind>> {
 public:
  using Block = TestBlock<Kind>;
  // With user_mode false the container is at design time, and TestBlock::CanRun, which reads the
  // ambient user mode, refuses to run.
  explicit Scene(bool user_mode = true)
      : fm::testing::BlockScene<Block>(user_mode, nullptr, fm::testing::ErrorServiceUse::Registered) {}
  // Wiring leaves its own entries in the trace. They are dropped here so that an expected string
  // begins with the first put after wire().
  void wire() {
    fm::testing::BlockScene<Block>::wire();
    this->box.clear_trace();
  }
};

using fm::testing::kRun;

// The run and the validity events, each from a fresh block: the trace is what every sink saw.
TEST(MathBase, RunsAndValidity) {
  // act gets a new scene for its case, and trace is compared with all that was recorded once act
  // has returned, so even one extra event fails the case.
  struct Case {
    const char* what;
    bool user_mode;
    std::function<void(Scene<>&)> act;
    const char* trace;
  };
  const Case cases[] = {
      {"an unwired block never runs; a PropertyValid put wires it", true,
       [](Scene<>& s) {
         s.put("Input1", fm::Variant(2));
         s.put("ControlIn", kTrue);
         EXPECT_EQ(s.block->runs, 0);
         EXPECT_FALSE(s.block->wired());
         // The expected trace begins with this marker, which proves that the two puts above fired
         // nothing.
         s.box.record("Block1", "--");
         // Index 2 is Input1's group, one above its DISPID 1.
         s.put_indexed("PropertyValid", fm::Variant(2), kTrue);  // arrivals are still set: it runs
         EXPECT_TRUE(s.block->wired());
       },
       "--, RunBlock, StatusReady, ErrorOut(self,0,\"No Errors\"), ControlOut"},
      {"success: RunBlock, StatusReady, ErrorOut, ControlOut", true,
       [](Scene<>& s) {
         s.wire();
         s.put("Input1", fm::Variant(2));
       },
       kRun},
      {"failure: no RunBlock, ValidateGroup(1) first", true,
       [](Scene<>& s) {
         s.wire();
         // The script runs after ExecuteBlock has cleared the status, so the code 5 set here is
         // still there when the report is made.
         s.block->work = [](auto& b) { b.set_status(5, "five went wrong"); };
         s.put("Input2", fm::Variant(1));
       },
       "ValidateGroup(1), ErrorOut(self,5,\"five went wrong\"), ErrorOccurred(5,\"five went wrong\"), ControlOut"},
      {"a RunBlock handler's cancel leaves RunBlock and ValidateGroup(0)", true,
       [](Scene<>& s) {
         s.wire();
         // The put comes from inside the RunBlock event, so the cancel is in place when the event
         // returns. StatusReady, ErrorOut and ControlOut are then missing from the trace.
         s.on("RunBlock", [&s] { s.put("CancelBlock", fm::Variant(1)); });
         s.put("Input1", fm::Variant(2));
       },
       "RunBlock, ValidateGroup(0)"},
      {"PropertyValid(0) = False with ControlIn wired still invalidates", true,
       [](Scene<>& s) {
         s.put("InvalidProperty", fm::Variant(0x10001));
         // The InvalidProperty put fires an InvalidateGroup(0) of its own. Clearing the trace
         // ensures that the expected one comes from the PropertyValid put below.
         s.box.clear_trace();
         s.put_indexed("PropertyValid", fm::Variant(0), kFalse);
       },
       "InvalidateGroup(0)"},
      {"a nested put from StatusReady is dropped; the next put runs as usual", true,
       [](Scene<>& s) {
         s.wire();
         bool once = true;
         // The flag is captured by value and changed in the handler's own copy, which needs
         // mutable. Only the first StatusReady makes the nested put, so the second run shows that
         // normal puts work again.
         s.on("StatusReady", [&s, once]() mutable {
           if (once) s.put("Input1", fm::Variant(9));
           once = false;
         });
         s.put("Input2", fm::Variant(1));
         EXPECT_EQ(s.block->runs, 1);
         s.box.record("Block1", "--");
         s.put("Input2", fm::Variant(2));
         EXPECT_EQ(s.block->runs, 2);
       },
       "RunBlock, StatusReady, ErrorOut(self,0,\"No Errors\"), ControlOut, --, "
       "RunBlock, StatusReady, ErrorOut(self,0,\"No Errors\"), ControlOut"},
      {"with ControlIn wired an input waits for ControlIn; re-validation without data", true,
       [](Scene<>& s) {
         // 0x10001 is ControlIn's DISPID, so this put names ControlIn as the invalid property.
         s.put("InvalidProperty", fm::Variant(0x10001));
         s.put_indexed("PropertyValid", fm::Variant(0x10001), kTrue);  // nothing arrived: outputs valid again
         s.put("Input1", fm::Variant(2));
         // What follows the marker comes from the ControlIn put alone, which shows that Input1 did
         // not start the run by itself.
         s.box.record("Block1", "--");
         s.put("ControlIn", kTrue);
       },
       // the input put alone only declares the outputs valid again
       "InvalidateGroup(0), ValidateGroup(0), ValidateGroup(0), --, "
       "RunBlock, StatusReady, ErrorOut(self,0,\"No Errors\"), ControlOut"},
      {"at design time an input put notifies the container and runs nothing", false,
       [](Scene<>& s) {
         s.wire();
         s.put("Input1", fm::Variant(2));
         // put_Text reports no property change and no input, so only Input1 contributes, with
         // OnChanged(1).
         s.put("Text", fm::Variant("not an input"));
         EXPECT_EQ(s.block->runs, 0);
       },
       "OnChanged(1)"},
      {"ReportComparisonStatus: StatusReady whatever the code", true,
       [](Scene<>& s) {
         s.wire();
         s.block->comparison = true;
         s.put("Input1", fm::Variant(1));
         // Installed after the first put, so the first run reports code 0 and the second code 7.
         // StatusReady appears in both.
         s.block->work = [](auto& b) { b.set_status(7, "seven"); };
         s.put("Input1", fm::Variant(2));
       },
       "RunBlock, StatusReady, ErrorOut(self,0,\"No Errors\"), ControlOut, "
       "RunBlock, StatusReady, ErrorOut(self,7,\"seven\"), ErrorOccurred(7,\"seven\"), ControlOut"},
      {"ReportComparisonStatus with a cancel", true,
       [](Scene<>& s) {
         s.wire();
         s.block->comparison = true;
         // In comparison mode the block fires RunBlock itself, before the script, and the cancel
         // has to hold until the report that follows the script.
         s.on("RunBlock", [&s] { s.put("CancelBlock", fm::Variant(1)); });
         s.put("Input1", fm::Variant(1));
       },
       "RunBlock, ValidateGroup(0)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scene<> s(c.user_mode);
    c.act(s);
    EXPECT_EQ(s.trace(), c.trace);
  }
}

// The other deliverables' profile: own DISPIDs, ErrorOut before StatusReady, cancel groups 2, 1, 999.
TEST(MathBase, ProfileOfOtherDeliverables) {
  {
    Scene<1> s;
    // The two numbers are swapped against the math profile, where InvalidProperty is 0x10003 and
    // CancelBlock 0x10004.
    EXPECT_EQ(fm::dispid_of(s.block->self(), "InvalidProperty"), 0x10004);
    EXPECT_EQ(fm::dispid_of(s.block->self(), "CancelBlock"), 0x10003);
    s.wire();
    s.put("Input1", fm::Variant(1));
    // On failure this order puts ValidateGroup(1) after the error events, while the math profile
    // fires it first.
    s.block->work = [](auto& b) { b.set_status(3, "three"); };
    s.put("Input1", fm::Variant(2));
    EXPECT_EQ(s.trace(),
              "RunBlock, ErrorOut(self,0,\"No Errors\"), StatusReady, ControlOut, "
              "ErrorOut(self,3,\"three\"), ErrorOccurred(3,\"three\"), ValidateGroup(1), ControlOut");
  }
  {
    Scene<1> s;
    s.wire();
    s.on("RunBlock", [&s] { s.put("CancelBlock", fm::Variant(1)); });
    s.put("Input1", fm::Variant(1));
    // The groups come in the order in which the profile lists them, not sorted.
    EXPECT_EQ(s.trace(), "RunBlock, ValidateGroup(2), ValidateGroup(1), ValidateGroup(999)");
  }
}

// Automation clients can bind by number, so these values have to stay fixed. The lookup goes
// through IDispatch and the event table, as a client's would.
TEST(MathBase, MathNumbering) {
  Scene<> s;
  IDispatch* d = s.block->self();
  EXPECT_EQ(fm::dispid_of(d, "ControlIn"), 0x10001);
  EXPECT_EQ(fm::dispid_of(d, "StatusCode"), 0x10002);
  EXPECT_EQ(fm::dispid_of(d, "InvalidProperty"), 0x10003);
  EXPECT_EQ(fm::dispid_of(d, "CancelBlock"), 0x10004);
  EXPECT_EQ(fm::dispid_of(d, "FlowmeshInfo"), 0x10009);
  const fm::EventTable& events = TestBlock<0>::event_table();
  EXPECT_EQ(events.find_name(u"ValidateGroup"), 100);
  EXPECT_EQ(events.find_name(u"ErrorOccurred"), 101);
  EXPECT_EQ(events.find_name(u"ErrorOut"), 5);
}

// A negative code takes the system's text; 0x80071F40 without one is "Divide by zero error". Every non-zero
// status reaches the error service.
TEST(MathBase, StatusTextsAndTheErrorService) {
  struct Case {
    LONG code;
    std::string text;
  };
  // The cast gives -2147016896. The sign matters, because a negative code takes its text from the
  // system and not from the block.
  const LONG divide = static_cast<LONG>(0x80071F40);
  const Case cases[] = {
      {static_cast<LONG>(0x8007000E), fm::system_message(0x8007000E).value_or("")},
      {divide, fm::system_message(0x80071F40).value_or(kDivideByZeroError)},
      {static_cast<LONG>(0x80AB0001), kUnknownError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    Scene<> s;
    // The log outlasts a scene. Without clearing it, the second case would find two reports and
    // fail the count below.
    fm::clear_error_service_log();
    s.wire();
    // The block sets a text of its own to show that it is replaced when the code is negative.
    s.block->work = [&c](auto& b) { b.set_status(c.code, "the block's own text"); };
    s.put("Input1", fm::Variant(1));
    // System messages usually end in a line break. The block's text is expected without it, so the
    // same trimming is applied here, with the empty check before back().
    std::string text = c.text;
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    EXPECT_EQ(s.block->status_text(), text);
    const auto reports = fm::error_service_reports();
    // ASSERT stops the case here, because the next lines read reports[0].
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].code, c.code);
    EXPECT_EQ(reports[0].text, text);
  }
}

TEST(MathBase, FlowmeshInfo) {
  Scene<> s;
  // value is compared only for VT_I4 and VT_BOOL; a VT_EMPTY result has nothing to compare.
  struct Case {
    fm::Variant index;
    VARTYPE vt;
    LONG value;
  };
  // An index may be a number or a text that reads as one: "4" finds slot 4, while "x", 0 and 9
  // give an empty variant.
  const Case cases[] = {
      {fm::Variant(1), VT_I4, 240}, {fm::Variant(2), VT_I4, 240}, {fm::Variant(3), VT_BOOL, 0},
      {fm::Variant("4"), VT_BOOL, 0}, {fm::Variant(7), VT_BOOL, 0}, {fm::Variant(5), VT_BOOL, 0},
      {fm::Variant(0), VT_EMPTY, 0}, {fm::Variant(9), VT_EMPTY, 0}, {fm::Variant("x"), VT_EMPTY, 0},
  };
  for (const Case& c : cases) {
    const fm::Variant v = s.get_indexed("FlowmeshInfo", c.index);
    EXPECT_EQ(v.vt, c.vt);
    if (c.vt == VT_I4) {
      EXPECT_EQ(v.lVal, c.value);
    }
    if (c.vt == VT_BOOL) {
      EXPECT_EQ(v.boolVal, c.value);
    }
  }
  s.put_indexed("FlowmeshInfo", fm::Variant(3), kTrue);  // read-only
  EXPECT_EQ(s.get_indexed("FlowmeshInfo", fm::Variant(3)).boolVal, 0);
  // Slot 5 turns the value into a boolean: 1 is put and VARIANT_TRUE, which is -1, comes back.
  s.put_indexed("FlowmeshInfo", fm::Variant(5), fm::Variant(1));
  EXPECT_EQ(s.get_indexed("FlowmeshInfo", fm::Variant(5)).boolVal, VARIANT_TRUE);
  // Slot 8 keeps the number as it was put, 5, instead of reducing it to a boolean.
  s.put_indexed("FlowmeshInfo", fm::Variant(8), fm::Variant(5));
  EXPECT_EQ(s.get_indexed("FlowmeshInfo", fm::Variant(8)).lVal, 5);
}

TEST(MathBase, VariantToBool) {
  struct Case {
    const char* text;
    VARTYPE vt;
    LONG value;
  };
  // A leading number wins and the rest is ignored, so "12abc" gives 12 and "  +3x" gives 3.
  // Without digits, an empty text or "false" in any case and with white space around it gives
  // False, and other text such as "-" gives True. A number too large for LONG stops at 2147483647.
  const Case cases[] = {
      {"12abc", VT_I4, 12},      {"0", VT_I4, 0},     {" FALSE ", VT_BOOL, 0}, {"", VT_BOOL, 0},
      {"yes", VT_BOOL, -1},      {"true", VT_BOOL, -1}, {"-7", VT_I4, -7},     {"  +3x", VT_I4, 3},
      {"\tfalse\n", VT_BOOL, 0}, {"-", VT_BOOL, -1},  {"99999999999", VT_I4, 2147483647},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    fm::Variant v(c.text);
    CFMBaseMathCtrl::VariantToBool(v);
    ASSERT_EQ(v.vt, c.vt);
    EXPECT_EQ(c.vt == VT_I4 ? v.lVal : v.boolVal, c.value);
  }
  // A variant that holds no text keeps its type and is not converted.
  fm::Variant number(2.5);
  CFMBaseMathCtrl::VariantToBool(number);
  EXPECT_EQ(number.vt, VT_R8);
}

TEST(MathBase, ApplyBorderStyle) {
  struct Case {
    int style;
    DWORD ex;
    bool border;
  };
  const Case cases[] = {
      {0, 0, false},
      {1, 0, true},
      {2, WS_EX_CLIENTEDGE, true},
      {3, WS_EX_DLGMODALFRAME, true},
      {4, WS_EX_STATICEDGE | WS_EX_CLIENTEDGE, true},
  };
  fm::testing::TestContainer box;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    // The window starts with a border and two edge styles, so the cases also show that old styles
    // are removed. Style 0 has to end with none of them.
    HWND w = CreateWindowEx(WS_EX_CLIENTEDGE | WS_EX_STATICEDGE, "STATIC", "", WS_CHILD | WS_BORDER, 0, 0, 16, 16,
                             box.window(), nullptr, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    CFMBaseMathCtrl::ApplyBorderStyle(w, c.style);
    // Limits the comparison to the three edge styles, since the window may carry other extended
    // bits.
    const DWORD mask = WS_EX_CLIENTEDGE | WS_EX_STATICEDGE | WS_EX_DLGMODALFRAME;
    EXPECT_EQ(static_cast<DWORD>(GetWindowLong(w, GWL_EXSTYLE)) & mask, c.ex);
    EXPECT_EQ((static_cast<DWORD>(GetWindowLong(w, GWL_STYLE)) & WS_BORDER) != 0, c.border);
    DestroyWindow(w);
  }
  CFMBaseMathCtrl::ApplyBorderStyle(nullptr, 3);  // no window: nothing
}

// The construction failure: status 0x8007000E with the system text for 14, no groups, one log line.
TEST(MathBase, ConstructionFailure) {
  // The folder has to exist before the block is constructed, because the failure is logged to a
  // file in it.
  std::filesystem::create_directories(fm::map_path("c:\\FM\\Flowmesh"));
  // Set before make_object, since the groups are allocated while the block is constructed.
  fail_group_allocations_for_test(1);
  auto block = fm::make_object<TestBlock<0>>();
  EXPECT_EQ(block->status_code(), static_cast<LONG>(0x8007000E));
  // 14 is the low word of 0x8007000E, and the log shows the same code as the signed number
  // -2147024882.
  std::string text = fm::system_message(14).value_or("");
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  EXPECT_EQ(block->status_text(), text);
  EXPECT_EQ(block->group_count(), 0);
  std::ifstream log(fm::map_path("c:\\FM\\Flowmesh\\Error.txt"));
  std::string line;
  ASSERT_TRUE(std::getline(log, line));
  EXPECT_NE(line.find(", , -2147024882, " + text), std::string::npos) << line;
  // A second line would mean that one failure was logged twice.
  EXPECT_FALSE(std::getline(log, line));
}

// Reset keeps BusyCount and CancelBlock; the tag survives a stream.
TEST(MathBase, ResetAndPersistence) {
  Scene<> s;
  s.put("CancelBlock", fm::Variant(1));
  s.put("StatusCode", fm::Variant(4));
  s.put("InvalidProperty", fm::Variant(0x10001));
  s.put_indexed("FlowmeshInfo", fm::Variant(8), fm::Variant(5));
  s.put("Text", fm::Variant("kept"));
  auto stream = fm::ole::MemoryStream::create();
  fm::ComPtr<IPersistStreamInit> persist;
  ASSERT_EQ(s.block->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(persist.put())), S_OK);
  // Saved before InitNew, so the stream holds the values put above and not the reset ones.
  ASSERT_EQ(persist->Save(stream.get(), TRUE), S_OK);
  ASSERT_EQ(persist->InitNew(), S_OK);
  EXPECT_EQ(s.get("StatusCode").lVal, 0);
  EXPECT_EQ(s.get("CancelBlock").boolVal, VARIANT_TRUE);  // left alone
  EXPECT_EQ(s.get_indexed("FlowmeshInfo", fm::Variant(5)).boolVal, 0);
  EXPECT_EQ(s.get_indexed("FlowmeshInfo", fm::Variant(6)).boolVal, 0);
  EXPECT_EQ(fm::bstr_to_utf8(s.get("Text").bstrVal), "");

  auto loaded = fm::make_object<TestBlock<0>>();
  // Save left the position at the end of the data; loading has to start at the beginning.
  stream->Seek(0, 0, nullptr);
  fm::testing::TestContainer box;
  ASSERT_NE(box.add_from_stream(loaded->unknown(), "Loaded", stream.get()), nullptr);
  EXPECT_EQ(box.load_result(), S_OK);
  fm::DispatchDriver d{fm::ComPtr<IDispatch>(loaded->self())};
  fm::Variant tag, text;
  const fm::Variant eight(8);
  // The getter takes its index as a span of arguments, here a span over the single variant eight.
  d.get("FlowmeshInfo", &tag, std::span<const VARIANT>(static_cast<const VARIANT*>(&eight), 1));
  EXPECT_EQ(tag.vt, VT_I4);
  EXPECT_EQ(tag.lVal, 5);
  d.get("Text", &text);
  EXPECT_EQ(fm::bstr_to_utf8(text.bstrVal), "kept");
  box.remove("Loaded");
}

}  // namespace
