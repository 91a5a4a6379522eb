// Initialize: binding the whole diagram, the probe, the heads and the deferred start; the designer hook.
#include <gtest/gtest.h>

#include "core/client/LoopStackClient.h"
#include "core/wire/LateBound.h"
#include "core/wire/WireProcess.h"
#include "core/wire/tests/WireTestSupport.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Messages.h"
#include "platform/win/Window.h"
#include "testing/Deliverables.h"

namespace {

using namespace wiretest;
using fm::wire::CWireCtrl;

// Dispatches whatever is queued and returns once the queue is empty or a WM_QUIT comes up. The
// quit message is taken off the queue but not dispatched, and messages behind it stay queued. The
// tests need this call because Initialize only posts the start of the heads.
void pump() {
  MSG m;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE) && m.message != WM_QUIT) DispatchMessage(&m);
}

// Start order follows the kind of head, not the order of adding: the wires of plain Text1 go
// first, then Head1 and Bare1, then Const1 with its initial value, and Loop1 last, although Loop1
// and Const1 were added before Head1. Fed1 is no head, because wires feed it. Text1 still starts
// although Wire3 writes to it.
TEST(WireDiagram, HeadsStartListByListFromTheNextMessageLoop) {
  Scene s;
  auto button = s.add<PlainControl>("Text1");
  auto loop = s.add<TestBlock>("Loop1");
  loop->behaviour.is_loop = true;
  auto constant = s.add<TestBlock>("Const1");
  constant->behaviour.has_initial_value = true;
  auto proto = s.add<TestBlock>("Head1");
  auto bare = s.add<BareBlock>("Bare1");
  auto fed = s.add<TestBlock>("Fed1");
  auto w1 = s.wire("Wire1", "Text1.Text", "Fed1.InputX");
  auto w2 = s.wire("Wire2", "Text1.Text", "Fed1.ControlIn");
  auto w3 = s.wire("Wire3", "Head1.StatusReady:Value", "Text1.Text");
  w1->Initialize();
  // Taken before any message is pumped, so it holds just what Initialize does within the call:
  // validity traffic, and no RunBlock.
  const std::string init = s.trace();
  // The probe, the wired flags, the plain heads' paths marked invalid, then every head invalid in list order.
  EXPECT_EQ(init,
            "Fed1.PropertyValid(1,0), Fed1.InvalidateGroup(0), Fed1.PropertyValid(1,1), "
            "Fed1.PropertyValid(65537,0), Fed1.InvalidateGroup(0), Fed1.PropertyValid(65537,1), "
            "Fed1.FlowmeshInfo(6)=True, Fed1.FlowmeshInfo(5)=True, Head1.FlowmeshInfo(6)=True, "
            "Fed1.PropertyValid(1,0), Fed1.InvalidateGroup(0), Fed1.PropertyValid(65537,0), Fed1.InvalidateGroup(0), "
            "Head1.PropertyValid(0,0), Head1.InvalidateGroup(0), Bare1.PropertyValid(0,0), Bare1.InvalidateGroup(0), "
            "Const1.PropertyValid(0,0), Const1.InvalidateGroup(0), Loop1.PropertyValid(0,0), "
            "Loop1.InvalidateGroup(0)");
  // Wire1 ends at a block with a PropertyValid property. Wire3 ends at a plain text control that
  // has none, so its flag is set.
  EXPECT_FALSE(w1->fields().sink_ignores_property_valid);
  EXPECT_TRUE(w3->fields().sink_ignores_property_valid);
  EXPECT_TRUE(fm::wire::DiagramInitializationPending());
  // The window carries the deferred start, so it exists from Initialize until the posted message
  // has been handled.
  HWND hidden = FindWindow("DeferDiagramInitializationWindow", nullptr);
  EXPECT_NE(hidden, nullptr);
  s.clear();
  pump();
  // Fed1 does not run on Wire1's delivery: inputs 1 (InputX) and 65537 (ControlIn, 0x10001) were
  // both marked invalid, and it runs when Wire2 has filled the second. Head1 and Const1 start
  // through PropagateInitialValue. Bare1 lacks that method and Loop1 is a loop, so both start with
  // ControlIn=False.
  EXPECT_EQ(s.trace(),
            "Wire1.Action(\"plain\"), Fed1.InputX=\"plain\", Wire1.Done, "
            "Wire2.Action(\"plain\"), Fed1.ControlIn=\"plain\", Fed1.RunBlock, Fed1.StatusReady, Fed1.ControlOut, "
            "Wire2.Done, "
            "Head1.PropagateInitialValue(), Head1.RunBlock, Head1.StatusReady, Wire3.Action(Empty), "
            "Text1.Text=\"\", Wire3.Done, Head1.ControlOut, "
            "Bare1.ControlIn=False, Bare1.RunBlock, Bare1.StatusReady, Bare1.ControlOut, "
            "Const1.PropagateInitialValue(), Const1.RunBlock, Const1.StatusReady, Const1.ControlOut, "
            "Loop1.ControlIn=False, Loop1.RunBlock, Loop1.StatusReady, Loop1.ControlOut");
  EXPECT_FALSE(fm::wire::DiagramInitializationPending());
  EXPECT_EQ(FindWindow("DeferDiagramInitializationWindow", nullptr), nullptr);
  EXPECT_EQ(fm::wire::FiringWires(), 0);
}

TEST(WireDiagram, InitializeRunsOncePerDiagram) {
  Scene s;
  auto a = s.add<TestBlock>("A");
  auto b = s.add<TestBlock>("B");
  auto w = s.wire("Wire1", "A.StatusReady:Value", "B.InputX");
  w->Initialize();
  w->Initialize();  // before the posted message: no second window, the one message runs the latest lists
  s.clear();
  w->Initialize();
  EXPECT_EQ(s.trace(), "");
  pump();
  EXPECT_EQ(s.trace(), "A.PropagateInitialValue(), A.RunBlock, A.StatusReady, Wire1.Action(Empty), B.InputX=Empty, "
                       "B.RunBlock, B.StatusReady, B.ControlOut, Wire1.Done, A.ControlOut");
  // A new wire clears the flag: the next Initialize runs the whole sequence again.
  auto late = s.wire("Wire2", "", "");
  // An empty sink text leaves the wire without a sink object, yet adding such a wire is enough to
  // make the diagram count as new.
  EXPECT_FALSE(w->fields().sink_object);
  s.clear();
  w->Initialize();
  pump();
  EXPECT_NE(s.trace().find("A.PropagateInitialValue()"), std::string::npos);
}

// There is no pump() here. The message box runs its own modal message loop, and that loop
// dispatches the posted start before the box returns.
TEST(WireDiagram, TheDeferredStepRunsInsideAMessageBox) {
  Scene s;
  auto a = s.add<TestBlock>("A");
  auto w = s.wire("Wire1", "", "");
  fm::dialog_reset();
  w->Initialize();
  s.clear();
  fm::dialog_answer_next(IDOK, "Loaded");
  MessageBox(nullptr, "Loaded", "Demo", 0);
  EXPECT_EQ(s.trace(), "A.PropagateInitialValue(), A.RunBlock, A.StatusReady, A.ControlOut");
}

// Wires are placed on the form selected last, and selecting an existing name goes back to that
// form. Sources and sinks name their form, so Wire3 on Form3 can listen to B on Form2. Only A has
// no wire feeding it, so the whole chain A, B, C runs nested inside A's StatusReady.
TEST(WireDiagram, ThreeFormsLoadedNestedBindOnce) {
  Scene s;
  auto a = s.add<TestBlock>("A");
  s.form("Form2");
  auto b = s.add<TestBlock>("B");
  s.form("Form3");
  auto c = s.add<TestBlock>("C");
  auto w3 = s.wire("Wire3", "Form2.B.StatusReady:Value", "Form3.C.InputX");
  s.form("Form2");
  auto w2 = s.wire("Wire2", "Form1.A.StatusReady:Value", "Form2.B.InputX");
  s.form("Form1");
  auto w1 = s.wire("Wire1", "", "");
  // Each form's load handler loads the next first, then calls Initialize: the innermost binds.
  w3->Initialize();
  w2->Initialize();
  w1->Initialize();
  // All three forms are in the table although the binding was begun by a wire of Form3.
  EXPECT_EQ(fm::wire::FormTable().size(), 3u);
  s.clear();
  pump();
  EXPECT_EQ(s.trace(), "A.PropagateInitialValue(), A.RunBlock, A.StatusReady, Wire2.Action(Empty), B.InputX=Empty, "
                       "B.RunBlock, B.StatusReady, Wire3.Action(Empty), C.InputX=Empty, C.RunBlock, C.StatusReady, "
                       "C.ControlOut, Wire3.Done, B.ControlOut, Wire2.Done, A.ControlOut");
}

TEST(WireDiagram, ACreationFailureOfTheHiddenWindowIsLogged) {
  Scene s;
  auto a = s.add<TestBlock>("A");
  auto w = s.wire("Wire1", "", "");
  // Must be armed before Initialize, which creates the window within the call.
  fm::win::fail_window_creation(1);
  w->Initialize();
  EXPECT_EQ(s.log(), "The diagram cannot start: its window could not be created!");
  // The state stays pending: with no window there is no message that could end it.
  EXPECT_TRUE(fm::wire::DiagramInitializationPending());
  s.clear();
  pump();
  EXPECT_EQ(s.trace(), "");  // the heads never start
}

TEST(WireDiagram, TheDesignerIsAskedOnceAtDesignTimeOnly) {
  // Registering also sets the call counter back to zero, so the counts below belong to this test.
  const DWORD cookie = register_designer_stub();
  {
    // Each scene gets its own block because the wire state is process-wide and is reset when a
    // scene is built and destroyed. The run-time scene has to be gone before the design-time one
    // begins.
    Scene run;
    run.wire("Wire1", "", "");
    auto w = run.add<CWireCtrl>("Wire2");
    EXPECT_EQ(designer_load_addin_calls(), 0);
  }
  {
    Scene design(false);
    design.wire("Wire1", "", "");
    design.wire("Wire2", "", "");
    EXPECT_EQ(designer_load_addin_calls(), 1);
    // Firing does nothing at design time.
    auto a = design.add<TestBlock>("A");
    auto w = design.wire("Wire3", "", "A.InputX");
    w->Initialize();
    // Drops what Initialize may have traced, so the empty trace below speaks for Run alone.
    design.clear();
    w->Run();
    EXPECT_EQ(design.trace(), "");
  }
  fm::revoke_class_object(cookie);
}

}  // namespace

namespace {

// The application quits (a quit message seen by the loop-stack service) from inside a handler.
void quit_application() {
  // Posting alone would leave the quit in the queue until the next pump. The yield lets the
  // service meet it while the handler is still on the stack.
  PostQuitMessage(0);
  fm::LoopStackYieldBlock();
}

TEST(WireQuit, AQuitDuringActionEndsTheFiringAndANewDiagramFiresAgain) {
  ASSERT_EQ(fm::testing::register_deliverables({"Nestbay"}), S_OK);
  Scene s;
  auto src = s.add<TestBlock>("Src");
  auto a = s.add<TestBlock>("A");
  auto w = s.wire("Wire1", "Src.StatusReady:Value", "A.InputX");
  w->Initialize();
  pump();
  // The handler reads this flag by reference, so it can be disarmed later without disconnecting.
  bool quit_in_action = true;
  auto c = fm::connect_events(w->unknown(), [&](DISPID dispid, DISPPARAMS*) {
    if (dispid == fm::wire::kWireAction && quit_in_action) quit_application();
  });
  s.clear();
  src->m_input = Variant(std::int32_t{1});
  src->run();
  // No delivery and no Done (the test block itself has no quit test, so its ControlOut still goes out).
  EXPECT_EQ(s.trace(), "Src.RunBlock, Src.StatusReady, A.PropertyValid(1,0), A.InvalidateGroup(0), Wire1.Action(1), "
                       "Src.ControlOut");
  // The count of firing wires has to come back to zero on the aborted path too, not just after a
  // Done.
  EXPECT_EQ(fm::wire::FiringWires(), 0);
  quit_in_action = false;
  // Initialize does nothing while the diagram is initialized; a new Wire clears that, and then the wire fires.
  w->Initialize();
  auto other = s.wire("Wire2", "", "");
  w->Initialize();
  MSG m;
  // Unlike pump(), this loop goes on past a WM_QUIT. A quit left in the queue would otherwise end
  // it before the deferred start was dispatched.
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE))
    if (m.message != WM_QUIT) DispatchMessage(&m);
  s.clear();
  src->m_input = Variant(std::int32_t{2});
  src->run();
  EXPECT_EQ(a->m_input.to_i4(), 2);
  EXPECT_NE(s.trace().find("Wire1.Done"), std::string::npos);
}

TEST(WireQuit, AQuitDuringTheDeferredStepLeavesTheRemainingHeads) {
  ASSERT_EQ(fm::testing::register_deliverables({"Nestbay"}), S_OK);
  Scene s;
  auto first = s.add<TestBlock>("Head1");
  auto second = s.add<TestBlock>("Head2");
  auto loop = s.add<TestBlock>("Loop1");
  loop->behaviour.is_loop = true;
  auto w = s.wire("Wire1", "", "");
  // Set before Initialize but first called from pump(), when the deferred step runs Head1. Head1
  // still finishes its own events; the quit takes effect between one head and the next.
  first->on_run = [] { quit_application(); };
  w->Initialize();
  s.clear();
  pump();
  // Head2 and the loop never start.
  EXPECT_EQ(s.trace(), "Head1.PropagateInitialValue(), Head1.RunBlock, Head1.StatusReady, Head1.ControlOut");
  EXPECT_EQ(fm::wire::FiringWires(), 0);
}

}  // namespace
