/*
 * Pins down the protocol between a block and its container: which puts run it, which events it
 * fires and in what order, and how its validity and wiring flags behave. Most tests act on a Scene
 * through late-bound puts and gets and compare the recorded trace as one exact string, so a
 * missing, extra or reordered event fails. Others look at what blocks share beyond themselves: the
 * client reference counts, the application-quit state and the thread's message queue. That state
 * outlives a single block, so the order of registration, reset and destruction matters.
 */
#include <gtest/gtest.h>

#include "core/blocks/tests/BlockTestSupport.h"
#include "core/nestbay/LoopStackInterfaces.h"
#include "platform/com/SafeArray.h"
#include "platform/win/User.h"
#include "testing/Deliverables.h"

namespace {

using namespace fmcore;
using namespace fmcore::testing;

const fm::Variant kTrue(true), kFalse(false);

// Input groups, the run, and the validity events, each from a fresh block: the trace is what every sink saw.
TEST(Protocol, InputGroupsAndTheRun) {
  // One row: act drives a fresh Scene, and trace is the complete list of events expected
  // afterwards. With user_mode false the block is at design time.
  struct Case {
    const char* what;
    bool user_mode;
    std::function<void(Scene&)> act;
    const char* trace;
  };
  const Case cases[] = {
      {"a ControlIn that does not convert still runs the block", true,
       [](Scene& s) {
         // The put succeeds although the value is refused: the old value stays, and the run
         // happens regardless.
         EXPECT_EQ(s.put("ControlIn", fm::Variant("not a Boolean")), S_OK);
         EXPECT_EQ(s.get("ControlIn").boolVal, 1);  // kept from construction
       },
       kRun},
      {"every input put runs a block whose ControlIn is not wired", true,
       [](Scene& s) {
         // Neither flag is wired, so each put causes its own full run. The sum is read after the
         // second: 2 + 3 = 5.
         s.put("Input1", fm::Variant(2));
         s.put("Input2", fm::Variant(3));
         EXPECT_EQ(s.get("Output").lVal, 5);
       },
       "RunBlock, StatusReady, ErrorOut(self,0,\"No Errors\"), ControlOut, "
       "RunBlock, StatusReady, ErrorOut(self,0,\"No Errors\"), ControlOut"},
      {"with ControlIn wired an input waits for the next ControlIn", true,
       [](Scene& s) {
         // Index 5 marks ControlIn as wired and index 6 the block. Setting them fires nothing; the
         // ValidateGroup(0) before the marker comes from the Input1 put, which announces the
         // outputs as valid without running.
         s.put_indexed("FlowmeshInfo", fm::Variant(5), kTrue);
         s.put_indexed("FlowmeshInfo", fm::Variant(6), kTrue);
         s.put("Input1", fm::Variant(2));
         // Writes a marker into the trace, to tell the events of the input put from those of the
         // ControlIn put.
         s.box.record("Block1", "--");
         s.put("ControlIn", kTrue);
       },
       "ValidateGroup(0), --, RunBlock, StatusReady, ErrorOut(self,0,\"No Errors\"), ControlOut"},
      {"PropertyValid(0) = True runs a block whose groups are valid, nothing arrived", true,
       [](Scene& s) { s.put_indexed("PropertyValid", fm::Variant(0), kTrue); }, kRun},
      {"PropertyValid(0) = True with a group invalid does nothing", true,
       [](Scene& s) {
         s.put("InvalidProperty", fm::Variant(2));
         // Drops what the invalidation itself fired, so the empty trace speaks for the next put
         // alone.
         s.box.clear_trace();
         s.put_indexed("PropertyValid", fm::Variant(0), kTrue);
       },
       ""},
      {"at design time a put stores the flag only", false,
       [](Scene& s) {
         s.put("InvalidProperty", fm::Variant(1));
         EXPECT_EQ(s.get_indexed("PropertyValid", fm::Variant(1)).boolVal, VARIANT_FALSE);
         s.put_indexed("PropertyValid", fm::Variant(1), kTrue);
         s.put("Input2", fm::Variant(4));
         s.put("ControlIn", kTrue);
         EXPECT_EQ(s.get_indexed("PropertyValid", fm::Variant(1)).boolVal, VARIANT_TRUE);
         // The puts of Input2 and ControlIn would each have run the block in user mode; here the
         // counter stays at zero.
         EXPECT_EQ(s.block->runs, 0);
       },
       ""},
      {"a nested ControlIn from the block's own StatusReady is dropped", true,
       [](Scene& s) {
         // StatusReady is fired within the run, so this put arrives while the block is still busy.
         // If it were accepted, each run would start another from the same handler without end.
         s.on(EVENT_StatusReady, [&s] { s.put("ControlIn", kTrue); });
         s.put("ControlIn", kTrue);
         EXPECT_EQ(s.block->runs, 1);
       },
       kRun},
      {"InvalidProperty(ControlIn) wires ControlIn and the block", true,
       [](Scene& s) {
         // One invalidation sets both wiring flags. They hold 1 here and not VARIANT_TRUE (-1), so
         // code that compares them with VARIANT_TRUE would miss them.
         s.put("InvalidProperty", fm::Variant(DISPID_ControlIn));
         const fm::Variant wired_in = s.get_indexed("FlowmeshInfo", fm::Variant(5));
         const fm::Variant wired = s.get_indexed("FlowmeshInfo", fm::Variant(6));
         EXPECT_EQ(wired_in.vt, VT_BOOL);
         EXPECT_EQ(wired_in.boolVal, 1);
         EXPECT_EQ(wired.boolVal, 1);
         EXPECT_EQ(s.get_indexed("PropertyValid", fm::Variant(DISPID_ControlIn)).boolVal, VARIANT_FALSE);
       },
       "InvalidateGroup(0)"},
      {"InvalidateGroup(0) is not fired while the block runs", true,
       [](Scene& s) {
         s.on(EVENT_RunBlock, [&s] {
           // These three puts come from inside the run and change validity in both directions, yet
           // the trace stays that of an undisturbed run.
           s.put_indexed("PropertyValid", fm::Variant(1), kFalse);
           s.put_indexed("PropertyValid", fm::Variant(0), kFalse);
           s.put_indexed("PropertyValid", fm::Variant(1), kTrue);
         });
         s.put("ControlIn", kTrue);
       },
       kRun},
      {"with ControlIn wired only the invalidation of ControlIn goes on", true,
       [](Scene& s) {
         s.put_indexed("FlowmeshInfo", fm::Variant(5), kTrue);
         // These three invalidations come before the marker and leave no event there; only the one
         // naming ControlIn, after it, reaches the outputs.
         s.put_indexed("PropertyValid", fm::Variant(1), kFalse);
         s.put_indexed("PropertyValid", fm::Variant(0), kFalse);
         s.put("InvalidProperty", fm::Variant(2));
         s.box.record("Block1", "--");
         s.put_indexed("PropertyValid", fm::Variant(DISPID_ControlIn), kFalse);
       },
       "--, InvalidateGroup(0)"},
      {"PropertyValid(0) = False invalidates the outputs of a block without wired ControlIn", true,
       [](Scene& s) { s.put_indexed("PropertyValid", fm::Variant(0), kFalse); }, "InvalidateGroup(0)"},
      {"a re-validation without data declares the outputs valid once wired", true,
       [](Scene& s) {
         s.put("InvalidProperty", fm::Variant(1));
         // Validity returns without a new value, so there is nothing to compute: the outputs are
         // announced as valid and no RunBlock is fired.
         s.put_indexed("PropertyValid", fm::Variant(1), kTrue);
       },
       "InvalidateGroup(0), ValidateGroup(0)"},
      {"a cancelled run declares the outputs valid", true,
       [](Scene& s) {
         // Cancelling in RunBlock drops StatusReady, ErrorOut and ControlOut. ValidateGroup(0)
         // takes their place, so blocks downstream still learn that the outputs stand.
         s.on(EVENT_RunBlock, [&s] { s.put("CancelBlock", fm::Variant(1)); });
         s.put("ControlIn", kTrue);
       },
       "RunBlock, ValidateGroup(0)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scene scene(c.user_mode);
    c.act(scene);
    EXPECT_EQ(scene.trace(), c.trace);
  }
}

// Only some members have a validity that can be cleared. For these identifiers InvalidProperty is
// accepted without effect, and PropertyValid still answers True straight afterwards.
TEST(Protocol, PropertyValidOfOtherMembersIsTrue) {
  Scene s;
  for (LONG dispid : {0, 3, 4, 0x10002, 12345}) {
    s.put("InvalidProperty", fm::Variant(dispid));
    EXPECT_EQ(s.get_indexed("PropertyValid", fm::Variant(dispid)).boolVal, VARIANT_TRUE) << dispid;
  }
  // InvalidProperty is put-only; CancelBlock reads back as a Boolean.
  fm::Variant v;
  EXPECT_EQ(s.driver.get("InvalidProperty", &v), static_cast<HRESULT>(0x800A018A));
  // Any non-zero number becomes VARIANT_TRUE here, unlike the flags that keep a raw 1.
  s.put("CancelBlock", fm::Variant(5));
  EXPECT_EQ(s.get("CancelBlock").vt, VT_BOOL);
  EXPECT_EQ(s.get("CancelBlock").boolVal, VARIANT_TRUE);
  EXPECT_TRUE(s.box.modified("Block1"));
}

TEST(Protocol, FlowmeshInfo) {
  struct Case {
    fm::Variant index;
    const char* answer;  // fm::describe of the get
  };
  Scene s;
  // The index is converted first, so the text "3" answers like the number 3. Indexes outside 1 to
  // 8 and texts that are no number answer an empty value.
  const Case gets[] = {
      {fm::Variant(1), "I4 240"}, {fm::Variant(2), "I4 240"}, {fm::Variant("3"), "BOOL 1"},
      {fm::Variant(3), "BOOL 1"}, {fm::Variant(4), "BOOL 0"}, {fm::Variant(5), "BOOL 0"},
      {fm::Variant(6), "BOOL 0"}, {fm::Variant(7), "BOOL 0"}, {fm::Variant(8), "BSTR \"\""},  // a new control's tag: the default text
      {fm::Variant(0), "EMPTY"},  {fm::Variant(9), "EMPTY"},  {fm::Variant("x"), "EMPTY"},
  };
  for (const Case& c : gets) EXPECT_EQ(fm::describe(s.get_indexed("FlowmeshInfo", c.index)), c.answer) << fm::describe(c.index);

  // Puts: 1 to 4 and 7 are ignored; 5 and 6 store the converted Boolean as it came; 8 stores a copy.
  EXPECT_EQ(s.put_indexed("FlowmeshInfo", fm::Variant(1), fm::Variant(99)), S_OK);
  EXPECT_EQ(fm::describe(s.get_indexed("FlowmeshInfo", fm::Variant(1))), "I4 240");
  EXPECT_EQ(s.put_indexed("FlowmeshInfo", fm::Variant(3), kFalse), S_OK);
  EXPECT_EQ(fm::describe(s.get_indexed("FlowmeshInfo", fm::Variant(3))), "BOOL 1");
  s.put_indexed("FlowmeshInfo", fm::Variant(5), fm::Variant(-1));
  s.put_indexed("FlowmeshInfo", fm::Variant(6), fm::Variant("True"));
  EXPECT_EQ(fm::describe(s.get_indexed("FlowmeshInfo", fm::Variant(5))), "BOOL -1");
  EXPECT_EQ(fm::describe(s.get_indexed("FlowmeshInfo", fm::Variant(6))), "BOOL -1");
  s.put_indexed("FlowmeshInfo", fm::Variant(6), fm::Variant("no Boolean"));  // does not convert: kept
  EXPECT_EQ(fm::describe(s.get_indexed("FlowmeshInfo", fm::Variant(6))), "BOOL -1");
  {
    // The tag is the block's own copy: changing the caller's array afterwards leaves it as it was put.
    fm::Variant tag(fm::SafeArray::create_vector(VT_I4, 2));
    s.put_indexed("FlowmeshInfo", fm::Variant(8), tag);
    LONG at = 0, value = 9;
    // Changes the caller's array after the put. The caller's variant then goes out of scope, so
    // the value read below can only come from the block.
    ASSERT_EQ(SafeArrayPutElement(tag.parray, &at, &value), S_OK);
  }
  const fm::Variant kept = s.get_indexed("FlowmeshInfo", fm::Variant(8));
  ASSERT_EQ(kept.vt, VT_ARRAY | VT_I4);
  // Starting first at -1 keeps an element that was not read from passing for the expected 0; a
  // shared array would give 9.
  LONG at = 0, first = -1;
  ASSERT_EQ(SafeArrayGetElement(kept.parray, &at, &first), S_OK);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(s.trace(), "");
}

// Each block holds one reference on its deliverable's two clients from construction to destruction.
TEST(Protocol, BlocksHoldTheDeliverablesClients) {
  // The counts must start at zero, so a block still alive from an earlier test in the same process
  // would show up here.
  EXPECT_EQ(fm::loop_stack_client_state().uses, 0);
  EXPECT_EQ(fm::error_service_client_state().uses, 0);
  {
    auto first = fm::make_object<TestBlock>();
    auto second = fm::make_object<TestBlock>();
    // Two blocks, two uses: the count follows blocks and not deliverables. Leaving the scope
    // destroys both and returns it to zero.
    EXPECT_EQ(fm::loop_stack_client_state().uses, 2);
    EXPECT_EQ(fm::error_service_client_state().uses, 2);
  }
  EXPECT_EQ(fm::loop_stack_client_state().uses, 0);
  EXPECT_EQ(fm::error_service_client_state().uses, 0);
}

// After the application quit no event of the block reaches any sink; a sink that throws does not stop the next.
TEST(Protocol, FiringStopsWhenTheApplicationQuitAndSurvivesAThrowingSink) {
  ASSERT_EQ(fm::testing::register_deliverables({"Nestbay"}), S_OK);
  auto thrower = fm::make_object<ScriptedSink>(TestBlock::event_table().iid(),
                                               [](DISPID) { throw std::runtime_error("sink failed"); });
  auto block = fm::make_object<TestBlock>();
  DWORD cookie = 0;
  // The throwing sink is connected before the container gets the block, so it stands ahead of the
  // recording sink in the order of connection.
  ASSERT_EQ(block->event_point().Advise(thrower->unknown(), &cookie), S_OK);
  fm::testing::TestContainer box;
  box.add(block->unknown(), "Block1");
  fm::DispatchDriver driver(fm::ComPtr<IDispatch>(block->self()));
  driver.put("ControlIn", kTrue);
  EXPECT_EQ(box.trace(), kRun);

  box.clear_trace();
  fm::LoopStackClientRef hold;
  fm::ComPtr<ILoopStackManager> manager;
  ASSERT_EQ(CoCreateInstance(CLSID_LoopStackManager, nullptr, CLSCTX_INPROC_SERVER, IID_ILoopStackManager,
                             manager.put_void()),
            S_OK);
  manager->SetApplicationQuit();
  driver.put("ControlIn", kTrue);
  // The second run did take place: quitting silences the events but does not stop the block from
  // computing.
  EXPECT_EQ(block->runs, 2);
  EXPECT_EQ(box.trace(), "");
  // The block noticed the quit although it was set through a manager created separately, so the
  // state is shared. It has to be reset here, or later blocks in the process would stay silent
  // too.
  manager->ResetApplicationQuit();
  driver.put("ControlIn", kTrue);
  EXPECT_EQ(box.trace(), kRun);
  block->event_point().Unadvise(cookie);
  box.remove("Block1");
}

}  // namespace

namespace {

using namespace fmcore::testing;

// About names the block and version 3.0; a block without pages opens no frame; PumpMessages dispatches the
// thread's queue through the loop-stack service (and nothing without it).
TEST(Protocol, AboutPagesAndPumping) {
  // Declared outside the inner scope because both halves peek at the same posted message.
  MSG m{};
  {
    Scene s;
    fm::dialog_answer_next(IDOK, "TestBlock Control");
    ASSERT_EQ(s.driver.call(DISPID_ABOUTBOX), S_OK);
    const auto records = fm::dialog_records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].text, "TestBlock\nVersion 3.0");

    fm::Variant shown;
    EXPECT_EQ(s.driver.call("ShowPropertyPages", {}, &shown), S_OK);
    EXPECT_EQ(fm::describe(shown), "BOOL 0");

    // With no window given, the message goes to the calling thread's own queue, which PumpMessages
    // is meant to empty.
    PostMessage(nullptr, WM_USER, 0, 0);
    s.block->PumpMessages();  // no Nestbay in this root: nothing is pumped
    // PM_NOREMOVE leaves the message queued, so the second half can show that pumping with the
    // service removes it.
    EXPECT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE));
  }
  // The deliverable's client goes with its last block; the next one finds the service.
  ASSERT_EQ(fm::testing::register_deliverables({"Nestbay"}), S_OK);
  Scene s;
  s.block->PumpMessages();
  EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE));
}

}  // namespace

namespace {

using namespace fmcore::testing;

// What the Wire sends by reference when a plain put fails: the value and the indexes are looked through.
TEST(Protocol, ArgumentsByReference) {
  Scene s;
  VARIANT_BOOL off = VARIANT_FALSE;
  fm::Variant by_ref;
  by_ref.vt = VT_BYREF | VT_BOOL;
  by_ref.pboolVal = &off;
  // The block runs although the value behind the reference is False: the put itself triggers the
  // run, whatever it carries.
  EXPECT_EQ(s.put("ControlIn", by_ref), S_OK);
  EXPECT_EQ(fm::describe(s.get("ControlIn")), "BOOL 0");
  by_ref.vt = VT_EMPTY;  // not owned

  LONG index = 5;
  fm::Variant index_ref;
  index_ref.vt = VT_BYREF | VT_I4;
  index_ref.plVal = &index;
  EXPECT_EQ(s.put_indexed("FlowmeshInfo", index_ref, fm::Variant(true)), S_OK);
  EXPECT_EQ(fm::describe(s.get_indexed("FlowmeshInfo", index_ref)), "BOOL -1");
  // The variant still points at this variable, so the same index argument now means 1.
  index = 1;
  EXPECT_EQ(s.put_indexed("PropertyValid", index_ref, fm::Variant(false)), S_OK);
  EXPECT_EQ(fm::describe(s.get_indexed("PropertyValid", fm::Variant(1))), "BOOL 0");
  index_ref.vt = VT_EMPTY;
  EXPECT_EQ(s.trace(), kRun);  // the ControlIn put ran the block; the later invalidation is not passed on
}

}  // namespace
