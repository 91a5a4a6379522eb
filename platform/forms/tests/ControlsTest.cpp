// The plain controls as a Wire and handler code see them, the runtime helpers, late-bound calls, and layout
// values.
#include "platform/forms/Intrinsics.h"
#include "platform/forms/LateBound.h"
#include "platform/forms/Layout.h"
#include "platform/forms/Runtime.h"
#include "platform/forms/tests/Fixture.h"
#include "platform/win/Clock.h"
#include "platform/win/Messages.h"
#include "platform/win/Window.h"
#include "platform/win/MessageBox.h"
#include "testing/TestContainer.h"

namespace formstest {
namespace {

using fm::ComPtr;
using fm::Variant;

using ControlsTest = FormsFixture;

TEST_F(ControlsTest, EveryPlainControlNamesItsEventsAndIsAPlainHeadToAWire) {
  struct Case {
    const char* kind;
    const char* events;  // in the event interface's order
  };
  const Case cases[] = {
      {"Forms.Label", "Click DblClick Change"},       {"Forms.TextBox", "Change Click DblClick GotFocus LostFocus KeyDown KeyPress KeyUp MouseDown MouseMove MouseUp"},
      {"Forms.CommandButton", "Click"},
      {"Forms.CheckBox", "Click KeyDown KeyPress KeyUp MouseDown MouseMove MouseUp"},
      {"Forms.PictureBox", "Click DblClick"},          {"Forms.Frame", "Click DblClick"},
      {"Forms.Timer", "Timer"},
      {"Forms.OptionButton", "Click DblClick KeyDown KeyPress KeyUp MouseDown MouseMove MouseUp"},
      {"Forms.HScrollBar", "Change Scroll KeyDown KeyPress KeyUp"},
      {"Forms.VScrollBar", "Change Scroll KeyDown KeyPress KeyUp"},
      {"Forms.ComboBox", "Change Click DblClick DropDown GotFocus LostFocus Scroll KeyDown KeyPress KeyUp"},
      {"Forms.ListBox", "Click DblClick GotFocus LostFocus Scroll KeyDown KeyPress KeyUp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    ComPtr<IUnknown> control = fm::forms::create_intrinsic(c.kind);
    ASSERT_TRUE(control);
    fm::testing::TestContainer box;
    box.add(control.get(), "C1");
    // The default source interface from the class information, and its names.
    IID source{};
    // The interface that the class information names as default source must be one the control
    // really connects, so its IID goes on to FindConnectionPoint.
    ASSERT_EQ(fm::default_source_iid(control.get(), &source), S_OK);
    auto cpc = control.query<IConnectionPointContainer>();
    ASSERT_TRUE(cpc);
    ComPtr<IConnectionPoint> point;
    EXPECT_EQ(cpc->FindConnectionPoint(source, point.put()), S_OK);
    ComPtr<ITypeInfo> info = fm::source_type_info(control.get());
    ASSERT_TRUE(info);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
    // The names are joined in the order the type information lists its functions and compared as
    // one string, so a missing, extra or moved event fails.
    std::string names;
    for (UINT i = 0; i < attr->cFuncs; ++i) {
      FUNCDESC* f = nullptr;
      ASSERT_EQ(info->GetFuncDesc(i, &f), S_OK);
      names += (i ? " " : "") + fm::member_name(info.get(), f->memid);
      // The descriptor belongs to the type information and goes back to it, but only after its
      // memid has been read; attr stays until the loop is done with cFuncs.
      info->ReleaseFuncDesc(f);
    }
    info->ReleaseTypeAttr(attr);
    EXPECT_EQ(names, c.events);
    // Through the extender: no FlowmeshInfo, and PropertyValid neither takes a put nor answers a get.
    ComPtr<IDispatch> ext = box.extender("C1");
    EXPECT_EQ(fm::dispid_of(ext.get(), "FlowmeshInfo"), DISPID_UNKNOWN);
    EXPECT_TRUE(FAILED(fm::forms::try_put(ext.get(), "PropertyValid", Variant(true), std::array{Variant(3)})));
    Variant valid;
    EXPECT_TRUE(FAILED(fm::forms::try_get(ext.get(), "PropertyValid", &valid, std::array{Variant(3)})));
  }
}

TEST_F(ControlsTest, CheckBoxClicksOnEveryChangeOfState) {
  auto box_control = fm::make_object<fm::forms::CheckBox>();
  fm::testing::TestContainer box;
  box.add(box_control.get(), "Check1");
  ComPtr<IDispatch> ext = box.extender("Check1");
  // Starting from 0, the puts go 0 to 1, 1 to 1, 1 to 2, 2 to 0 and 0 to 0. Three of the five
  // change the state, hence three Clicks.
  for (int v : {1, 1, 2, 0, 0}) fm::forms::put(ext, "Value", v);
  EXPECT_EQ(box.trace(), "Click, Click, Click");
  EXPECT_THROW(fm::forms::put(ext, "Value", 3), fm::DispatchException);
  EXPECT_EQ(fm::forms::try_put(ext.get(), "Value", Variant(-1)), CTL_E_INVALIDPROPERTYVALUE);
  // A user's click: checked from unchecked or greyed, unchecked from checked.
  box.clear_trace();
  box_control->click();
  EXPECT_EQ(fm::forms::get(ext, "Value").to_i4(), 1);
  box_control->click();
  EXPECT_EQ(box_control->value(), 0);
  EXPECT_EQ(box.trace(), "Click, Click");
  // Its default member is Value.
  fm::forms::put(ext, "Value", 2);
  Variant value;
  // DISPID_VALUE asks for the default member without its name. The 2 put just before differs from
  // the 0 the clicks left, so a stale answer fails.
  EXPECT_EQ(fm::invoke(ext.get(), DISPID_VALUE, DISPATCH_PROPERTYGET, {}, &value), S_OK);
  EXPECT_EQ(value.to_i4(), 2);
}

TEST_F(ControlsTest, TextBoxAndLabelTellChangesOnlyWhenTheTextDiffers) {
  auto text = fm::make_object<fm::forms::TextBox>();
  auto label = fm::make_object<fm::forms::Label>();
  fm::testing::TestContainer box;
  box.add(text.get(), "Text1");
  box.add(label.get(), "Label1");
  fm::forms::put(box.extender("Text1"), "Text", "12");
  fm::forms::put(box.extender("Text1"), "Text", "12");
  fm::forms::put(box.extender("Label1"), "Caption", "Heart rate");
  fm::forms::put(box.extender("Label1"), "Caption", "Heart rate");
  // type_text replaces the whole text, which ends as 123 and not 12123, and the three characters
  // give one Change. Setting Locked gives none.
  text->type_text("123");
  fm::forms::put(box.extender("Text1"), "Locked", true);
  text->type_text("9");  // a locked box takes no typing
  EXPECT_EQ(box.trace_named(), "Text1.Change, Label1.Change, Text1.Change");
  EXPECT_EQ(text->text(), "123");
}

TEST_F(ControlsTest, TimerTicksOnTheClockWhileEnabledAndOnlyAtRunTime) {
  auto timer = fm::make_object<fm::forms::Timer>();
  fm::testing::TestContainer box;
  box.add(timer.get(), "Timer1");
  ComPtr<IDispatch> ext = box.extender("Timer1");
  // Enabled has not been put yet, so the timer starts out enabled. Ticks fall at 250, 500, 750 and
  // 1000 ms: the one due at the very end of the run counts.
  fm::forms::put(ext, "Interval", 250);
  fm::run_loop_for_ms(1000);
  EXPECT_EQ(box.trace(), "Timer, Timer, Timer, Timer");
  box.clear_trace();
  fm::forms::put(ext, "Enabled", false);
  fm::run_loop_for_ms(1000);
  EXPECT_EQ(box.trace(), "");
  // Enabled goes back on before the switch to design time, so the silence that follows comes from
  // the user mode alone.
  fm::forms::put(ext, "Enabled", true);
  box.set_user_mode(false);  // design time
  fm::run_loop_for_ms(1000);
  EXPECT_EQ(box.trace(), "");
  EXPECT_THROW(fm::forms::put(ext, "Interval", 70000), fm::DispatchException);
}

TEST_F(ControlsTest, MsgBoxGoesThroughTheResponderTitledWithTheApplication) {
  // The application's title is used where the caller gives none: the first box is logged under
  // Kemra, the second under its own title, Recorder.
  fm::forms::App().Title = "Kemra";
  // The answer is set up before the call, because MsgBox does not return without one. IDNO is the
  // 7 in the log.
  fm::dialog_answer_next(IDNO, "Save the trend?");
  EXPECT_EQ(fm::forms::MsgBox("Save the trend?", MB_YESNO), IDNO);
  fm::dialog_answer_next(IDOK);
  EXPECT_EQ(fm::forms::MsgBox("Done", MB_OK | MB_ICONHAND, "Recorder"), IDOK);
  EXPECT_EQ(fm::dialog_log(), (std::vector<std::string>{"MessageBox(Kemra|Save the trend?|0x4) -> 7",
                                                         "MessageBox(Recorder|Done|0x0) -> 1"}));
  fm::beep_reset();
  fm::forms::Beep();
  EXPECT_EQ(fm::beep_log(), std::vector<std::string>{"MessageBeep(0x0)"});
}

TEST_F(ControlsTest, DoEventsRunsWhatIsPendingOnce) {
  int runs = 0;
  TestForm* f = declare("Form1", "Form Form1\n  Begin Forms.Timer Timer1\n    Interval = 10\n  End\nEnd\n");
  f->on("Timer1_Timer", [&](fm::forms::EventArgs&) { ++runs; });
  ASSERT_EQ(f->Load(), S_OK);
  fm::forms::DoEvents();
  EXPECT_EQ(runs, 0);  // not due yet
  // The clock is moved by hand, 25 ms, which covers the periods ending at 10 and 20 ms; a single
  // DoEvents still gives a single tick.
  fm::clock_advance_us(25000);
  fm::forms::DoEvents();
  EXPECT_EQ(runs, 1);  // missed periods come as one
}

TEST_F(ControlsTest, TheHostsWindowsEndTheRunOnTheirRequests) {
  struct Case {
    fm::forms::HostMode mode;
    const char* target;
    UINT msg;
    WPARAM w;
    bool ends;
  };
  // Neighbouring rows differ in one thing: 0x1044 ends the run with 51 but not with 50, and 0x1069
  // ends it at ThunderMain but not at VBBubble. An ended run means the form is unloaded and a quit
  // message is posted.
  const Case cases[] = {
      {fm::forms::HostMode::DevelopmentHost, "wndclass_desked_gsk", 0x1044, 51, true},
      {fm::forms::HostMode::DevelopmentHost, "wndclass_desked_gsk", 0x1044, 50, false},
      {fm::forms::HostMode::DevelopmentHost, "ThunderMain", 0x1069, 0, true},
      {fm::forms::HostMode::DevelopmentHost, "ThunderMain", WM_SYSCOMMAND, SC_CLOSE, true},
      {fm::forms::HostMode::DevelopmentHost, "VBBubble", 0x1069, 0, false},
      {fm::forms::HostMode::BuiltProgram, "ThunderRT6Main", 0x1069, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.target) + " " + std::to_string(c.msg));
    TestForm* f = declare("Form1", "Form Form1\nEnd\n");
    ASSERT_EQ(f->Show(), S_OK);
    HWND main = fm::forms::start_host(c.mode);
    ASSERT_NE(main, nullptr);
    EXPECT_FALSE(IsWindowVisible(main));
    HWND target = FindWindow(c.target, nullptr);
    ASSERT_NE(target, nullptr);
    PostMessage(target, c.msg, c.w, 0);
    fm::pump_pending();
    EXPECT_EQ(f->loaded(), !c.ends);
    MSG msg{};
    // pump_pending has to leave the quit message in the queue for this to find it. PM_REMOVE then
    // takes it out, so the next case does not start with it.
    EXPECT_EQ(PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != 0, c.ends);
    fm::forms::stop_host();
    EXPECT_EQ(FindWindow(c.target, nullptr), nullptr);
    // Each case declares Form1 afresh, and the fixture's own reset comes only in TearDown, after
    // the last case.
    fm::forms::reset_forms_for_test();
  }
}

TEST_F(ControlsTest, LateBoundCallsRaiseTheCalleesOwnError) {
  auto check = fm::make_object<fm::forms::CheckBox>();
  // This is the control's own dispatch, with no container or extender between. d is a raw pointer,
  // so check must outlive its use.
  IDispatch* d = check->self_dispatch();
  fm::forms::put(d, "Caption", "Cruise Control ON");
  EXPECT_EQ(fm::forms::get(d, "caption").to_text(), "Cruise Control ON");
  // EXPECT_THROW would show only the type of the error; the code and the text matter here too.
  // FAIL covers a put that raises nothing.
  try {
    fm::forms::put(d, "Value", 7);
    FAIL() << "no error";
  } catch (const fm::DispatchException& e) {
    EXPECT_EQ(e.scode(), CTL_E_INVALIDPROPERTYVALUE);
    EXPECT_EQ(std::string(e.what()), "Value: Invalid property value");
  }
  EXPECT_THROW(fm::forms::call(d, "Scan"), fm::DispatchException);
  EXPECT_THROW(fm::forms::get(static_cast<IDispatch*>(nullptr), "Value"), fm::DispatchException);
  Variant r;
  EXPECT_EQ(fm::forms::try_call(d, "Scan", {}, &r), DISP_E_UNKNOWNNAME);
}

TEST_F(ControlsTest, LayoutValuesReadAsTheirTypes) {
  struct Case {
    const char* text;
    const char* value;  // fm::describe
  };
  // A suffix fixes the type: % is I2, & is I4, ! is R4 and # is R8. Without one, a whole number is
  // I4 and a fraction R8. Hex digits fill the type's bits, so &H8000000F& is 2147483663 -
  // 4294967296 = -2147483633. A doubled quote inside a text stands for one quote.
  const Case cases[] = {
      {"12", "I4 12"},           {"-3%", "I2 -3"},       {"2.5!", "R4 2.5"},     {"0.1", "R8 0.1"},
      {"1e3#", "R8 1000"},       {"&H8000000F&", "I4 -2147483633"},               {"&HFF%", "I2 255"},
      {"True", "BOOL -1"},       {"false", "BOOL 0"},    {"\"say \"\"hi\"\"\"", "BSTR \"say \"hi\"\""},
      {"Empty", "EMPTY"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    fm::forms::Layout layout;
    fm::forms::LayoutError error;
    ASSERT_TRUE(fm::forms::parse_layout(std::string("Form F\n  X = ") + c.text + "\nEnd\n", "t", layout, error))
        << error.text();
    ASSERT_EQ(layout.form_items.size(), 1u);
    EXPECT_EQ(fm::describe(layout.form_items[0].value), c.value);
    // Written back, a value reads the same.
    fm::forms::Layout again;
    // The written text has to carry the type as well as the number: I2 -3 written as a bare -3
    // would come back as I4, and R8 1000 written as 1000 would too.
    ASSERT_TRUE(fm::forms::parse_layout(
        "Form F\n  X = " + fm::forms::layout_value_text(layout.form_items[0].value) + "\nEnd\n", "t", again, error));
    EXPECT_EQ(fm::describe(again.form_items[0].value), c.value);
  }
  for (const char* bad : {"", "12x", "1.5&", "40000%", "\"open", "Font(\"Arial\")", "Array(1,", "Maybe", "&H%"}) {
    fm::forms::Layout layout;
    fm::forms::LayoutError error;
    EXPECT_FALSE(fm::forms::parse_layout(std::string("Form F\n  X = ") + bad + "\nEnd\n", "t", layout, error)) << bad;
    EXPECT_EQ(error.line, 2) << bad;
  }
}

TEST_F(ControlsTest, FontsAndArraysReachTheControlsBag) {
  fm::forms::Layout layout;
  fm::forms::LayoutError error;
  ASSERT_TRUE(fm::forms::parse_layout(
      "Form F\n  Font = Font(\"Arial\", 9.75, Bold)\n  Begin Forms.Label L\n    List = Array(1, \"x\")\n  End\nEnd\n",
      "t", layout, error))
      << error.text();
  EXPECT_EQ(fm::forms::layout_value_text(layout.form_items[0].value), "Font(\"Arial\", 9.75, Bold)");
  ASSERT_EQ(layout.controls.size(), 1u);
  EXPECT_EQ(fm::forms::layout_value_text(layout.controls[0].items[0].value), "Array(1, \"x\")");

  // A text with a line break has no text form, nor has a font or an array that holds one.
  ASSERT_TRUE(fm::forms::parse_layout(
      "Form F\n  Font = Font(\"Ari\ral\", 9.75)\n  Begin Forms.Label L\n    List = Array(1, \"x\ry\")\n  End\nEnd\n",
      "t", layout, error))
      << error.text();
  // An empty string is the answer for a value that cannot be written. layout is used a second time
  // here, so parse_layout must replace its old contents; if it appended, index 0 would still hold
  // the Arial font.
  EXPECT_EQ(fm::forms::layout_value_text(layout.form_items[0].value), "");
  EXPECT_EQ(fm::forms::layout_value_text(layout.controls[0].items[0].value), "");
}

}  // namespace
}  // namespace formstest
