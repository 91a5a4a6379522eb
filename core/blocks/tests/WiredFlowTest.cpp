// The flow blocks wired: real Wires among FmCore blocks and plain controls on forms loaded from layout files,
// started by the diagram's Initialize. Every event of every control goes into one trace.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/client/LoopStackClient.h"
#include "platform/com/Events.h"
#include "platform/forms/Form.h"
#include "platform/forms/Forms.h"
#include "platform/forms/Intrinsics.h"
#include "platform/forms/LateBound.h"
#include "platform/registry/Registry.h"
#include "platform/services/MachineRoot.h"
#include "platform/win/Messages.h"
#include "platform/win/Timer.h"
#include "platform/win/Window.h"
#include "testing/Deliverables.h"

namespace {

using fm::ComPtr;
using fm::Variant;
using fm::forms::Form;

class LoadedForm final : public fm::forms::FormClass<LoadedForm> {
 public:
  using FormClass::FormClass;
};

void pump() {
  MSG m;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
}

std::string text_of(const VARIANT& v) {
  const Variant c = Variant::copy_of(v);
  if (c.vt == VT_EMPTY) return "Empty";
  if (c.vt == VT_BOOL) return c.boolVal ? "True" : "False";
  if (c.vt == VT_BSTR) return "\"" + fm::bstr_to_utf8(c.bstrVal) + "\"";
  if (auto t = c.to_text()) return *t;
  return "?";
}

// One control's event as the trace shows it: "Timer1.StatusReady", "User2.ValidateGroup(1)",
// "User2.ErrorOut(0,"No Errors")" (the object arguments left out).
std::string event_text(const std::string& control, const std::string& event, DISPPARAMS* p) {
  std::string args;
  for (UINT i = p ? p->cArgs : 0; i-- > 0;) {
    if (p->rgvarg[i].vt == VT_DISPATCH) continue;
    args += (args.empty() ? "" : ",") + text_of(p->rgvarg[i]);
  }
  return control + "." + event + (args.empty() ? "" : "(" + args + ")");
}

// A diagram on forms: each form declared from its layout text, recorded when it loads; the first form's Load
// calls Initialize on the wire named by `initialize_on`.
struct WiredFlow : ::testing::Test {
  std::vector<fm::EventConnection> recorders;
  std::vector<std::string> lines;

  void SetUp() override {
    fm::reg::DeferredWrites batch;
    ASSERT_EQ(fm::testing::register_deliverables({"Nestbay", "FmCore", "Wire"}), S_OK);
  }
  void TearDown() override {
    recorders.clear();
    fm::forms::reset_forms_for_test();
    fm::LoopStackResetApplicationQuit();
  }

  LoadedForm* declare(const std::string& name, const std::string& text) {
    const std::string path = "C:\\flows\\" + name + ".layout";
    const auto host = fm::map_path(path);
    std::filesystem::create_directories(host.parent_path());
    std::ofstream(host, std::ios::binary) << text;
    fm::forms::register_form_class(name,
                                   [name, path] { return ComPtr<Form>(fm::make_object<LoadedForm>(name, path)); });
    return fm::forms::form_as<LoadedForm>(name);
  }

  void record(Form* form) {
    for (const ComPtr<IDispatch>& x : form->controls()) {
      Variant obj = fm::forms::get(x, "Object");
      const std::string name = fm::forms::get(x, "Name").to_text().value_or("?");
      ComPtr<IUnknown> control(obj.pdispVal);
      ComPtr<ITypeInfo> info = fm::source_type_info(control.get());
      recorders.push_back(fm::connect_events(control.get(), [this, name, info](DISPID dispid, DISPPARAMS* p) {
        lines.push_back(event_text(name, fm::member_name(info.get(), dispid), p));
      }));
    }
  }

  // Loads the form (recorded, Initialize on its wire), then the next message loop runs the diagram's start.
  LoadedForm* start(const std::string& text, const char* initialize_on = "Wire1") {
    LoadedForm* f = declare("Form1", text);
    f->on("Form_Load", [this, f, initialize_on](fm::forms::EventArgs&) {
      record(f);
      fm::forms::call(f->control(initialize_on), "Initialize");
    });
    EXPECT_EQ(f->Load(), S_OK) << f->load_error();
    lines.clear();
    pump();
    return f;
  }

  // The same for a form declared beforehand (with handlers of its own).
  LoadedForm* start_declared(LoadedForm* f) {
    f->on("Form_Load", [this, f](fm::forms::EventArgs&) {
      record(f);
      fm::forms::call(f->control("Wire1"), "Initialize");
      on_loaded();
    });
    EXPECT_EQ(f->Load(), S_OK) << f->load_error();
    lines.clear();
    pump();
    return f;
  }
  std::function<void()> on_loaded = [] {};

  std::string trace() {
    std::string out;
    for (const std::string& l : lines) out += (out.empty() ? "" : ", ") + l;
    lines.clear();
    return out;
  }
};

std::string block(const char* kind, const char* name, const std::string& items = {}) {
  return std::string("  Begin ") + kind + " " + name + "\n" + items + "  End\n";
}

std::string wire(const char* name, const char* source, const char* sink) {
  return std::string("  Begin WIRE.WireCtrl.1 ") + name + "\n    Source = \"" + source + "\"\n    Sink = \"" + sink +
         "\"\n  End\n";
}

// ---- Timer --------------------------------------------------------------------------------------------------

// With ControlIn wired, a TimerEnabled False brought by a wire only waits: the next tick stops the timer, and
// its ControlOut goes on through the wire.
TEST_F(WiredFlow, TimerEnabledFalseWithControlInWiredStopsAtTheNextTick) {
  LoadedForm* f = start("Form Form1\n" + block("FmCore.User.1", "User1") +
                        block("Forms.CheckBox", "Check1", "    Value = 1\n") +
                        block("FmCore.Timer.1", "Timer1", "    Interval = 250!\n") + block("FmCore.User.1", "User2") +
                        block("FmCore.User.1", "User3") +
                        wire("Wire1", "Form1.User1.ControlOut:", "Form1.Timer1.ControlIn") +
                        wire("Wire2", "Form1.Check1.Click:Value", "Form1.Timer1.TimerEnabled") +
                        wire("Wire3", "Form1.Timer1.StatusReady:LoopIndex", "Form1.User2.InputX") +
                        wire("Wire4", "Form1.Timer1.ControlOut:", "Form1.User3.ControlIn") + "End\n");
  // Check1 is a plain head: its wire brings TimerEnabled, which waits for ControlIn. User1 is a protocol head
  // without PropagateInitialValue: ControlIn False runs it, and its ControlOut starts the timer through Wire1.
  EXPECT_EQ(trace(),
            "Wire2.Action(1), Wire2.Done, User1.RunBlock, User1.ValidateGroup(1), Timer1.ValidateGroup(0), "
            "User2.ValidateGroup(0), User3.ValidateGroup(0), User1.ErrorOut(0,\"No Errors\"), User1.ControlOut, "
            "Timer1.InvalidateGroup(0), User2.InvalidateGroup(0), User3.InvalidateGroup(0), Wire1.Action(Empty), "
            "Timer1.RunBlock, Timer1.ValidateGroup(0), User2.ValidateGroup(0), User3.ValidateGroup(0), Wire1.Done");
  fm::run_loop_for_ms(260);
  EXPECT_EQ(trace(),
            "Timer1.StatusReady, User2.InvalidateGroup(0), Wire3.Action(1), User2.RunBlock, User2.ValidateGroup(1), "
            "User2.ErrorOut(0,\"No Errors\"), User2.ControlOut, Wire3.Done, Timer1.ErrorOut(0,\"No Errors\")");
  fm::forms::put(f->control("Check1"), "Value", 0);
  EXPECT_EQ(trace(), "Check1.Click, Wire2.Action(0), Timer1.ValidateGroup(0), Wire2.Done");
  EXPECT_EQ(fm::win::live_timer_count(), 1);
  fm::run_loop_for_ms(250);
  EXPECT_EQ(trace(),
            "Timer1.ErrorOut(0,\"No Errors\"), Timer1.ControlOut, User3.InvalidateGroup(0), Wire4.Action(Empty), "
            "User3.RunBlock, User3.ValidateGroup(1), User3.ErrorOut(0,\"No Errors\"), User3.ControlOut, Wire4.Done");
  EXPECT_EQ(fm::win::live_timer_count(), 0);
}

// Without a ControlIn wire the TimerEnabled wire starts the timer, and its False re-runs the block: one tick
// without StatusReady stops it, inside the wire's delivery.
TEST_F(WiredFlow, TimerEnabledFalseWithoutControlInWiredStopsAtOnce) {
  LoadedForm* f = start("Form Form1\n" + block("Forms.CheckBox", "Check1", "    Value = 1\n") +
                        block("FmCore.Timer.1", "Timer1", "    Interval = 250!\n") + block("FmCore.User.1", "User3") +
                        wire("Wire1", "Form1.Check1.Click:Value", "Form1.Timer1.TimerEnabled") +
                        wire("Wire4", "Form1.Timer1.ControlOut:", "Form1.User3.ControlIn") + "End\n");
  EXPECT_EQ(trace(), "Wire1.Action(1), Timer1.RunBlock, Timer1.ValidateGroup(0), User3.ValidateGroup(0), Wire1.Done");
  fm::run_loop_for_ms(260);
  EXPECT_EQ(trace(), "Timer1.StatusReady, Timer1.ErrorOut(0,\"No Errors\")");
  fm::forms::put(f->control("Check1"), "Value", 0);
  EXPECT_EQ(trace(),
            "Check1.Click, Timer1.InvalidateGroup(0), User3.InvalidateGroup(0), Wire1.Action(0), Timer1.RunBlock, "
            "Timer1.ErrorOut(0,\"No Errors\"), Timer1.ControlOut, Wire4.Action(Empty), User3.RunBlock, "
            "User3.ValidateGroup(1), "
            "User3.ErrorOut(0,\"No Errors\"), User3.ControlOut, Wire4.Done, Timer1.ValidateGroup(0), Wire1.Done");
  EXPECT_EQ(fm::win::live_timer_count(), 0);
}

// ---- Loops ----------------------------------------------------------------------------------------------------

// A window whose posted messages show in the trace as "probe" when some loop dispatches them.
class QueueProbe {
 public:
  explicit QueueProbe(std::vector<std::string>& lines) {
    s_lines = &lines;
    WNDCLASS wc{};
    wc.lpfnWndProc = &QueueProbe::proc;
    wc.lpszClassName = "WiredFlowProbe";
    RegisterClass(&wc);
    m_hwnd = CreateWindow("WiredFlowProbe", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  }
  ~QueueProbe() {
    DestroyWindow(m_hwnd);
    s_lines = nullptr;
  }
  void post() { PostMessage(m_hwnd, WM_USER + 7, 0, 0); }

 private:
  static LRESULT proc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_USER + 7 && s_lines) s_lines->push_back("probe");
    return DefWindowProc(h, msg, w, l);
  }
  static inline std::vector<std::string>* s_lines = nullptr;
  HWND m_hwnd = nullptr;
};

// ForLoop1 (1 to 3) is a loop head, started last; User1 passes its pass 2 on to `control` ("Break1", "Yield1").
std::string gated_loop(const char* kind, const char* control, const std::string& loop_items) {
  return "Form Form1\n" + block("FmCore.ForLoop.1", "ForLoop1", "    StartIndex = 1\n    EndIndex = 3\n" + loop_items) +
         block("FmCore.User.1", "User1") + block(kind, control) +
         block("FmCore.Constant.1", "Constant1", "    DataType = 0\n    DataValue = \"7\"\n") +
         wire("Wire1", "Form1.ForLoop1.StatusReady:LoopIndex", "Form1.User1.InputX") +
         wire("Wire2", "Form1.User1.StatusReady:", (std::string("Form1.") + control + ".ControlIn").c_str()) + "End\n";
}

struct WiredLoop : WiredFlow {
  LoadedForm* start_gated(const char* kind, const char* control, const std::string& loop_items = {}) {
    LoadedForm* f = declare("Form1", gated_loop(kind, control, loop_items));
    f->on("User1_RunBlock", [f](fm::forms::EventArgs&) {
      const Variant x = fm::forms::get(f->control("User1"), "InputX");
      if (x.to_i4() == 2) fm::forms::put(f->control("User1"), "Value", x);
    });
    // Two probe messages wait behind the diagram's start.
    on_loaded = [this] {
      probe.post();
      probe.post();
    };
    return start_declared(f);
  }
  QueueProbe probe{lines};
};

// Pass 1: the path to User1 is still invalid from the start, so no InvalidateGroup; User1 puts no Value, so its
// ValidateGroup(1) declares the path to `control` valid again.
std::string pass1(const char* control) {
  return std::string("ForLoop1.StatusReady, Wire1.Action(1), User1.RunBlock, User1.ValidateGroup(1), ") + control +
         ".ValidateGroup(0), User1.ErrorOut(0,\"No Errors\"), User1.ControlOut, Wire1.Done";
}

// Pass 2 reaches `control` through User1's StatusReady.
std::string pass2(const char* control) {
  const std::string c = control;
  return "ForLoop1.StatusReady, User1.InvalidateGroup(0), " + c +
         ".InvalidateGroup(0), Wire1.Action(2), User1.RunBlock, User1.StatusReady, Wire2.Action(Empty), " + c +
         ".RunBlock, " + c + ".ControlOut, Wire2.Done, User1.ErrorOut(0,\"No Errors\"), User1.ControlOut, Wire1.Done";
}

// The Constant sends its value first; the loop runs last. Break, run from pass 2's StatusReady, ends the loop
// before pass 3; the probes wait for the host's loop (YieldInterval 0 never pumps by itself).
TEST_F(WiredLoop, TheLoopHeadStartsLastAndAWiredBreakEndsIt) {
  LoadedForm* f = start_gated("FmCore.Break.1", "Break1", "    YieldInterval = 0\n");
  EXPECT_EQ(trace(), "Constant1.RunBlock, Constant1.StatusReady, Constant1.ControlOut, ForLoop1.RunBlock, " +
                         pass1("Break1") + ", " + pass2("Break1") +
                         ", ForLoop1.ErrorOut(0,\"No Errors\"), ForLoop1.ControlOut, probe, probe");
  EXPECT_EQ(fm::forms::get(f->control("ForLoop1"), "LoopIndex").to_i4(), 3);
}

// A wired Yield makes a loop with YieldInterval 0 pump once, at the pass that asked.
TEST_F(WiredLoop, AWiredYieldPumpsOnce) {
  start_gated("FmCore.Yield.1", "Yield1", "    YieldInterval = 0\n");
  EXPECT_EQ(trace(), "Constant1.RunBlock, Constant1.StatusReady, Constant1.ControlOut, ForLoop1.RunBlock, " +
                         pass1("Yield1") + ", " + pass2("Yield1") +
                         ", probe, probe, ForLoop1.StatusReady, User1.InvalidateGroup(0), Yield1.InvalidateGroup(0), "
                         "Wire1.Action(3), User1.RunBlock, User1.ValidateGroup(1), Yield1.ValidateGroup(0), "
                         "User1.ErrorOut(0,\"No Errors\"), User1.ControlOut, Wire1.Done, "
                         "ForLoop1.ErrorOut(0,\"No Errors\"), ForLoop1.ControlOut");
}

// A Break wired straight from a loop's StatusReady ends that loop after its first pass; inside nested loops it
// ends only the inner one, and the outer loop goes on.
TEST_F(WiredFlow, ABreakWiredFromAStatusReadyEndsTheInnermostLoop) {
  struct Case {
    const char* what;
    std::string controls;  // wired to Break1 from Loop1
    int run_ms;            // on the virtual clock after the start
    std::string trace;
  };
  const std::string kBreak = "Break1.RunBlock, Break1.ControlOut, Wire1.Done";
  const Case cases[] = {
      {"DoLoop", block("FmCore.DoLoop.1", "Loop1"), 0,
       "Loop1.RunBlock, Loop1.StatusReady, Wire1.Action(Empty), " + kBreak +
           ", Loop1.ErrorOut(0,\"No Errors\"), Loop1.ControlOut"},
      {"Timer", block("FmCore.Timer.1", "Loop1", "    Interval = 100!\n"), 250,
       "Loop1.RunBlock, Loop1.ValidateGroup(0), Break1.ValidateGroup(0), Loop1.StatusReady, Break1.InvalidateGroup(0), "
       "Wire1.Action(Empty), " + kBreak + ", Loop1.ErrorOut(0,\"No Errors\"), Loop1.ControlOut"},
      {"a ForLoop inside a ForLoop",
       block("FmCore.ForLoop.1", "Outer1", "    StartIndex = 1\n    EndIndex = 2\n") +
           block("FmCore.ForLoop.1", "Loop1", "    StartIndex = 1\n    EndIndex = 3\n") +
           wire("Wire2", "Form1.Outer1.StatusReady:", "Form1.Loop1.ControlIn"),
       0,
       "Outer1.RunBlock, Outer1.StatusReady, Wire2.Action(Empty), Loop1.RunBlock, Loop1.StatusReady, "
       "Wire1.Action(Empty), " + kBreak + ", Loop1.ErrorOut(0,\"No Errors\"), Loop1.ControlOut, Wire2.Done, "
       "Outer1.StatusReady, Loop1.InvalidateGroup(0), Break1.InvalidateGroup(0), Wire2.Action(Empty), "
       "Loop1.RunBlock, Loop1.StatusReady, Wire1.Action(Empty), " + kBreak +
           ", Loop1.ErrorOut(0,\"No Errors\"), Loop1.ControlOut, Wire2.Done, "
           "Outer1.ErrorOut(0,\"No Errors\"), Outer1.ControlOut"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start("Form Form1\n" + c.controls + block("FmCore.Break.1", "Break1") +
          wire("Wire1", "Form1.Loop1.StatusReady:", "Form1.Break1.ControlIn") + "End\n");
    fm::run_loop_for_ms(c.run_ms);
    EXPECT_EQ(trace(), c.trace);
    EXPECT_EQ(fm::win::live_timer_count(), 0);
    recorders.clear();
    fm::forms::reset_forms_for_test();
  }
}

// A Stop block wired from pass 2 ends the program: pass 1 pumped the probes (YieldInterval 1), pass 2's pump
// sees the quit message, and the loop ends without ErrorOut or ControlOut.
TEST_F(WiredLoop, AWiredStopEndsTheRunningLoopSilently) {
  start_gated("FmCore.Stop.1", "Stop1");
  EXPECT_EQ(trace(), "Constant1.RunBlock, Constant1.StatusReady, Constant1.ControlOut, ForLoop1.RunBlock, " +
                         pass1("Stop1") +
                         ", probe, probe, ForLoop1.StatusReady, User1.InvalidateGroup(0), Stop1.InvalidateGroup(0), "
                         "Wire1.Action(2), User1.RunBlock, User1.StatusReady, Wire2.Action(Empty), Stop1.RunBlock, "
                         "Wire2.Done, User1.ErrorOut(0,\"No Errors\"), User1.ControlOut, Wire1.Done");
  EXPECT_TRUE(fm::LoopStackApplicationQuit());
}

// ---- Values ---------------------------------------------------------------------------------------------------

// The start in its order: the plain head's wire (Text1 to Variable2, which runs on each NewValue), the protocol
// head Inhibit1 (its PropagateInitialValue only declares its outputs valid), then the initial values of
// Constant1 and Variable1 in form order, each sent without waiting for an input.
TEST_F(WiredFlow, InitialValuesPropagateFromTheStart) {
  LoadedForm* f = declare(
      "Form1", "Form Form1\n" + block("Forms.TextBox", "Text1", "    Text = \"3\"\n") +
                   block("FmCore.Variable.1", "Variable2") + block("FmCore.Inhibit.1", "Inhibit1") +
                   block("FmCore.Constant.1", "Constant1", "    DataType = 0\n    DataValue = \"42\"\n") +
                   block("FmCore.Variable.1", "Variable1", "    InitialValue = \"12\"\n") +
                   block("FmCore.User.1", "User1") + block("FmCore.User.1", "User2") + block("FmCore.User.1", "User3") +
                   block("FmCore.User.1", "User4") +
                   wire("Wire1", "Form1.Text1.Change:Text", "Form1.Variable2.NewValue") +
                   wire("Wire2", "Form1.Variable2.StatusReady:Value", "Form1.User2.InputX") +
                   wire("Wire3", "Form1.Inhibit1.ControlOut:", "Form1.User4.ControlIn") +
                   wire("Wire4", "Form1.Constant1.StatusReady:Value", "Form1.User1.InputX") +
                   wire("Wire5", "Form1.Variable1.StatusReady:Value", "Form1.User3.InputX") + "End\n");
  // What reached each User block, with its type.
  for (const char* user : {"User1", "User2", "User3"}) {
    f->on(std::string(user) + "_RunBlock", [this, f, user](fm::forms::EventArgs&) {
      const Variant x = fm::forms::get(f->control(user), "InputX");
      lines.push_back(std::string(user) + " got " + fm::describe(x));
    });
  }
  f->on("Form_Load", [this, f](fm::forms::EventArgs&) {
    record(f);
    fm::forms::call(f->control("Wire1"), "Initialize");
  });
  ASSERT_EQ(f->Load(), S_OK) << f->load_error();
  lines.clear();
  pump();
  EXPECT_EQ(trace(),
            "Wire1.Action(\"3\"), Variable2.RunBlock, Variable2.StatusReady, User2.InvalidateGroup(0), "
            "Wire2.Action(\"3\"), User2 got BSTR \"3\", User2.RunBlock, User2.ValidateGroup(1), "
            "User2.ErrorOut(0,\"No Errors\"), User2.ControlOut, Wire2.Done, Variable2.ErrorOut(0,\"No Errors\"), "
            "Variable2.ControlOut, Wire1.Done, "
            "Inhibit1.ValidateGroup(0), User4.ValidateGroup(0), "
            "Constant1.RunBlock, Constant1.StatusReady, Wire4.Action(42), User1 got I4 42, User1.RunBlock, "
            "User1.ValidateGroup(1), User1.ErrorOut(0,\"No Errors\"), User1.ControlOut, Wire4.Done, "
            "Constant1.ControlOut, "
            "Variable1.RunBlock, Variable1.StatusReady, Wire5.Action(12), User3 got R8 12, User3.RunBlock, "
            "User3.ValidateGroup(1), User3.ErrorOut(0,\"No Errors\"), User3.ControlOut, Wire5.Done, "
            "Variable1.ControlOut");
}

// ControlIn wired from a button: the button's wires are plain heads and fire once at the start, so Variable1
// sends the text it holds and Constant1 its value; Constant1 is no head of its own (its input is wired), so its
// initial value is not propagated besides. Later a new text only waits in Variable1 until the next click.
TEST_F(WiredFlow, ValueBlocksWithAWiredControlInWaitForIt) {
  LoadedForm* f =
      start("Form Form1\n" + block("Forms.TextBox", "Text1", "    Text = \"3\"\n") +
            block("Forms.CommandButton", "Command1") + block("FmCore.Variable.1", "Variable1") +
            block("FmCore.Constant.1", "Constant1", "    DataType = 0\n    DataValue = \"42\"\n") +
            block("FmCore.User.1", "User1") + block("FmCore.User.1", "User2") +
            wire("Wire1", "Form1.Text1.Change:Text", "Form1.Variable1.NewValue") +
            wire("Wire2", "Form1.Command1.Click:", "Form1.Variable1.ControlIn") +
            wire("Wire3", "Form1.Command1.Click:", "Form1.Constant1.ControlIn") +
            wire("Wire4", "Form1.Variable1.StatusReady:Value", "Form1.User1.InputX") +
            wire("Wire5", "Form1.Constant1.StatusReady:Value", "Form1.User2.InputX") + "End\n");
  const std::string clicked =
      "Wire2.Action(Empty), Variable1.RunBlock, Variable1.StatusReady, User1.InvalidateGroup(0), Wire4.Action(\"3\"), "
      "User1.RunBlock, User1.ValidateGroup(1), User1.ErrorOut(0,\"No Errors\"), User1.ControlOut, Wire4.Done, "
      "Variable1.ErrorOut(0,\"No Errors\"), Variable1.ControlOut, Wire2.Done, "
      "Wire3.Action(Empty), Constant1.RunBlock, Constant1.StatusReady, Wire5.Action(42), User2.RunBlock, "
      "User2.ValidateGroup(1), User2.ErrorOut(0,\"No Errors\"), User2.ControlOut, Wire5.Done, Constant1.ControlOut, "
      "Wire3.Done";
  EXPECT_EQ(trace(), "Wire1.Action(\"3\"), Wire1.Done, " + clicked);
  auto* text = static_cast<fm::forms::TextBox*>(
      static_cast<fm::ctl::ControlBase*>(fm::forms::get(f->control("Text1"), "Object").pdispVal));
  text->type_text("5");
  EXPECT_EQ(trace(), "Text1.Change, Wire1.Action(\"5\"), Wire1.Done");
  // The click invalidates before it delivers: Variable1 says nothing for its inputs, Constant1 passes the
  // invalid ControlIn on.
  fm::forms::put(f->control("Command1"), "Value", true);
  EXPECT_EQ(trace(),
            "Command1.Click, Wire2.Action(Empty), Variable1.RunBlock, Variable1.StatusReady, User1.InvalidateGroup(0), "
            "Wire4.Action(\"5\"), User1.RunBlock, User1.ValidateGroup(1), User1.ErrorOut(0,\"No Errors\"), "
            "User1.ControlOut, Wire4.Done, Variable1.ErrorOut(0,\"No Errors\"), Variable1.ControlOut, Wire2.Done, "
            "Constant1.InvalidateGroup(0), User2.InvalidateGroup(0), Wire3.Action(Empty), Constant1.RunBlock, "
            "Constant1.StatusReady, Wire5.Action(42), User2.RunBlock, User2.ValidateGroup(1), "
            "User2.ErrorOut(0,\"No Errors\"), User2.ControlOut, Wire5.Done, Constant1.ControlOut, Wire3.Done");
}

// Inhibit as a gate between a button and User1: a cancelled run declares the path valid without sending.
TEST_F(WiredFlow, InhibitGatesAPath) {
  LoadedForm* f = declare("Form1", "Form Form1\n" + block("Forms.CommandButton", "Command1") +
                                       block("Forms.CheckBox", "Open1") + block("FmCore.Inhibit.1", "Inhibit1") +
                                       block("FmCore.User.1", "User1") +
                                       wire("Wire1", "Form1.Command1.Click:", "Form1.Inhibit1.ControlIn") +
                                       wire("Wire2", "Form1.Inhibit1.ControlOut:", "Form1.User1.ControlIn") + "End\n");
  f->on("Inhibit1_RunBlock", [f](fm::forms::EventArgs&) {
    if (fm::forms::get(f->control("Open1"), "Value").to_i4() == 0)
      fm::forms::put(f->control("Inhibit1"), "CancelBlock", 1);
  });
  start_declared(f);
  const std::string closed =
      "Wire1.Action(Empty), Inhibit1.RunBlock, Inhibit1.ValidateGroup(0), User1.ValidateGroup(0), Wire1.Done";
  EXPECT_EQ(trace(), closed);  // the button's wire is a plain head
  fm::forms::put(f->control("Command1"), "Value", true);
  EXPECT_EQ(trace(), "Command1.Click, Inhibit1.InvalidateGroup(0), User1.InvalidateGroup(0), " + closed);
  fm::forms::put(f->control("Open1"), "Value", 1);
  fm::forms::put(f->control("Command1"), "Value", true);
  EXPECT_EQ(trace(),
            "Open1.Click, Command1.Click, Inhibit1.InvalidateGroup(0), User1.InvalidateGroup(0), Wire1.Action(Empty), "
            "Inhibit1.RunBlock, Inhibit1.StatusReady, Inhibit1.ControlOut, Wire2.Action(Empty), User1.RunBlock, "
            "User1.ValidateGroup(1), User1.ErrorOut(0,\"No Errors\"), User1.ControlOut, Wire2.Done, Wire1.Done");
}

// ---- Count ----------------------------------------------------------------------------------------------------

// A Count wired to a Timer's ticks counts them and sends each count on.
TEST_F(WiredFlow, ACountCountsWiredTicks) {
  start("Form Form1\n" + block("FmCore.Timer.1", "Timer1", "    Interval = 100!\n") +
        block("FmCore.Count.1", "Count1", "    InitialValue = 5\n    IncrementValue = 2\n") +
        block("FmCore.User.1", "User1") + wire("Wire1", "Form1.Timer1.StatusReady:", "Form1.Count1.ControlIn") +
        wire("Wire2", "Form1.Count1.StatusReady:Value", "Form1.User1.InputX") + "End\n");
  EXPECT_EQ(trace(), "Timer1.RunBlock, Timer1.ValidateGroup(0), Count1.ValidateGroup(0), User1.ValidateGroup(0)");
  fm::run_loop_for_ms(250);
  auto tick = [](const char* count) {
    return std::string("Timer1.StatusReady, Count1.InvalidateGroup(0), User1.InvalidateGroup(0), Wire1.Action(Empty), "
                       "Count1.RunBlock, Count1.StatusReady, Wire2.Action(") +
           count +
           "), User1.RunBlock, User1.ValidateGroup(1), User1.ErrorOut(0,\"No Errors\"), User1.ControlOut, Wire2.Done, "
           "Count1.ErrorOut(0,\"No Errors\"), Count1.ControlOut, Wire1.Done, Timer1.ErrorOut(0,\"No Errors\")";
  };
  EXPECT_EQ(trace(), tick("5") + ", " + tick("7"));
}

}  // namespace
