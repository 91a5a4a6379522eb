// Firing and data-path validity.
#include <gtest/gtest.h>

#include "core/wire/LateBound.h"
#include "core/wire/WireProcess.h"
#include "core/wire/tests/WireTestSupport.h"
#include "platform/com/Events.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Messages.h"

namespace {

using namespace wiretest;
using fm::wire::CWireCtrl;

// Runs an Action handler on a wire.
fm::EventConnection on_action(CWireCtrl* w, std::function<void()> fn) {
  // The callback is copied into the connection, but whatever it captures by reference must outlive
  // the connection. The caller keeps the returned object for as long as the handler is to stay
  // attached.
  return fm::connect_events(w->unknown(), [fn](DISPID dispid, DISPPARAMS*) {
    if (dispid == fm::wire::kWireAction) fn();
  });
}

// Three unconnected blocks on Form1. A test lays its own wires first, then calls start, then emit.
// The scene is declared first, so it is destroyed after the block pointers.
struct Diagram : ::testing::Test {
  Scene s;
  ComPtr<TestBlock> src, a, b;
  void SetUp() override {
    src = s.add<TestBlock>("Src");
    a = s.add<TestBlock>("A");
    b = s.add<TestBlock>("B");
  }
  // Initialize and the deferred start of the heads: the flow is at rest and every path valid.
  void start(CWireCtrl* any) {
    // Any wire of the diagram will do, since one Initialize binds all of them.
    any->Initialize();
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
    s.clear();
  }
  // Writes the input member directly rather than through the property, so the trace starts at
  // Src.RunBlock with no InputX line ahead of it.
  void emit(LONG value) {
    src->m_input = Variant(std::int32_t{value});
    src->run();
  }
};

// Two wires with the same source and the same nonzero group form a ring. A and B are both marked
// invalid before Wire1 delivers, so B already counts as waiting while A runs.
TEST_F(Diagram, ARingInvalidatesBothSinksOnceAheadOfTheData) {
  auto w1 = s.wire("Wire1", "Src.StatusReady:Value", "A.InputX", "", 1);
  auto w2 = s.wire("Wire2", "Src.StatusReady:Value", "B.InputX", "", 1);
  start(w1.get());
  // The ring is a closed list: Wire1 points to Wire2 and Wire2 back to Wire1.
  EXPECT_EQ(w1->fields().ring_next, w2.get());
  EXPECT_EQ(w2->fields().ring_next, w1.get());
  emit(5);
  EXPECT_EQ(s.trace(),
            "Src.RunBlock, Src.StatusReady, "
            "A.PropertyValid(1,0), A.InvalidateGroup(0), B.PropertyValid(1,0), B.InvalidateGroup(0), "
            "Wire1.Action(5), A.InputX=5, A.RunBlock, A.StatusReady, A.ControlOut, Wire1.Done, "
            "Wire2.Action(5), B.InputX=5, B.RunBlock, B.StatusReady, B.ControlOut, Wire2.Done, Src.ControlOut");
  EXPECT_EQ(s.log(), "");
}

// Event 4 is InvalidateGroup and event 6 ValidateGroup; the argument is the group. Group 2 reaches
// Wire2 and also Wire0, whose group 0 listens to every group, but not Wire3 in group 3. An event
// for group 0 reaches all three.
TEST_F(Diagram, GroupsSelectTheWiresAnEventReaches) {
  auto w0 = s.wire("Wire0", "Src.StatusReady:Value", "A.InputX", "", 0);
  auto w2 = s.wire("Wire2", "Src.StatusReady:Value", "A.InputX", "", 2);
  auto w3 = s.wire("Wire3", "Src.StatusReady:Value", "B.InputX", "", 3);
  start(w0.get());
  for (auto* w : {w0.get(), w2.get(), w3.get()}) w->fields().path_invalid = false;
  src->FireEvent(4, 2);
  EXPECT_TRUE(w0->fields().path_invalid);
  EXPECT_TRUE(w2->fields().path_invalid);
  EXPECT_FALSE(w3->fields().path_invalid);
  src->FireEvent(6, 0);
  EXPECT_FALSE(w0->fields().path_invalid);
  EXPECT_FALSE(w2->fields().path_invalid);
  src->FireEvent(4, 0);
  EXPECT_TRUE(w3->fields().path_invalid);
}

TEST_F(Diagram, ACycleStopsInvalidatingAtItsGuardedSource) {
  // A feeds B, B feeds A: invalidating A runs round once and stops.
  auto w1 = s.wire("Wire1", "A.StatusReady:Value", "B.InputX");
  auto w2 = s.wire("Wire2", "B.StatusReady:Value", "A.InputX");
  start(w1.get());
  // Set by hand to get a known starting state in which no path counts as invalid yet.
  for (auto* w : {w1.get(), w2.get()}) w->fields().path_invalid = false;
  s.clear();
  a->FireEvent(4, 0);
  // There is no A.PropertyValid at the end: B's event reaches Wire2, but the wire does not write
  // back to A, which is still raising its own event.
  EXPECT_EQ(s.trace(), "A.InvalidateGroup(0), B.PropertyValid(1,0), B.InvalidateGroup(0)");
}

// Wire2 does deliver 1 into A.InputX, but no second A.RunBlock follows, because A is still inside
// its own run.
TEST_F(Diagram, ACycleOfTwoWiresStopsAfterOnePass) {
  auto w1 = s.wire("Wire1", "A.StatusReady:Value", "B.InputX");
  auto w2 = s.wire("Wire2", "B.StatusReady:Value", "A.InputX");
  start(w1.get());
  a->m_input = Variant(std::int32_t{1});
  a->run();
  EXPECT_EQ(s.trace(),
            "A.RunBlock, A.StatusReady, Wire1.Action(1), B.InputX=1, B.RunBlock, B.StatusReady, "
            "Wire2.Action(1), A.InputX=1, Wire2.Done, B.ControlOut, Wire1.Done, A.ControlOut");
}

// The source fires again while its wire is still delivering: those firings are dropped, not delivered nested.
TEST_F(Diagram, ASourceFiringAgainWhileItsWireFiresIsNotDeliveredAgain) {
  auto w = s.wire("Wire1", "Src.StatusReady:Value", "A.InputX");
  start(w.get());
  int again = 0;
  // The counter goes up before the event is fired, so even a nested delivery that ran A again
  // would end after three rounds instead of recursing without limit.
  a->on_run = [&] {
    while (again < 3) {
      ++again;
      src->FireEvent(2);
    }
  };
  emit(5);
  EXPECT_EQ(again, 3);
  EXPECT_EQ(s.trace(), "Src.RunBlock, Src.StatusReady, A.PropertyValid(1,0), A.InvalidateGroup(0), Wire1.Action(5), "
                       "A.InputX=5, A.RunBlock, Src.StatusReady, "
                       "Src.StatusReady, Src.StatusReady, A.StatusReady, A.ControlOut, Wire1.Done, Src.ControlOut");
}

// Cancelling leaves out both the put to A.InputX and Wire1.Done. The wire's own path is cleared,
// while the sink's input keeps the invalid mark it got before Action.
TEST_F(Diagram, CancelInActionStopsTheDeliveryAndClearsThePath) {
  auto w = s.wire("Wire1", "Src.StatusReady:Value", "A.InputX", "", 1);
  start(w.get());
  auto c = on_action(w.get(), [&] { fm::DispatchDriver(ComPtr<IDispatch>(w->self_dispatch())).put("Cancel", Variant(true)); });
  emit(5);
  EXPECT_EQ(s.trace(), "Src.RunBlock, Src.StatusReady, A.PropertyValid(1,0), A.InvalidateGroup(0), Wire1.Action(5), "
                       "Src.ControlOut");
  EXPECT_FALSE(w->fields().path_invalid);
  // The sink's input stays invalid: a gate until the next delivery.
  EXPECT_FALSE(fm::wire::GetPropertyValid(a->self_dispatch(), 1));
}

TEST_F(Diagram, AnActionHandlerMayChangeTheValue) {
  auto w = s.wire("Wire1", "Src.StatusReady:Value", "A.InputX");
  start(w.get());
  // Action is raised before the sink is written, so the value put here replaces the 5 that was
  // read from the source.
  auto c = on_action(w.get(), [&] {
    fm::DispatchDriver(ComPtr<IDispatch>(w->self_dispatch())).put("Value", Variant(std::int32_t{42}));
  });
  emit(5);
  EXPECT_EQ(a->m_input.to_i4(), 42);
}

TEST_F(Diagram, AValuePutWhileTheSinkRunsTakesEffectAfterTheDelivery) {
  auto w = s.wire("Wire1", "Src.StatusReady:Value", "A.InputX");
  start(w.get());
  // A runs inside the put to its InputX, so 5 has already been handed over. The 99 is stored in
  // the wire and is still there after Done.
  a->on_run = [&] {
    fm::DispatchDriver(ComPtr<IDispatch>(w->self_dispatch())).put("Value", Variant(std::int32_t{99}));
  };
  emit(5);
  EXPECT_EQ(a->m_input.to_i4(), 5);
  EXPECT_EQ(w->fields().value.to_i4(), 99);
}

// The one-shot flag lets a single firing through a disabled wire and is used up by it: 1 is not
// delivered, 2 is, and 3 is not.
TEST_F(Diagram, ADisabledWireWithOneShotFiresOnce) {
  auto w = s.wire("Wire1", "Src.StatusReady:Value", "A.InputX");
  start(w.get());
  w->fields().enabled = false;
  emit(1);
  EXPECT_EQ(a->m_input.vt, VT_EMPTY);
  w->fields().one_shot_enabled = true;
  emit(2);
  EXPECT_EQ(a->m_input.to_i4(), 2);
  emit(3);
  EXPECT_EQ(a->m_input.to_i4(), 2);
}

// Event arguments are stored last first, so @1 is the final one. For ErrorOut(object, 7, "bad"),
// @1 gives "bad", @2 gives 7 and @3 the object. @4 lies beyond the three arguments, and the sink
// stays empty.
TEST(WireFiring, TriggerArgumentsCountFromTheLast) {
  struct Case {
    const char* trigger;
    const char* delivered;
  } cases[] = {
      {"Src.ErrorOut@1", "\"bad\""}, {"Src.ErrorOut@2", "7"}, {"Src.ErrorOut@3", "object"}, {"Src.ErrorOut@4", "none"},
  };
  for (const Case& c : cases) {
    Scene t;
    auto src2 = t.add<TestBlock>("Src");
    auto sink = t.add<TestBlock>("A");
    auto w = t.wire("Wire1", "", "A.InputX", c.trigger);
    w->Initialize();
    // Emptied so that a value left from before cannot pass for a delivery in the @4 case.
    sink->m_input.clear();
    src2->FireEvent(5, src2->self_dispatch(), 7, "bad");
    EXPECT_EQ(sink->m_input.vt == VT_EMPTY ? std::string("none") : text_of(sink->m_input), c.delivered) << c.trigger;
  }
}

TEST_F(Diagram, RunWithoutASourceDeliversTheValue) {
  auto w = s.wire("Wire1", "", "A.InputX");
  start(w.get());
  w->fields().value = Variant(std::int32_t{9});
  w->Run();
  EXPECT_EQ(a->m_input.to_i4(), 9);
}

// With nothing after the colon there is no property to read. The wire delivers Empty, and that
// still counts as a delivery: A runs.
TEST_F(Diagram, AnEventWithoutPropertyDeliversEmptyAndRunsTheSink) {
  auto w = s.wire("Wire1", "Src.DataReady:", "A.ControlIn");
  start(w.get());
  src->FireEvent(7);
  EXPECT_EQ(s.trace(), "Src.DataReady, Wire1.Action(Empty), A.ControlIn=Empty, A.RunBlock, A.StatusReady, "
                       "A.ControlOut, Wire1.Done");
}

// The parentheses mark the sink as a method. The value 1 shows up in Action but is not passed to
// Reset.
TEST_F(Diagram, MethodSinksAreCalledWithoutArguments) {
  auto w1 = s.wire("Wire1", "Src.StatusReady:Value", "A.Reset()");
  start(w1.get());
  emit(1);
  EXPECT_NE(s.trace().find("Wire1.Action(1), A.Reset(), Wire1.Done"), std::string::npos);
}

TEST(WireFiring, ReadFailuresAreLoggedAndDoneStillFires) {
  Scene t;
  auto plain = t.add<PlainControl>("P");
  auto sink = t.add<TestBlock>("A");
  auto w = t.wire("Wire1", "P.Click:Text", "A.InputX");
  w->Initialize();
  // Changed after binding to an id the plain control does not have, so the wire is connected
  // properly and only the read of the value fails. The delivery goes on with Empty.
  w->fields().source_dispid = 77;
  t.clear();
  plain->click();
  EXPECT_EQ(t.log(), "getPropertyValue() failed on .P.Text!");
  EXPECT_EQ(t.trace(), "P.Click, Wire1.Action(Empty), A.InputX=Empty, A.RunBlock, A.StatusReady, A.ControlOut, "
                       "Wire1.Done");
}

TEST_F(Diagram, BeepsOncePerFiring) {
  auto w = s.wire("Wire1", "Src.StatusReady:Value", "A.InputX");
  start(w.get());
  // Scene::wire turns beeping off, so it has to be switched on here, after the start.
  w->fields().beep = true;
  fm::beep_reset();
  emit(1);
  emit(2);
  EXPECT_EQ(fm::beep_log().size(), 2u);
}

TEST_F(Diagram, StrandedWiresAreLoggedOnceWhenTheFlowRests) {
  auto w = s.wire("Wire1", "Src.StatusReady:Value", "A.InputX");
  auto stuck = s.wire("Wire2", "B.StatusReady:Value", "A.InputX");
  start(w.get());
  fm::wire::FinishDiagramInitialization();
  s.clear();
  // B does not fire in this run, so nothing clears this mark. Wire1 ends valid, which is why the
  // count is 1 once the delivery has finished.
  stuck->fields().path_invalid = true;
  emit(1);
  EXPECT_EQ(s.log(), "There are 1 wires stranded in an invalid state!");
}

TEST_F(Diagram, AHandlerThatRebindsOrRemovesTheWireWhileItFires) {
  auto w = s.wire("Wire1", "Src.StatusReady:Value", "A.InputX");
  auto w2 = s.wire("Wire2", "Src.StatusReady:Value", "B.InputX");
  start(w.get());
  auto c = on_action(w.get(), [&] {
    // Puts the same source again, which disconnects and reconnects the wire in the middle of its
    // own firing. The value 3 must still reach both sinks.
    fm::DispatchDriver(ComPtr<IDispatch>(w->self_dispatch())).put("Source", Variant("Src.StatusReady:Value"));
  });
  emit(3);
  EXPECT_EQ(a->m_input.to_i4(), 3);
  EXPECT_EQ(b->m_input.to_i4(), 3);
  // Wire1 rebound after Wire2, so Wire2 fires first now. It takes itself out of its form from its own Action:
  // the whole process is unbound, Wire1 is not reached any more, and nothing is used after it is gone.
  c = on_action(w2.get(), [&] { s.remove("Wire2"); });
  CWireCtrl* raw = w2.get();
  (void)raw;
  // Gives up the test's own reference, so nothing in this function keeps Wire2 alive when its
  // handler removes it from the form.
  w2 = nullptr;
  emit(4);
  EXPECT_EQ(a->m_input.to_i4(), 3);
  EXPECT_EQ(b->m_input.to_i4(), 3);
}

}  // namespace
