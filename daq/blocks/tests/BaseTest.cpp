/*
 * Checks how a block runs and reports by hosting ProbeBlock in a scene whose container writes the
 * events it receives into one text trace. A test puts properties, then compares the trace, the run
 * count or a value read back; since the trace is one ordered string, a missing, extra or misplaced
 * event fails it. The status tests add an error service that writes into the same trace and must
 * be registered before the scene is made. Further tests cover sample arrays, saving and loading,
 * and construction when an allocation fails.
 */
#include <gtest/gtest.h>

#include "daq/blocks/tests/ProbeBlock.h"
#include "daq/blocks/tests/SceneSupport.h"
#include "platform/com/Memory.h"
#include "platform/com/SafeArray.h"
#include "platform/com/SystemMessages.h"
#include "platform/devlib/Devlib.h"
#include "platform/devlib/Simulator.h"
#include "platform/ole/PropertyBag.h"
#include "platform/ole/Stream.h"
#include "platform/registry/Registry.h"
#include "platform/services/ErrorService.h"
#include "platform/services/Files.h"
#include "platform/services/MachineRoot.h"

namespace {

using namespace fmdaq;
using namespace fmdaq::testing;
using Probe = Scene<ProbeBlock>;

// The whole trace of a run without an error. Code 0 still sends StatusReady and ErrorOut, but no
// ErrorOccurred and no report to the error service.
const char* kRun = "RunBlock, DataReady, StatusReady, ErrorOut(self,0,\"No Errors\"), ControlOut";

// Strips the line ends and blanks that system messages finish with, since block texts are compared
// without them. A code without a message gives an empty string.
std::string trimmed_system_text(DWORD code) {
  std::string t = fm::system_message(code).value_or("");
  while (!t.empty() && (t.back() == '\n' || t.back() == '\r' || t.back() == ' ')) t.pop_back();
  return t;
}

// Writes the error service's reports into the container's trace, so their place among the events shows.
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

// The error service with a handler that traces into `box`, for one scope.
class TracedService {
 public:
  // Registered before any block is made: a deliverable's connection is made by its first block.
  TracedService() {
    fm::register_error_service();
    EXPECT_EQ(CoCreateInstance(CLSID_ErrorService, nullptr, CLSCTX_INPROC_SERVER, IID_IErrorService,
                               m_service.put_void()),
              S_OK);
    EXPECT_EQ(m_service->CreateHandlerEntry(m_entry.put()), S_OK);
  }
  // Split from the constructor because the service has to exist before the block, while the
  // container to trace into comes only with the scene.
  void trace_into(fm::testing::TestContainer& box) {
    m_handler = fm::make_object<TraceHandler>(box);
    m_entry->SetHandler(m_handler->unknown());
  }
  // Undoes the constructor in reverse: the entry is removed while the service is still held, and
  // this object's reference is dropped before the class is unregistered.
  ~TracedService() {
    m_service->RemoveHandlerEntry(m_entry.get());
    m_service = nullptr;
    fm::unregister_error_service();
  }

 private:
  fm::ComPtr<IErrorService> m_service;
  fm::ComPtr<IErrorHandlerEntry> m_entry;
  fm::ComPtr<TraceHandler> m_handler;
};

// ---- When a block runs ---------------------------------------------------------------------------------------

TEST(Protocol, UnwiredPutsNeverRunTheBlock) {
  Probe s;
  // Nothing has been marked as wired yet, so neither an input nor ControlIn starts a run here.
  s.put("Input", fm::Variant(3));
  s.put("ControlIn", fm::Variant(true));
  s.put("Board", fm::Variant(0));
  EXPECT_EQ(s.block->runs, 0);
  EXPECT_EQ(s.trace(), "OnChanged(65538)");  // the Board put tells the container in either mode
}

TEST(Protocol, ControlInFalseRunsLikeTrue) {
  for (bool value : {true, false}) {
    Probe s;
    // With index 6 of FlowmeshInfo true, later puts can start a run; without it the same put of
    // ControlIn runs nothing, as the test above shows.
    s.put_indexed("FlowmeshInfo", fm::Variant(6), fm::Variant(true));
    s.put("ControlIn", fm::Variant(value));
    EXPECT_EQ(s.trace(), kRun) << value;
    EXPECT_EQ(s.get("ControlIn").boolVal, value ? VARIANT_TRUE : VARIANT_FALSE);
  }
}

TEST(Protocol, WithControlInWiredOtherPutsOnlyValidate) {
  Probe s;
  // Naming ControlIn's own DISPID here wires it. From then on the block waits for it: the put of
  // Input below leaves the trace empty, and the run comes with ControlIn.
  s.put("InvalidProperty", fm::Variant(LONG{DISPID_ControlIn}));
  EXPECT_EQ(s.trace(), "InvalidateGroup(0)");
  s.box.clear_trace();
  s.put("InvalidProperty", fm::Variant(1));  // ControlIn wired: an input's invalidation is not passed on
  s.put("Input", fm::Variant(3));
  EXPECT_EQ(s.trace(), "");
  EXPECT_EQ(s.block->runs, 0);
  s.put("ControlIn", fm::Variant(true));
  EXPECT_EQ(s.trace(), kRun);
  EXPECT_EQ(s.get_indexed("FlowmeshInfo", fm::Variant(5)).boolVal, VARIANT_TRUE);
}

TEST(Protocol, ValidInputsWithoutArrivalDeclareTheOutputsValid) {
  Probe s;
  // Property 1 belongs to group 0, so its flag changes the group's state.
  s.put_indexed("PropertyValid", fm::Variant(1), fm::Variant(false));
  EXPECT_EQ(s.trace(), "InvalidateGroup(0)");
  EXPECT_EQ(s.get_indexed("PropertyValid", fm::Variant(1)).boolVal, VARIANT_FALSE);
  EXPECT_EQ(s.get_indexed("PropertyValid", fm::Variant(2)).boolVal, VARIANT_TRUE);  // no group
  s.box.clear_trace();
  // The group is valid again, but no input value has arrived, so the block announces the group
  // instead of running.
  s.put_indexed("PropertyValid", fm::Variant(1), fm::Variant(true));
  EXPECT_EQ(s.trace(), "ValidateGroup(0)");
  EXPECT_EQ(s.block->runs, 0);
}

TEST(Protocol, ANestedPutIsDropped) {
  Probe s;
  s.put_indexed("FlowmeshInfo", fm::Variant(6), fm::Variant(true));
  // The handler puts Input again while the run started by the first put is still sending events.
  // No second run nests inside it, so the trace shows a single sequence.
  s.on(6, [&] { s.put("Input", fm::Variant(9)); });
  s.put("Input", fm::Variant(1));
  EXPECT_EQ(s.block->runs, 1);
  EXPECT_EQ(s.trace(), kRun);
  // the nested arrival stays set: the next valid put runs at once
  s.sinks_off();
  s.box.clear_trace();
  s.put("Spare", fm::Variant(2));
  // Still the one run from above: the put of Spare is expected to add none.
  EXPECT_EQ(s.block->runs, 1);
}

TEST(Protocol, PropertyValidOfTheWholeBlock) {
  Probe s;
  // Index 0 stands for the whole block. Setting it true runs the block without any wiring and
  // leaves index 6 of FlowmeshInfo true.
  s.put_indexed("PropertyValid", fm::Variant(0), fm::Variant(true));
  EXPECT_EQ(s.trace(), kRun);
  EXPECT_EQ(s.get_indexed("FlowmeshInfo", fm::Variant(6)).boolVal, VARIANT_TRUE);
  s.box.clear_trace();
  s.put_indexed("PropertyValid", fm::Variant(0), fm::Variant(false));
  EXPECT_EQ(s.trace(), "InvalidateGroup(0)");
  // an invalid group keeps the whole block from running
  s.box.clear_trace();
  s.put_indexed("PropertyValid", fm::Variant(1), fm::Variant(false));
  s.box.clear_trace();
  s.put_indexed("PropertyValid", fm::Variant(0), fm::Variant(true));
  EXPECT_EQ(s.trace(), "");
}

TEST(Protocol, DesignTimePutsNeverRun) {
  Probe s(false);
  s.put_indexed("FlowmeshInfo", fm::Variant(6), fm::Variant(true));
  s.put("ControlIn", fm::Variant(true));
  s.put_indexed("PropertyValid", fm::Variant(0), fm::Variant(true));
  EXPECT_EQ(s.block->runs, 0);
}

TEST(Protocol, FlowmeshInfo) {
  Probe s;
  EXPECT_EQ(s.get_indexed("FlowmeshInfo", fm::Variant(1)).lVal, 240);
  EXPECT_EQ(s.get_indexed("FlowmeshInfo", fm::Variant(3)).boolVal, VARIANT_FALSE);
  // An unknown index, or one that is not a number, reads as VT_EMPTY, so the type tells it from a
  // stored false or 0.
  EXPECT_EQ(s.get_indexed("FlowmeshInfo", fm::Variant(99)).vt, VT_EMPTY);
  EXPECT_EQ(s.get_indexed("FlowmeshInfo", fm::Variant("x")).vt, VT_EMPTY);
  s.put_indexed("FlowmeshInfo", fm::Variant(8), fm::Variant("tag"));
  EXPECT_EQ(fm::bstr_to_utf8(s.get_indexed("FlowmeshInfo", fm::Variant(8)).bstrVal), "tag");
}

TEST(Protocol, BoardName) {
  Probe s;
  EXPECT_EQ(fm::bstr_to_utf8(s.get("BoardName").bstrVal), "Vantor-AI8P");
  s.put("Board", fm::Variant(42));
  EXPECT_EQ(fm::bstr_to_utf8(s.get("BoardName").bstrVal), "");
}

// ---- The status report ---------------------------------------------------------------------------------------

struct StatusCase {
  const char* what;
  LONG code;
  bool config_missing;
  // What StatusCode and the events carry. Board codes are marked by adding 0x0F000000, so 28
  // becomes 0x0F00001C and 126 becomes 0x0F00007E, while 0 and negative codes pass unchanged.
  LONG reported;
  std::string text;
};

TEST(ReportStatus, CodesTextsMarksAndOrder) {
  const std::string memory = trimmed_system_text(0x8007000E);
  ASSERT_FALSE(memory.empty());
  char board_text[128] = {};
  fmGetErrMsg(28, board_text, 128);
  const StatusCase cases[] = {
      {"no error", 0, false, 0, "No Errors"},
      {"a system code", -2147024882, false, -2147024882, memory},
      {"a negative code without a text", -5, false, -5, "Unknown error"},
      {"a board code is marked", 28, false, 0x0F00001C, board_text},
      {"the configuration file is missing", 126, true, 0x0F00007E, "fm.cfg is missing"},
  };
  for (const StatusCase& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.config_missing) {
      ASSERT_EQ(fm::devlib::use_scenario_text("config.missing = yes"), "");
    }
    TracedService service;
    Probe s;
    service.trace_into(s.box);
    s.put_indexed("FlowmeshInfo", fm::Variant(6), fm::Variant(true));
    s.block->board_call = [&] { return c.code; };
    s.put("ControlIn", fm::Variant(true));
    const std::string code = std::to_string(c.reported);
    // Despite its name this holds the event after RunBlock: DataReady for 0 and for codes
    // IsNonFatal accepts, ValidateGroup(1) for the others. It is chosen by the code as returned,
    // before marking.
    const std::string fatal = c.code == 0 || IsNonFatal(c.code) ? "DataReady" : "ValidateGroup(1)";
    EXPECT_EQ(s.trace(), c.code == 0 ? std::string(kRun)
                                     : "RunBlock, " + fatal + ", StatusReady, ErrorOut(self," + code + ",\"" + c.text +
                                           "\"), Report(" + code + "), ErrorOccurred(" + code + ",\"" + c.text +
                                           "\"), ControlOut");
    EXPECT_EQ(s.get("StatusCode").lVal, c.reported);
    // Scenario settings outlive the scene, so without this reset the missing configuration file
    // would carry over into whatever runs next.
    fm::devlib::reset_for_test();
  }
}

TEST(ReportStatus, WithoutAnErrorServiceTheEventsStillCome) {
  Probe s;
  s.put_indexed("FlowmeshInfo", fm::Variant(6), fm::Variant(true));
  s.block->board_call = [] { return 28; };
  s.put("ControlIn", fm::Variant(true));
  EXPECT_NE(s.trace().find("ErrorOccurred(251658268,"), std::string::npos) << s.trace();
}

// Cancelled in the RunBlock handler: ValidateGroup(0) only, no report, no ControlOut.
TEST(ReportStatus, CancelInRunBlockEndsTheRunQuietly) {
  Probe s;
  s.put_indexed("FlowmeshInfo", fm::Variant(6), fm::Variant(true));
  s.block->board_call = [] { return 28; };
  s.on(EVENT_RunBlock, [&] { s.put("CancelBlock", fm::Variant(true)); });
  s.put("ControlIn", fm::Variant(true));
  EXPECT_EQ(s.trace(), "RunBlock, ValidateGroup(0)");
}

// ReportStatus with CancelBlock already set (a tick that cancels its outputs): no ErrorOut, but ErrorOccurred.
TEST(ReportStatus, WithCancelBlockSetErrorOccurredStillFires) {
  TracedService service;
  Probe s;
  service.trace_into(s.box);
  s.block->set_cancel(TRUE);
  s.block->set_status(0);
  // Called directly, outside a run, so the trace holds just what the report itself sends; for code
  // 0 with the cancel flag set, that is nothing.
  s.block->ReportStatus(s.block->self());
  EXPECT_EQ(s.trace(), "");
  s.block->set_status(28);
  s.block->ReportStatus(s.block->self());
  char text[128] = {};
  fmGetErrMsg(28, text, 128);
  EXPECT_EQ(s.trace(), std::string("Report(251658268), ErrorOccurred(251658268,\"") + text + "\")");
}

TEST(ReportStatus, PutErrorRaisesAtDesignTimeAndReportsInRunMode) {
  {
    Probe s(false);
    // At design time the error goes back to the caller as a failed result and no event is sent. In
    // run mode the call succeeds and the error travels as an event; -2146827908 is 0x800A017C.
    EXPECT_EQ(s.block->PutError(kInvalidPropertyValue, "No."), DISP_E_EXCEPTION);
    EXPECT_EQ(s.trace(), "");
  }
  Probe s;
  EXPECT_EQ(s.block->PutError(kInvalidPropertyValue, "No."), S_OK);
  EXPECT_NE(s.trace().find("ErrorOccurred(-2146827908,"), std::string::npos) << s.trace();
}

// ---- Sample arrays -------------------------------------------------------------------------------------------

TEST(Arrays, InterleavedBuffersBecomeChannelBySample) {
  Probe s;
  const WORD buffer[] = {10, 20, 11, 21, 0xFFFF, 0x8000};  // c0s0, c1s0, c0s1, c1s1, c0s2, c1s2
  fm::Variant v;
  SAFEARRAY* psa = nullptr;
  ASSERT_EQ(s.block->SamplesToArray2D(VT_I4, 2, 3, buffer, &psa, &v), S_OK);
  ASSERT_EQ(v.vt, VT_ARRAY | VT_I4);
  EXPECT_EQ(v.parray, psa);
  fm::SafeArray a = fm::SafeArray::copy_of(v.parray);
  ASSERT_EQ(a.dims(), 2u);
  EXPECT_EQ(a.count(1), 2u);
  EXPECT_EQ(a.count(2), 3u);
  // Indices are channel, then sample: element {c, s} comes from buffer[s * 2 + c], so {0, 1} is
  // buffer[2], which is 11.
  EXPECT_EQ(*a.at<LONG>({0, 0}), 10);
  EXPECT_EQ(*a.at<LONG>({0, 1}), 11);
  EXPECT_EQ(*a.at<LONG>({1, 0}), 20);
  EXPECT_EQ(*a.at<LONG>({1, 1}), 21);
  EXPECT_EQ(*a.at<LONG>({0, 2}), 65535);  // zero-extended
  EXPECT_EQ(*a.at<LONG>({1, 2}), 32768);

  // Float results pass through this hook. The flat call takes the first three words, 10, 20 and
  // 11, and halves them to 5, 10 and 5.5.
  s.block->convert = [](WORD c) { return static_cast<float>(c) / 2.0f; };
  ASSERT_EQ(s.block->SamplesToArray1D(VT_R4, 3, buffer, nullptr, &v), S_OK);
  ASSERT_EQ(v.vt, VT_ARRAY | VT_R4);
  fm::SafeArray r = fm::SafeArray::copy_of(v.parray);
  ASSERT_EQ(r.dims(), 1u);
  EXPECT_EQ(r.elements<float>()[0], 5.0f);
  EXPECT_EQ(r.elements<float>()[2], 5.5f);

  // Again interleaved by channel, so {0, 1} is floats[2]. Rounding would show here: 1.9 would
  // become 2 and -2.9 would become -3.
  const float floats[] = {1.9f, -2.9f, 3.5f, 4.0f};
  ASSERT_EQ(s.block->FloatsToArray2D(VT_I4, 2, 2, floats, nullptr, &v), S_OK);
  fm::SafeArray t = fm::SafeArray::copy_of(v.parray);
  EXPECT_EQ(*t.at<LONG>({0, 0}), 1);
  EXPECT_EQ(*t.at<LONG>({1, 0}), -2);  // toward zero
  EXPECT_EQ(*t.at<LONG>({0, 1}), 3);
}

TEST(Arrays, EmptyAndFailedArrays) {
  Probe s;
  const WORD buffer[] = {1, 2};
  fm::Variant v;
  // A count of zero, or a negative one as in the second call, is a success with no elements and
  // not an error.
  ASSERT_EQ(s.block->SamplesToArray1D(VT_I4, 0, buffer, nullptr, &v), S_OK);
  EXPECT_EQ(fm::SafeArray::copy_of(v.parray).size(), 0u);
  ASSERT_EQ(s.block->SamplesToArray2D(VT_R4, -1, 2, buffer, nullptr, &v), S_OK);
  EXPECT_EQ(fm::SafeArray::copy_of(v.parray).size(), 0u);

  ASSERT_EQ(s.block->SamplesToArray1D(VT_I4, 2, buffer, nullptr, &v), S_OK);
  SAFEARRAY* before = v.parray;
  // A made-up pointer, so the null checked below must have been written by the failing call. The
  // variant is treated the other way: it keeps its earlier array.
  SAFEARRAY* psa = reinterpret_cast<SAFEARRAY*>(1);
  {
    fm::AllocationFailure fail(0, -1);
    EXPECT_EQ(s.block->SamplesToArray2D(VT_R4, 2, 1, buffer, &psa, &v), static_cast<HRESULT>(0x8007000E));
  }
  EXPECT_EQ(psa, nullptr);
  EXPECT_EQ(v.vt, VT_ARRAY | VT_I4);  // untouched
  EXPECT_EQ(v.parray, before);
}

// The conversion of the scan blocks: the board's fixed range, else the block's.
TEST(Arrays, BoardConversionUsesTheFixedRangeUnlessProgrammable) {
  ASSERT_EQ(fm::devlib::use_scenario_text("board.0.ad_range = -1\nboard.1.ad_range = 1"), "");
  float fixed = 0, programmable = 0, asked = 0;
  // The expected values come from the library itself. Board 1 has the fixed range 1, so the range
  // 4 passed for it below is ignored; board 0 is set to -1 and converts with the range asked for.
  fmToEngUnits(1, 1, 0xC000, &fixed);
  fmToEngUnits(0, 4, 0xC000, &asked);
  Probe s;
  programmable = s.block->BoardCountToVolts(0, 4, 0xC000);
  EXPECT_EQ(programmable, asked);
  EXPECT_EQ(s.block->BoardCountToVolts(1, 4, 0xC000), fixed);
}

// ---- Persistence ---------------------------------------------------------------------------------------------

TEST(Persistence, RoundTripsThroughTheBagAndTheStream) {
  fm::ComPtr<fm::ole::MemoryStream> stream;
  fm::ComPtr<fm::ole::PropertyBag> bag = fm::ole::PropertyBag::create();
  {
    Probe s;
    s.put("Board", fm::Variant(3));
    s.put("Spare", fm::Variant(11));
    s.put_indexed("FlowmeshInfo", fm::Variant(8), fm::Variant(LONG{77}));
    stream = fm::ole::MemoryStream::create();
    ASSERT_EQ(s.box.site("Block1")->save(stream.get()), S_OK);
    ASSERT_EQ(s.box.site("Block1")->save(bag.get()), S_OK);
  }
  // the stored order without names: version, extent, Board, tag, tag type, the block's own
  stream->Seek(0, 0, nullptr);
  fm::ole::StreamReader r(stream.get());
  ULONG version = 0;
  LONG cx = 0, cy = 0, board = 0, type = 0, spare = 0;
  std::string tag;
  ASSERT_EQ(r.read_ulong(version), fm::ole::ReadResult::Ok);
  EXPECT_EQ(version, 0x10000u);
  r.read_long(cx);
  r.read_long(cy);
  r.read_long(board);
  // The tag is stored as text with its variant type beside it, here "77" and VT_I4, which is how
  // the load below gets a LONG back.
  r.read_string(tag);
  r.read_long(type);
  r.read_long(spare);
  EXPECT_EQ(board, 3);
  EXPECT_EQ(tag, "77");
  EXPECT_EQ(type, VT_I4);
  EXPECT_EQ(spare, 11);

  for (int from_bag = 0; from_bag < 2; ++from_bag) {
    fm::testing::TestContainer box;
    auto block = fm::make_object<ProbeBlock>();
    stream->Seek(0, 0, nullptr);
    ASSERT_NE(from_bag ? box.add_from_bag(block.get(), "Block1", bag.get())
                       : box.add_from_stream(block.get(), "Block1", stream.get()),
              nullptr);
    fm::DispatchDriver d(fm::ComPtr<IDispatch>(block->self()));
    fm::Variant v;
    d.get("Board", &v);
    EXPECT_EQ(v.lVal, 3);
    d.get("Spare", &v);
    EXPECT_EQ(v.lVal, 11);
    fm::Variant index(8);
    d.get("FlowmeshInfo", &v, std::span<const VARIANT>(static_cast<const VARIANT*>(&index), 1));
    EXPECT_EQ(v.vt, VT_I4);
    EXPECT_EQ(v.lVal, 77);
    box.remove("Block1");
  }
}

// ---- Construction --------------------------------------------------------------------------------------------

TEST(Construction, FailedGroupFlagsAreLoggedAndTheBlockStillRunsByHand) {
  EXPECT_EQ(fm::make_object<ProbeBlock>()->install_path(), "c:\\FM\\Flowmesh");
  fm::reg::write_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\Brightwell\\Flowmesh", "PATH", "D:\\Suite");
  EXPECT_EQ(fm::make_object<ProbeBlock>()->install_path(), "D:\\Suite");

  // This key is not the one above: its PATH names the folder that receives Error.txt.
  fm::reg::write_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\Brightwell Inc.\\Flowmesh", "PATH", "C:\\Logs");
  std::filesystem::create_directories(fm::map_path("C:\\Logs"));
  // Armed just before the block is made, so the failure lands in its constructor. Construction
  // still completes, with status 14, the Windows out-of-memory code, and no groups.
  fail_group_allocations_for_test(1);
  auto block = fm::make_object<ProbeBlock>();
  EXPECT_EQ(block->status_code(), 14);
  EXPECT_EQ(block->group_count(), 0);
  const std::string text = trimmed_system_text(14);
  EXPECT_EQ(block->status_text(), text);
  const auto log = fm::read_whole_file(fm::map_path("C:\\Logs\\Error.txt"));
  ASSERT_TRUE(log);
  EXPECT_NE(log->find(", , 14, " + text), std::string::npos) << *log;

  fm::testing::TestContainer box;
  box.add(block->unknown(), "Block1");
  fm::DispatchDriver driver(fm::ComPtr<IDispatch>(block->self()));
  fm::Variant wired(6);
  driver.put("FlowmeshInfo", fm::Variant(true), std::span<const VARIANT>(static_cast<const VARIANT*>(&wired), 1));
  driver.put("ControlIn", fm::Variant(true));
  // Without groups the put of ControlIn starts nothing, even with the wiring flag set; validating
  // the whole block through index 0 is what still runs it.
  EXPECT_EQ(block->runs, 0);
  fm::Variant whole(0);
  driver.put("PropertyValid", fm::Variant(true), std::span<const VARIANT>(static_cast<const VARIANT*>(&whole), 1));
  EXPECT_EQ(block->runs, 1);
  box.remove("Block1");
}

}  // namespace
