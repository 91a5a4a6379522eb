// The debugger in a development-host program: when it exists, its creation, the stops and stepping, the
// breakpoints from the display, the commands and its destruction. Traces compare marks, pauses and commands.
#include <gtest/gtest.h>

#include <optional>

#include "core/client/LoopStackClient.h"
#include "core/wire/WireCtrl.h"
#include "core/wire/debugger/DebuggerHooks.h"
#include "core/wire/debugger/PinValues.h"
#include "core/wire/debugger/tests/DebuggerTestSupport.h"
#include "outside/OutsideClasses.h"
#include "outside/SharedState.h"
#include "platform/com/ClassRegistry.h"
#include "platform/forms/Forms.h"
#include "platform/forms/LateBound.h"
#include "platform/forms/Runtime.h"
#include "platform/services/Files.h"
#include "platform/services/MachineRoot.h"
#include "platform/win/Clock.h"
#include "platform/win/Input.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Messages.h"
#include "platform/win/Window.h"

namespace {

using namespace dbgtest;

// The flow of the program once started: Wire1 carries "5" to User1, whose value Wire2 carries to User2.
constexpr const char* kRunMarks =
    "mark Form1.Wire1 274, mark Form1.Wire1 1, mark Form1.User1 274, mark Form1.User1 1, "
    "mark Form2.Wire2 274, mark Form2.Wire2 1, mark Form2.User2 274, mark Form2.User2 1";

TEST_F(DebuggerProgram, InitializationStopsWithTheFormsDisabledUntilRun) {
  declare_forms();
  f2->on("Form_Load", [this](fm::forms::EventArgs&) { fm::forms::put(static_cast<IDispatch*>(f2), "Enabled", false); });
  script.push_back([this] {
    note(std::string("forms ") + (form_enabled(f1) ? "on" : "off") + "/" + (form_enabled(f2) ? "on" : "off") + ", " +
         debugger()->state_text() + ": " + debugger()->message_text());
    run();
  });
  load();
  EXPECT_EQ(joined(), "pause Diagram Initialization, forms off/off, Paused: Diagram Initialization, run");
  ASSERT_NE(debugger(), nullptr);
  EXPECT_TRUE(form_enabled(f1));
  EXPECT_FALSE(form_enabled(f2));  // each form gets its own Enabled back
  EXPECT_EQ(debugger()->state_text(), "Running");
  EXPECT_EQ(debugger()->message_text(), "");
  EXPECT_TRUE(IsWindowVisible(debugger_window()));
  trace.clear();
  pump();
  EXPECT_EQ(joined(), kRunMarks);
}

TEST_F(DebuggerProgram, NoDebuggerUnlessSwitchedOnInTheDevelopmentHost) {
  struct Case {
    const char* what;
    bool enable_value, enable;
    fm::forms::HostMode host;
  };
  const Case cases[] = {
      {"DebuggerEnable 0", true, false, fm::forms::HostMode::DevelopmentHost},
      {"DebuggerEnable missing", false, false, fm::forms::HostMode::DevelopmentHost},
      {"the built program", true, true, fm::forms::HostMode::BuiltProgram},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fm::forms::reset_forms_for_test();
    trace.clear();
    if (c.enable_value) set_setting("DebuggerEnable", c.enable ? 1 : 0);
    else remove_setting("DebuggerEnable");
    fm::forms::start_host(c.host);
    fm::beep_reset();
    declare_forms();
    load();
    pump();
    EXPECT_EQ(debugger(), nullptr);
    EXPECT_EQ(FindWindow("FlowmeshDebugWndClass", nullptr), nullptr);
    EXPECT_EQ(joined(), "");  // no pause, no mark
    EXPECT_EQ(fm::forms::get(f2->control("User2"), "Value").to_i4(), 5);  // the flow ran through
  }
  // A switched-on development host without a single wire.
  fm::forms::reset_forms_for_test();
  set_setting("DebuggerEnable", 1);
  fm::forms::start_host(fm::forms::HostMode::DevelopmentHost);
  ASSERT_TRUE(fm::wire::AllWires().empty());
  fm::wire::StartDiagramDebugger();
  EXPECT_EQ(debugger(), nullptr);
  // And the check above can see a debugger: the same program with it switched on has one.
  declare_forms();
  script.push_back([this] { run(); });
  load();
  EXPECT_NE(debugger(), nullptr);
  EXPECT_NE(FindWindow("FlowmeshDebugWndClass", nullptr), nullptr);
}

TEST_F(DebuggerProgram, CreationPreparesTheDisplayAndLoadsOnlyAFileWithContents) {
  struct Case {
    const char* what;
    const char* file;     // the name the shared state object gives
    const char* content;  // nullptr: no such file
    bool loaded;
    int breakpoints = 0;
  };
  const Case cases[] = {
      {"no name", "", nullptr, false},
      {"a missing file", "C:\\Project\\Missing.gld", nullptr, false},
      {"an empty file", "C:\\Project\\Empty.gld", "", false},
      {"a diagram", "C:\\Project\\Flow.gld", "GridLoom diagram 1\nsymbol Form1.Wire1\n", true},
      {"a version 2 diagram", "C:\\Project\\Flow2.gld",
       "GridLoom diagram 2\nsymbol Form1.User1\tForm1\tFmCore.User.1\tUser Control\n"
       "link 1\tForm1.Text1.Text\t0\tForm1.User1.InputX\tForm1.Wire1\ncomment Comment 1\nbreakpoint Form1.Wire1\n",
       true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fm::forms::reset_forms_for_test();
    trace.clear();
    fm::outside::set_shared_diagram_file(c.file);
    if (c.content) {
      ASSERT_EQ(fm::replace_file_atomically(fm::map_path(c.file), c.content), 0u);
    }
    trace_loads = true;
    declare_forms();
    script.push_back([this] { run(); });
    load();
    std::string expected = "loom 6(\"\"), loom 54(1), loom PinValueVisible=-1, ";
    if (c.loaded) expected += "loom 7(\"" + std::string(c.file) + "\")=0, ";
    expected += "loom BreakPtCount=" + std::to_string(c.breakpoints) + ", ";
    for (int i = 0; i < c.breakpoints; ++i) expected += "loom GetBreakPt(" + std::to_string(i) + "), ";
    expected += "pause Diagram Initialization, run";
    EXPECT_EQ(joined(), expected);
    ASSERT_NE(loom(), nullptr);
    EXPECT_EQ(loom()->event_point().sink_count(), 1u);
    pump();
  }
}

TEST_F(DebuggerProgram, SingleStepStopsAtEveryFiringAndRunUntilABreakpoint) {
  set_setting("DebuggerSingleStep", 1);
  declare_forms();
  for (int i = 0; i < 5; ++i)
    script.push_back([this] {
      note(debugger()->state_text());
      step();
    });
  load();
  pump();
  EXPECT_EQ(joined(),
            "pause Diagram Initialization, Paused, step, "
            "mark Form1.Wire1 4370, pause Wire triggered, Paused, step, mark Form1.Wire1 1, "
            "mark Form1.User1 4370, pause Block triggered, Paused, step, mark Form1.User1 1, "
            "mark Form2.Wire2 4370, pause Wire triggered, Paused, step, mark Form2.Wire2 1, "
            "mark Form2.User2 4370, pause Block triggered, Paused, step, mark Form2.User2 1");
  EXPECT_EQ(debugger()->state_text(), "Running");

  // Run: only the breakpoints stop the flow (the display's own on a wire, one on a block).
  trace.clear();
  loom()->set_breakpoint("Form2.Wire2");
  loom()->set_breakpoint("Form2.User2");
  script.push_back([this] { run(); });
  script.push_back([this] { run(); });
  script.push_back([this] { run(); });
  fm::forms::call(f1->control("Wire1"), "Run");
  EXPECT_EQ(joined(),
            "mark Form1.Wire1 4370, pause Wire triggered, run, mark Form1.Wire1 1, "
            "mark Form1.User1 274, mark Form1.User1 1, "
            "mark Form2.Wire2 274, pause Wire triggered, run, mark Form2.Wire2 1, "
            "mark Form2.User2 274, pause Block triggered, run, mark Form2.User2 1");
}

TEST_F(DebuggerProgram, DetailsShowPathChangesAndLogLinesToAPowerUser) {
  // The text box has no events a wire knows, and Wire3 names a sink member User2 lacks: binding logs both.
  const char* kBinding =
      "pause Trigger event  not found!, run, pause Validation event InvalidateGroup not found!, run, "
      "pause Validation event ValidateGroup not found!, run, pause Sink property Form2.User2.Nope not found!, run, "
      "pause Diagram Initialization, run, ";
  // The probe of User1's input relays along the wires leaving User1; Initialize then marks the plain head's
  // path invalid, which User1 relays on.
  const char* kProbe =
      "mark Form2.Wire2 16, mark Form2.Wire2 0, mark Form2.Wire3 16, mark Form2.Wire3 0, "
      "mark Form2.Wire2 17, mark Form2.Wire2 1, mark Form2.Wire3 17, mark Form2.Wire3 1, "
      "mark Form1.Wire1 16, mark Form1.Wire1 0, mark Form2.Wire2 16, mark Form2.Wire2 0, "
      "mark Form2.Wire3 16, mark Form2.Wire3 0, ";
  const std::string kFlow = std::string(kRunMarks) + ", mark Form2.Wire3 274, mark Form2.Wire3 1";
  struct Case {
    const char* what;
    DWORD power_user, details;
    std::string expected;
    std::size_t beeps;
  };
  const Case cases[] = {
      {"power user with details", 583, 1, kBinding + std::string(kProbe) + kFlow, 4},
      {"no details", 583, 0, "pause Diagram Initialization, run, " + kFlow, 0},
      {"details without the power-user code", 582, 1, "pause Diagram Initialization, run, " + kFlow, 0},
  };
  const std::string extra = "  Begin WIRE.WireCtrl.1 Wire3\n    Source = \"Form1.User1.StatusReady:Value\"\n"
                            "    Sink = \"Form2.User2.Nope\"\n  End\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fm::forms::reset_forms_for_test();
    fm::beep_reset();
    trace.clear();
    set_setting("DebuggerPowerUser", c.power_user);
    set_setting("DebuggerDetails", c.details);
    declare_forms({}, extra);
    for (int i = 0; i < 5; ++i) script.push_back([this] { run(); });
    load();
    pump();
    script.clear();
    EXPECT_EQ(joined(), c.expected);
    EXPECT_EQ(fm::beep_log(), std::vector<std::string>(c.beeps, "MessageBeep(0xFFFFFFFF)"));
    if (!c.beeps) continue;

    // Single-stepping, a path change stops too, with its single-step state.
    trace.clear();
    debugger()->single_step = true;
    for (int i = 0; i < 3; ++i) script.push_back([this] { step(); });
    script.push_back([this] { run(); });
    fm::forms::call(f1->control("Wire1"), "Run");
    EXPECT_EQ(joined(), "mark Form1.Wire1 4112, pause Wire invalidated, step, mark Form1.Wire1 0, "
                        "mark Form2.Wire2 4112, pause Wire invalidated, step, mark Form2.Wire2 0, "
                        "mark Form2.Wire3 4112, pause Wire invalidated, step, mark Form2.Wire3 0, "
                        "mark Form1.Wire1 4370, pause Wire triggered, run, mark Form1.Wire1 1, "
                        "mark Form1.User1 274, mark Form1.User1 1, mark Form2.Wire2 274, mark Form2.Wire2 1, "
                        "mark Form2.User2 274, mark Form2.User2 1, mark Form2.Wire3 274, mark Form2.Wire3 1");
  }
}

TEST_F(DebuggerProgram, AnimationDelayHoldsEachFiringWithTheFormsDisabled) {
  set_setting("DebuggerAnimateDelay", 500);
  for (bool yield : {false, true}) {
    SCOPED_TRACE(yield ? "yielding" : "busy");
    fm::forms::reset_forms_for_test();
    trace.clear();
    set_setting("DebuggerYieldDuringAnimateDelay", yield);
    declare_forms();
    script.push_back([this] { run(); });
    load();
    trace.clear();
    const DWORD start = GetTickCount();
    fm::outside::GridLoom::set_call_observer([this, start](const std::string& call) {
      // "53(\"Form1.Wire1\",274)=False"
      if (call.rfind("53(\"Form1.Wire1\",", 0) == 0)
        note(call.substr(17, call.find(")") - 17) + " at " + std::to_string(GetTickCount() - start));
    });
    // Posted before the start: it runs inside the first delay only when the delay pumps.
    post([this] { note(std::string("posted message, forms ") + (form_enabled(f1) ? "on" : "off")); });
    pump();
    EXPECT_EQ(joined(), yield ? "274 at 0, posted message, forms off, 1 at 500"
                              : "274 at 0, 1 at 500, posted message, forms on");
    // Four notifications, each held half a second.
    EXPECT_EQ(GetTickCount() - start, 2000u);
    EXPECT_TRUE(form_enabled(f1));
  }
}

TEST_F(DebuggerProgram, ANestedStopReenablesTheFormsOnlyWhenTheOuterOneEnds) {
  // Wire3 carries the same value to User2's Value; nothing triggers it but a Run.
  declare_forms({}, "  Begin WIRE.WireCtrl.1 Wire3\n    Trigger = \"Form2.User2.ErrorOccurred\"\n"
                    "    Source = \"Form1.User1.Value\"\n    Sink = \"Form2.User2.Value\"\n  End\n");
  script.push_back([this] { run(); });
  load();
  pump();
  trace.clear();
  loom()->set_breakpoint("Form2.Wire2");
  loom()->set_breakpoint("Form2.Wire3");
  on_mark = [this](const std::string& mark) {
    if (mark == "mark Form2.Wire3 1") note(std::string("forms ") + (form_enabled(f1) ? "on" : "off"));
  };
  // At Wire2's stop a timer fires Wire3 from inside the stop's pump.
  script.push_back([this] {
    note("timer set");
    after_ms(100, [this] { fm::forms::call(f2->control("Wire3"), "Run"); });
  });
  script.push_back([this] {
    note(std::string("inner stop, forms ") + (form_enabled(f1) ? "on" : "off"));
    run();
  });
  fm::forms::call(f1->control("Wire1"), "Run");
  EXPECT_EQ(joined(), "mark Form1.Wire1 274, mark Form1.Wire1 1, mark Form1.User1 274, mark Form1.User1 1, "
                      "mark Form2.Wire2 274, pause Wire triggered, timer set, "
                      "mark Form2.Wire3 274, pause Wire triggered, inner stop, forms off, run, mark Form2.Wire3 1, "
                      "forms off, mark Form2.Wire2 1, mark Form2.User2 274, mark Form2.User2 1");
  EXPECT_TRUE(form_enabled(f1));
  EXPECT_TRUE(form_enabled(f2));
}

TEST_F(DebuggerProgram, BreakpointsFromTheDisplayReachWiresByAnyOfTheirNamesAndBlocks) {
  declare_forms({}, "  Begin WIRE.WireCtrl.1 Wire3\n    Source = \"Form1.User1.StatusReady:Value\"\n"
                    "    Sink = \"Form2.User2.Value\"\n  End\n");
  script.push_back([this] { run(); });
  load();
  auto breakpoints = [this] {
    std::string text;
    for (fm::wire::CWireCtrl* w : fm::wire::AllWires())
      text += w->GetWireName() + (w->fields().breakpoint ? " on, " : " off, ");
    for (const auto& b : debugger()->block_sinks()) text += b.name + (b.breakpoint ? " on, " : " off, ");
    return text.substr(0, text.size() - 2);
  };
  EXPECT_EQ(breakpoints(), "Form1.Wire1 off, Form2.Wire2 off, Form2.Wire3 off, Form1.User1 off, Form2.User2 off");
  // A wire's Source text, written in another case, reaches both wires from that source.
  loom()->set_breakpoint("form1.user1.statusready:VALUE");
  EXPECT_EQ(breakpoints(), "Form1.Wire1 off, Form2.Wire2 on, Form2.Wire3 on, Form1.User1 off, Form2.User2 off");
  loom()->set_breakpoint("Form2.User2.InputX");  // a Sink text
  loom()->set_breakpoint("Form1.User1");         // a block
  EXPECT_EQ(breakpoints(), "Form1.Wire1 off, Form2.Wire2 on, Form2.Wire3 on, Form1.User1 on, Form2.User2 off");
  // A removal clears the blocks of that name and reads the wires' breakpoints again from the display.
  loom()->remove_breakpoint("form1.user1.statusready:value");
  EXPECT_EQ(breakpoints(), "Form1.Wire1 off, Form2.Wire2 on, Form2.Wire3 off, Form1.User1 on, Form2.User2 off");
  loom()->remove_breakpoint("Form1.User1");
  loom()->remove_breakpoint("Form2.User2.InputX");
  EXPECT_EQ(breakpoints(), "Form1.Wire1 off, Form2.Wire2 off, Form2.Wire3 off, Form1.User1 off, Form2.User2 off");

  // Events whose name is not a BSTR, or that have too few arguments, change nothing.
  Variant symbol("Form1.Wire1"), kind(std::int32_t{0}), number(std::int32_t{7});
  struct Bad {
    DISPID event;
    std::vector<VARIANT> args;  // as DISPPARAMS holds them, the last first
  };
  const Bad bad[] = {{12, {symbol}}, {12, {kind, number}}, {13, {}}, {13, {number}}, {14, {number}}};
  loom()->hover("Form1.Wire1", "label");
  for (const Bad& b : bad) {
    std::vector<VARIANT> args = b.args;
    DISPPARAMS params{args.data(), nullptr, static_cast<UINT>(args.size()), 0};
    debugger()->OnDiagramEvent(b.event, &params);
  }
  EXPECT_EQ(breakpoints(), "Form1.Wire1 off, Form2.Wire2 off, Form2.Wire3 off, Form1.User1 off, Form2.User2 off");
  EXPECT_EQ(debugger()->pin_name, "Form1.Wire1");
  // The same shapes with a name in the right place do act: the checks above can see a change.
  std::vector<VARIANT> good{kind, symbol};
  DISPPARAMS params{good.data(), nullptr, 2, 0};
  debugger()->OnDiagramEvent(12, &params);
  EXPECT_EQ(breakpoints(), "Form1.Wire1 on, Form2.Wire2 off, Form2.Wire3 off, Form1.User1 off, Form2.User2 off");
}

TEST_F(DebuggerProgram, StopEndsTheRunThroughTheDevelopmentEnvironment) {
  declare_forms();
  script.push_back([this] { command(fm::wire::kCmdStop); });
  load();
  EXPECT_EQ(joined(), "pause Diagram Initialization, stop");
  // The loop stack took the environment's end-of-run request as the quit; the program ends with its forms off.
  EXPECT_TRUE(fm::LoopStackApplicationQuit());
  EXPECT_FALSE(form_enabled(f1));
  EXPECT_FALSE(form_enabled(f2));
  EXPECT_EQ(debugger()->state_text(), "Paused");
  EXPECT_TRUE(fm::beep_log().empty());
  EXPECT_FALSE(fm::wire::DiagramInitializationPending());  // Initialize ended at the stop
}

TEST_F(DebuggerProgram, StopOutsideTheDevelopmentEnvironmentOnlyBeeps) {
  DestroyWindow(FindWindow("wndclass_desked_gsk", nullptr));
  declare_forms();
  script.push_back([this] { command(fm::wire::kCmdStop); });
  load();
  EXPECT_EQ(joined(), "pause Diagram Initialization, stop");
  EXPECT_EQ(fm::beep_log(), std::vector<std::string>{"MessageBeep(0xFFFFFFFF)"});
  EXPECT_FALSE(fm::LoopStackApplicationQuit());
  EXPECT_TRUE(form_enabled(f1));
  EXPECT_EQ(debugger()->state_text(), "Running");
  EXPECT_FALSE(debugger()->single_step);
}

TEST_F(DebuggerProgram, TheCloseBoxRunsAndHidesUntilTheNextStop) {
  set_setting("DebuggerSingleStep", 1);
  declare_forms();
  script.push_back([this] {
    note("close box");
    SendMessage(debugger_window(), WM_CLOSE, 0, 0);
  });
  load();
  EXPECT_EQ(joined(), "pause Diagram Initialization, close box");
  EXPECT_FALSE(debugger()->single_step);  // as Run
  EXPECT_FALSE(IsWindowVisible(debugger_window()));
  EXPECT_TRUE(IsWindow(debugger_window()));
  pump();
  trace.clear();
  loom()->set_breakpoint("Form1.Wire1");
  script.push_back([this] {
    note(IsWindowVisible(debugger_window()) ? "shown" : "hidden");
    run();
  });
  fm::forms::call(f1->control("Wire1"), "Run");
  EXPECT_EQ(joined(), "mark Form1.Wire1 274, pause Wire triggered, shown, run, mark Form1.Wire1 1, " +
                          std::string(kRunMarks).substr(std::string("mark Form1.Wire1 274, mark Form1.Wire1 1, ").size()));
  EXPECT_FALSE(IsWindowVisible(debugger_window()));  // hidden again, as it was before the stop
}

TEST_F(DebuggerProgram, PinValuesComeFromWiresAndControlProperties) {
  declare_forms();
  script.push_back([this] { run(); });
  load();
  pump();
  struct Case {
    const char* pin;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {"Form1.Wire1", "\"5\" As String"},            // a wire's Value
      {"form2.wire2", "5 As Long"},                  // names without case
      {"Form1.User1.StatusReady:Value", "5 As Long"},  // a control's property, the event part left aside
      {"Form2.User2.InputX", "5 As Long"},
      {"Form1.Text1.Text", "\"5\" As String"},
      {"User1.Value", std::nullopt},                 // no form part
      {"Form1.Nobody.Value", std::nullopt},
      {"Form3.User1.Value", std::nullopt},
      {"Form1.User1.Nothing", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pin);
    EXPECT_EQ(fm::wire::GetPinValueText(c.pin, true), c.text);
  }
  EXPECT_EQ(fm::wire::GetPinValueText("Form1.User1.Value", false), "VT_I4(5)");

  // The display's tooltip: the label read from it, the value put back after it.
  loom()->hover("Form1.User1.StatusReady:Value", "Value");
  EXPECT_EQ(debugger()->pin_name, "Form1.User1.StatusReady:Value");
  EXPECT_EQ(debugger()->pin_label, "Value");
  EXPECT_EQ(loom()->tooltip(), "Value = 5 As Long");
  EXPECT_EQ(debugger()->PinWindowText(), "Value = 5 As Long");
  // A symbol without a value keeps its label, in the tooltip and in the pin window.
  loom()->hover("Form1.Nobody.Value", "Nobody");
  EXPECT_EQ(loom()->tooltip(), "Nobody");
  EXPECT_EQ(debugger()->PinWindowText(), "Nobody");
}

TEST_F(DebuggerProgram, CommandsToggleAndStoreTheirSettings) {
  declare_forms();
  script.push_back([this] { run(); });
  load();
  fm::outside::GridLoom* g = loom();
  ASSERT_NE(g, nullptr);
  g->clear_calls();
  command(fm::wire::kCmdPinValues);
  EXPECT_FALSE(debugger()->show_pin_values);
  EXPECT_EQ(read_setting("DebuggerShowPinValues"), 0u);
  command(fm::wire::kCmdPinValues);
  EXPECT_EQ(read_setting("DebuggerShowPinValues"), 1u);
  EXPECT_EQ(g->calls(), (std::vector<std::string>{"PinValueVisible=0", "PinValueVisible=-1"}));
  command(fm::wire::kCmdPinWindow);
  EXPECT_TRUE(debugger()->show_pin_window);
  EXPECT_EQ(read_setting("DebuggerShowPinWindow"), 1u);
  // Outside the power-user mode Details and Data Types have no button and do nothing; 4 and 5 never do.
  for (int id : {4, 5, int{fm::wire::kCmdDetails}, int{fm::wire::kCmdDataTypes}}) command(id);
  EXPECT_FALSE(debugger()->details);
  EXPECT_TRUE(debugger()->vb_types);
  EXPECT_EQ(read_setting("DebuggerDetails"), 0xDEADBEEFu);
  EXPECT_EQ(read_setting("DebuggerVBTypes"), 0xDEADBEEFu);
  debugger()->power_user = true;
  command(fm::wire::kCmdDetails);
  command(fm::wire::kCmdDataTypes);
  EXPECT_EQ(read_setting("DebuggerDetails"), 1u);
  EXPECT_EQ(read_setting("DebuggerVBTypes"), 0u);

  // F1: the suite's help at context 42, owned by the debugger window.
  static std::vector<std::string> asked;
  asked.clear();
  fm::wire::set_debugger_help_provider([](HWND owner, const std::string& path, UINT command, DWORD_PTR data) {
    asked.push_back((owner && IsWindow(owner) ? std::string("debugger window ") : std::string("? ")) + path + " " +
                    std::to_string(command) + " " + std::to_string(data));
  });
  SendMessage(debugger_window(), WM_KEYDOWN, VK_F1, 0);
  EXPECT_EQ(asked, std::vector<std::string>{"debugger window c:\\FM\\Flowmesh\\Flowmesh.chm 15 42"});
  // F5 and F8 end a stop as Run and Step do.
  loom()->set_breakpoint("Form1.Wire1");
  script.push_back([this] {
    note("F8");
    SendMessage(debugger_window(), WM_KEYDOWN, VK_F8, 0);
  });
  script.push_back([this] {
    note("F5");
    SendMessage(debugger_window(), WM_KEYDOWN, VK_F5, 0);
  });
  trace.clear();
  fm::forms::call(f1->control("Wire1"), "Run");
  EXPECT_EQ(joined(), "mark Form1.Wire1 274, pause Wire triggered, F8, mark Form1.Wire1 1, "
                      "mark Form1.User1 4370, pause Block triggered, F5, mark Form1.User1 1, "
                      "mark Form2.Wire2 274, mark Form2.Wire2 1, mark Form2.User2 274, mark Form2.User2 1");
}

TEST_F(DebuggerProgram, TheFirstWireToGoTakesTheDebuggerDownInOrder) {
  fm::outside::set_shared_diagram_file("C:\\Project\\Flow.gld");
  ASSERT_EQ(fm::replace_file_atomically(fm::map_path("C:\\Project\\Flow.gld"),
                                        "GridLoom diagram 1\nsymbol Form1.Wire1\n"),
            0u);
  declare_forms();
  script.push_back([this] { run(); });
  load();
  pump();
  loom()->set_breakpoint("Form1.Wire1");
  std::shared_ptr<fm::wire::DiagramDebugger> held = debugger()->shared_from_this();
  const HWND window = debugger_window();
  fm::outside::GridLoom* g = loom();
  g->on_call = [&](const std::string& call) {
    if (call.rfind("8(", 0) != 0) return;
    note(call);
    note(std::string("debugger ") + (fm::wire::DebuggerExists() ? "still there" : "gone") + ", display sinks " +
         std::to_string(g->event_point().sink_count()) + ", block sinks " +
         std::to_string(held->block_sinks().size()) + ", window " + (IsWindow(window) ? "up" : "gone"));
  };
  trace.clear();
  fm::forms::unload("Form2");  // Wire2 goes first
  EXPECT_EQ(joined(), "placement saved, 8(\"C:\\Project\\Flow.gld\")=0, "
                      "debugger gone, display sinks 0, block sinks 0, window up, window destroyed");
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(fm::outside::GridLoom::from(nullptr), nullptr);
  EXPECT_EQ(fm::read_whole_file(fm::map_path("C:\\Project\\Flow.gld")),
            "GridLoom diagram 2\nsymbol Form1.Wire1\nbreakpoint Form1.Wire1\n");
  // Without a debugger the wires fire without a mark.
  trace.clear();
  fm::forms::call(f1->control("Wire1"), "Run");
  EXPECT_EQ(joined(), "");
}

TEST_F(DebuggerProgram, WithoutTheDisplayControlItStillPausesAndSteps) {
  fm::inject_creation_fault(fm::outside::CLSID_GridLoom, REGDB_E_CLASSNOTREG);
  set_setting("DebuggerSingleStep", 1);
  declare_forms();
  for (int i = 0; i < 5; ++i) script.push_back([this] { step(); });
  load();
  pump();
  EXPECT_EQ(loom(), nullptr);
  EXPECT_EQ(debugger()->display(), nullptr);
  EXPECT_EQ(joined(), "pause Diagram Initialization, step, pause Wire triggered, step, pause Block triggered, step, "
                      "pause Wire triggered, step, pause Block triggered, step");
  fm::inject_creation_fault(fm::outside::CLSID_GridLoom, S_OK);
}

TEST_F(DebuggerProgram, WithoutAWindowEveryStopPasses) {
  make_window = false;
  set_setting("DebuggerSingleStep", 1);
  declare_forms();
  load();
  ASSERT_NE(debugger(), nullptr);
  EXPECT_EQ(debugger()->window(), nullptr);
  EXPECT_EQ(debugger()->state_text(), "Running");  // the initialization stop passed at once
  pump();
  EXPECT_EQ(joined(), "");
  EXPECT_EQ(fm::forms::get(f2->control("User2"), "Value").to_i4(), 5);
}

TEST_F(DebuggerProgram, UnloadingTheFormsInsideAStopEndsItSafely) {
  declare_forms();
  script.push_back([this] { run(); });
  load();
  pump();
  loom()->set_breakpoint("Form1.Wire1");
  // Wire1 fires and stops; inside its stop the host unloads Form2, whose Wire2 goes and takes the debugger.
  script.push_back([this] {
    note("unload Form2");
    fm::forms::unload("Form2");
  });
  trace.clear();
  fm::forms::call(f1->control("Wire1"), "Run");
  EXPECT_EQ(joined(), "mark Form1.Wire1 274, pause Wire triggered, unload Form2, placement saved, window destroyed");
  EXPECT_EQ(debugger(), nullptr);
  EXPECT_TRUE(form_enabled(f1));  // given back even though the form table went with the wire
  EXPECT_FALSE(fm::LoopStackApplicationQuit());
}

TEST_F(DebuggerProgram, ASecondInitializationKeepsTheDebuggerAndReplacesTheBlockSinks) {
  declare_forms();
  script.push_back([this] { run(); });
  load();
  pump();
  fm::wire::DiagramDebugger* first = debugger();
  const HWND window = debugger_window();
  // A third form with a wire unbinds the diagram; its Initialize binds it again and stops once more.
  const auto host = fm::map_path("C:\\forms\\Form3.layout");
  ASSERT_EQ(fm::replace_file_atomically(host, "Form Form3\n  Begin FmCore.User.1 User3\n  End\n"
                                              "  Begin WIRE.WireCtrl.1 Wire4\n    Source = \"Form2.User2.StatusReady:Value\"\n"
                                              "    Sink = \"Form3.User3.InputX\"\n  End\nEnd\n"),
            0u);
  fm::forms::register_form_class("Form3", [] {
    return ComPtr<fm::forms::Form>(fm::make_object<LoadedForm>("Form3", "C:\\forms\\Form3.layout"));
  });
  LoadedForm* f3 = fm::forms::form_as<LoadedForm>("Form3");
  f3->on("User3_RunBlock", [f3](fm::forms::EventArgs&) { fm::forms::put(f3->control("User3"), "Value", 1); });
  ASSERT_EQ(f3->Load(), S_OK) << f3->load_error();
  trace.clear();
  script.push_back([this] { run(); });
  fm::forms::call(f3->control("Wire4"), "Initialize");
  pump();
  EXPECT_EQ(debugger(), first);
  EXPECT_EQ(debugger_window(), window);
  std::string names;
  for (const auto& b : debugger()->block_sinks()) names += b.name + " ";
  EXPECT_EQ(names, "Form1.User1 Form2.User2 Form3.User3 ");
  // One stop for one run of a block with a breakpoint.
  loom()->set_breakpoint("Form1.User1");
  script.push_back([this] { run(); });
  trace.clear();
  fm::forms::call(f1->control("Wire1"), "Run");
  EXPECT_EQ(joined(), "mark Form1.Wire1 274, mark Form1.Wire1 1, mark Form1.User1 274, pause Block triggered, run, "
                      "mark Form1.User1 1, mark Form2.Wire2 274, mark Form2.Wire2 1, mark Form2.User2 274, "
                      "mark Form2.User2 1, mark Form3.Wire4 274, mark Form3.Wire4 1, mark Form3.User3 274, "
                      "mark Form3.User3 1");
}

TEST_F(DebuggerProgram, AStopGivesBackTheActiveWindowAndTheFocus) {
  declare_forms();
  script.push_back([this] { run(); });
  load();
  pump();
  const HWND form1 = reinterpret_cast<HWND>(static_cast<std::intptr_t>(
      fm::forms::get(static_cast<IDispatch*>(f1), "hWnd").to_i4().value_or(0)));
  ASSERT_TRUE(IsWindow(form1));
  SetActiveWindow(form1);
  SetFocus(form1);
  loom()->set_breakpoint("Form1.Wire1");
  script.push_back([this] {
    note(std::string("focus on the ") + (GetFocus() == debugger_window() ? "debugger" : "form"));
    run();
  });
  fm::forms::call(f1->control("Wire1"), "Run");
  EXPECT_NE(joined().find("pause Wire triggered, focus on the debugger, run"), std::string::npos) << joined();
  EXPECT_EQ(GetActiveWindow(), form1);
  EXPECT_EQ(GetFocus(), form1);
  // A notification that does not stop leaves the status as after a stop.
  EXPECT_EQ(debugger()->state_text(), "Running");
  EXPECT_EQ(debugger()->message_text(), "");
}

TEST_F(DebuggerProgram, SingleSteppingAPowerUserStopsAtEveryPathChange) {
  set_setting("DebuggerSingleStep", 1);
  set_setting("DebuggerPowerUser", 583);
  set_setting("DebuggerDetails", 1);
  declare_forms();
  for (int i = 0; i < 40; ++i) script.push_back([this] { step(); });
  load();
  pump();
  const std::string t = joined();
  // The probe of User1's input invalidates and validates the path of Wire2, each a stop.
  EXPECT_NE(t.find("mark Form2.Wire2 4112, pause Wire invalidated, step, mark Form2.Wire2 0, "), std::string::npos) << t;
  EXPECT_NE(t.find("mark Form2.Wire2 4113, pause Wire validated, step, mark Form2.Wire2 1, "), std::string::npos) << t;
  EXPECT_EQ(t.find("unscripted"), std::string::npos) << t;
}

}  // namespace
