// Forms: nested loads, the Controls collection and its enumeration, control arrays, handlers before later
// sinks, layout errors that leave nothing behind, unloading, modal forms, and how a control finds its form.
#include "platform/com/EnumVariant.h"
#include "platform/forms/Intrinsics.h"
#include "platform/forms/LateBound.h"
#include "platform/forms/Runtime.h"
#include "platform/forms/tests/Fixture.h"
#include "platform/services/ErrorService.h"
#include "testing/PerTestSetup.h"
#include "platform/win/Clock.h"
#include "platform/win/Window.h"

namespace formstest {
namespace {

using fm::ComPtr;
using fm::Variant;
using fm::forms::EventArgs;
using fm::forms::Form;

using FormsTest = FormsFixture;

// Builds a layout of count Test.Recorder controls named R1, R2 and so on, each with its settings
// packed in a stream made from its own number. That number comes back in the trace as "R2
// loaded(2)", which ties a traced line to its control. A count of 0 gives an empty form.
std::string layout_with_recorders(const std::string& form, int count) {
  std::string text = "Form " + form + "\n";
  for (int i = 1; i <= count; ++i)
    text += "  Begin Test.Recorder R" + std::to_string(i) + "\n    Stream = " + recorder_stream(i, "x") + "\n  End\n";
  return text + "End\n";
}

TEST_F(FormsTest, NestedLoadsFinishInnerFormsFirstAndEachFormsControlsComeBeforeItsLoad) {
  // Form1 loads Form2 and Form3 from its Load; Form2 loads Form3 and Form1 (already loading: nothing).
  TestForm* f1 = declare("Form1", layout_with_recorders("Form1", 2));
  TestForm* f2 = declare("Form2", layout_with_recorders("Form2", 1));
  TestForm* f3 = declare("Form3", layout_with_recorders("Form3", 1));
  // The handler keeps its own copy of the list, so it outlives this call. It loads its own form
  // too: a form in the middle of loading must answer S_OK and do nothing, or the forms would load
  // each other without end.
  auto loads = [](const char* self, std::vector<const char*> others) {
    return [self, others](EventArgs&) {
      trace().push_back(std::string(self) + " Load");
      for (const char* o : others) EXPECT_EQ(fm::forms::load(o), S_OK);
      trace().push_back(std::string(self) + " Load done");
    };
  };
  f1->on("Form_Load", loads("Form1", {"Form1", "Form2", "Form3"}));
  f2->on("Form_Load", loads("Form2", {"Form1", "Form2", "Form3"}));
  f3->on("Form_Load", loads("Form3", {"Form1", "Form2", "Form3"}));

  ASSERT_EQ(f1->Load(), S_OK);
  // Form3 loads inside Form2's Load, so when Form1's own loop reaches Form3 it is already loaded
  // and adds nothing. That is why the controls of each form appear just once.
  EXPECT_EQ(joined(),
            "R1 sited, R1 loaded(1), R2 sited, R2 loaded(2), Form1 Load, "
            "R1 sited, R1 loaded(1), Form2 Load, "
            "R1 sited, R1 loaded(1), Form3 Load, Form3 Load done, "
            "Form2 Load done, Form1 Load done");
  std::string order;
  for (const auto& f : fm::forms::loaded_forms()) order += f->name() + " ";
  // The list follows the order in which loading began, not ended: Form3 finishes first and still
  // stands last.
  EXPECT_EQ(order, "Form1 Form2 Form3 ");
  EXPECT_EQ(fm::forms::get(fm::forms::forms_collection(), "Count").to_i4(), 3);
  // A second Load of a loaded form does nothing.
  trace().clear();
  EXPECT_EQ(f2->Load(), S_OK);
  EXPECT_EQ(joined(), "");
}

const char* kPanel =
    "Form Panel\n"
    "  Caption = \"Panel\"\n"
    "  Width = 6000\n"
    "  Height = 4500\n"
    "  Begin Forms.Frame Frame1\n"
    "    Caption = \"Knobs\"\n"
    "    Begin Forms.Label Knob(0)\n"
    "    End\n"
    "    Begin Forms.Label Knob(1)\n"
    "    End\n"
    "  End\n"
    "  Begin Forms.Label Knob(3)\n"
    "    Caption = \"third\"\n"
    "  End\n"
    "  Begin Forms.CommandButton Command1\n"
    "    Left = 120\n"
    "    Top = 240\n"
    "    Caption = \"Start\"\n"
    "  End\n"
    "  Begin Test.Recorder Wire1\n"
    "  End\n"
    "End\n";

// Returns plain pointers that hold no reference, so they can be used only while the form stays
// loaded. A failed query for the enumerator gives an empty list, so callers check the size before
// they index.
std::vector<IDispatch*> enumerate(IDispatch* form) {
  // As a Wire does: Controls, then its DISPID -4 as a property get giving VT_UNKNOWN, then Next(1) until done.
  Variant controls = fm::forms::get(form, "Controls");
  EXPECT_EQ(controls.vt, VT_DISPATCH);
  Variant unknown;
  EXPECT_EQ(fm::invoke(controls.pdispVal, DISPID_NEWENUM, DISPATCH_PROPERTYGET, {}, &unknown), S_OK);
  EXPECT_EQ(unknown.vt, VT_UNKNOWN);
  ComPtr<IEnumVARIANT> e = ComPtr<IUnknown>(unknown.punkVal).query<IEnumVARIANT>();
  std::vector<IDispatch*> out;
  if (!e) return out;
  for (;;) {
    // A new Variant and count for each pass, so nothing from the previous item is left when Next
    // writes. Anything but S_OK with one item ends the loop.
    Variant item;
    ULONG got = 0;
    if (e->Next(1, &item, &got) != S_OK || got != 1) break;
    EXPECT_EQ(item.vt, VT_DISPATCH);
    out.push_back(item.pdispVal);  // the collection's extenders live on
  }
  return out;
}

TEST_F(FormsTest, ControlsEnumerateAsTheSameExtendersInCreationOrder) {
  TestForm* panel = declare("Panel", kPanel);
  ASSERT_EQ(panel->Load(), S_OK);
  const std::vector<IDispatch*> first = enumerate(panel);
  const std::vector<IDispatch*> second = enumerate(panel);
  // An assertion that stops the test, because the lines below index up to first[5].
  ASSERT_EQ(first.size(), 6u);
  // Compares the pointers themselves: a second enumeration must give the same objects, not new
  // wrappers around the same controls.
  EXPECT_EQ(first, second);
  std::string names;
  for (IDispatch* c : first) names += *fm::forms::get(c, "Name").to_text() + " ";
  EXPECT_EQ(names, "Frame1 Knob Knob Knob Command1 Wire1 ");
  // Count and Item(i) read the same list; Item by name too.
  ComPtr<IDispatch> controls = panel->controls_collection();
  // Items count from 0, so with six controls the indexes 0 to 5 are good and 6 is the first that
  // throws.
  EXPECT_EQ(fm::forms::get(controls, "Count").to_i4(), 6);
  for (std::size_t i = 0; i < first.size(); ++i)
    EXPECT_EQ(fm::forms::get(controls, "Item", static_cast<int>(i)).pdispVal, first[i]);
  // The layout spells it Command1; the lower-case name must still find the fifth control,
  // first[4].
  EXPECT_EQ(fm::forms::get(controls, "Item", "command1").pdispVal, first[4]);
  EXPECT_THROW(fm::forms::get(controls, "Item", 6), fm::DispatchException);
  // The frame holds its labels; the rest are the form's.
  EXPECT_TRUE(fm::same_object(fm::forms::get(first[1], "Container").pdispVal, first[0]));
  EXPECT_TRUE(fm::same_object(fm::forms::get(first[3], "Container").pdispVal, panel));
  // Their windows sit in their containers' windows, at their places; the runtime-invisible one has none.
  auto hwnd_of = [](IDispatch* c) {
    // Goes from the extender through its Object property to the real control, and asks that for
    // its window. The handle stays null when the control has no IOleWindow, which is how a control
    // without a window shows up below.
    HWND h = nullptr;
    Variant object = fm::forms::get(c, "Object");
    if (auto w = ComPtr<IUnknown>(object.pdispVal).query<IOleWindow>()) w->GetWindow(&h);
    return h;
  };
  EXPECT_EQ(GetParent(hwnd_of(first[0])), panel->hwnd());
  EXPECT_EQ(GetParent(hwnd_of(first[1])), hwnd_of(first[0]));
  RECT r{};
  // The window's rectangle is in screen coordinates, so its corner is mapped into the form's
  // client area before it can be compared with the layout.
  GetWindowRect(hwnd_of(first[4]), &r);
  POINT at{r.left, r.top};
  ScreenToClient(panel->hwnd(), &at);
  // Layout positions are 15 to the pixel here: Left 120 gives 8 and Top 240 gives 16.
  EXPECT_EQ(at.x, 8);
  EXPECT_EQ(at.y, 16);
  EXPECT_EQ(hwnd_of(first[5]), nullptr);
  // Hiding the frame hides its group.
  ASSERT_EQ(panel->Show(), S_OK);
  // IsWindowVisible is true only when all the parents are visible too, so the form has to be shown
  // first. For the same reason hiding the frame turns this false for Knob(0), while Knob(3),
  // placed on the form itself, stays visible.
  EXPECT_TRUE(IsWindowVisible(hwnd_of(first[1])));
  fm::forms::put(first[0], "Visible", false);
  EXPECT_FALSE(IsWindowVisible(hwnd_of(first[1])));
  EXPECT_TRUE(IsWindowVisible(hwnd_of(first[3])));
}

// A form class with members of its own, for other forms' code: Form1.Transamp, Form1.RestartClearBuffers.
class Engine final : public fm::forms::FormClass<Engine> {
 public:
  Engine() : FormClass("Form1", "") {}
  static const fm::DispatchTable& dispatch_table() {
    using M = fm::Members<Engine>;
    // Built once, at the first call, and shared by later ones. The names here are what late-bound
    // callers use, and VT_R4 matches the float that the getter and setter take.
    static const fm::DispatchTable table(IID_IDispatch, "Form1", {
        M::prop<&Engine::get_Transamp, &Engine::put_Transamp, VT_R4>("Transamp", 1),
        M::method<&Engine::RestartClearBuffers, VT_EMPTY>("RestartClearBuffers", 2),
    });
    return table;
  }
  HRESULT get_Transamp(float* out) { *out = transamp; return S_OK; }
  HRESULT put_Transamp(float v) { transamp = v; return S_OK; }
  HRESULT RestartClearBuffers() { ++restarts; return S_OK; }
  float transamp = 0;
  int restarts = 0;
};

TEST_F(FormsTest, AFormClassesOwnMembersAreCalledLateBoundAndKeepTheirValuesAcrossUnloads) {
  fm::forms::register_form<Engine>("Form1");
  // Asks with another case than the one registered; the same form class must answer.
  ComPtr<Form> f = fm::forms::form("form1");
  ASSERT_TRUE(f);
  ASSERT_EQ(f->Load(), S_OK);
  // 2.5 has an exact float form, so the value read back as a double below can be compared without
  // a tolerance.
  fm::forms::put(f, "Transamp", 2.5f);
  fm::forms::call(f, "RestartClearBuffers");
  EXPECT_EQ(fm::forms::get(f, "Name").to_text(), "Form1");
  ASSERT_EQ(fm::forms::unload("Form1"), S_OK);
  // Unloading ends the form's loaded state but not the object: asking again gives the same
  // instance, with Transamp still 2.5 and the one restart still counted.
  Engine* engine = fm::forms::form_as<Engine>("Form1");
  ASSERT_EQ(engine, f.get());  // one instance per form class
  EXPECT_EQ(fm::forms::get(f, "Transamp").to_r8(), 2.5);
  EXPECT_EQ(engine->restarts, 1);
}

TEST_F(FormsTest, ControlArraysFindTheirElementsByIndexAndNamesIgnoreCase) {
  TestForm* panel = declare("Panel", kPanel);
  ASSERT_EQ(panel->Load(), S_OK);
  ComPtr<IDispatch> third = panel->control("KNOB", 3);
  ASSERT_TRUE(third);
  EXPECT_EQ(fm::forms::get(third, "Caption").to_text(), "third");
  EXPECT_EQ(fm::forms::get(third, "Index").to_i4(), 3);
  // An index missing from the array gives a null pointer here and an empty kind below, while the
  // late-bound route throws for the same element.
  EXPECT_FALSE(panel->control("Knob", 2));
  // Each control's kind as the layout wrote it, a frame's children too.
  EXPECT_EQ(panel->control_kind("knob", 1), "Forms.Label");
  EXPECT_EQ(panel->control_kind("Frame1"), "Forms.Frame");
  EXPECT_EQ(panel->control_kind("Wire1"), "Test.Recorder");
  EXPECT_EQ(panel->control_kind("Knob", 2), "");
  // Late-bound through the form, as other forms' code reaches it: Panel.Knob(3), Panel.command1.
  EXPECT_EQ(fm::forms::get(panel, "knob", 3).pdispVal, third.get());
  EXPECT_EQ(fm::forms::get(panel, "command1").pdispVal, panel->control("Command1").get());
  EXPECT_THROW(fm::forms::get(panel, "Knob", 2), fm::DispatchException);
  // A control outside an array has no Index.
  Variant index;
  // try_get hands back the failure code instead of throwing, so the test can tell a missing member
  // from other errors.
  EXPECT_EQ(fm::forms::try_get(panel->control("Command1").get(), "Index", &index), DISP_E_MEMBERNOTFOUND);
  // The form's own members.
  EXPECT_EQ(fm::forms::get(panel, "Name").to_text(), "Panel");
  EXPECT_EQ(fm::forms::get(panel, "Caption").to_text(), "Panel");
  EXPECT_EQ(fm::forms::get(panel, "Width").to_r8(), 6000.0);
  fm::forms::put(panel, "Enabled", false);
  // The property has to reach the real window, not just a stored flag.
  EXPECT_FALSE(IsWindowEnabled(panel->hwnd()));
  EXPECT_EQ(fm::forms::get(panel, "Enabled").vt, VT_BOOL);
}

TEST_F(FormsTest, HostHandlersRunBeforeASinkConnectedAfterLoadAndArraysTellTheIndex) {
  TestForm* panel = declare("Panel", kPanel);
  panel->on("Command1_Click", [](EventArgs& a) { trace().push_back("handler " + a.control); });
  // One handler serves the whole array; the index in its arguments tells which element raised the
  // event. The two-part form of on() names the control and the event apart.
  panel->on("Knob", "Change", [](EventArgs& a) { trace().push_back("Knob(" + std::to_string(a.index) + ") Change"); });
  ASSERT_EQ(panel->Load(), S_OK);
  // Loading traces the recorder Wire1 as well; clearing here leaves only the events raised below.
  trace().clear();
  // A second sink on the real control, as a Wire connects at Initialize.
  fm::EventConnection later =
      fm::connect_events(panel->control_object("Command1").get(), [](DISPID id, DISPPARAMS*) {
        trace().push_back("sink " + std::to_string(id));
      });
  ASSERT_TRUE(later);
  // Setting Value to true raises the button's Click. The form's handler was connected during Load,
  // so it comes before the sink connected afterwards, which sees the same click as DISPID -600.
  fm::forms::put(panel->control("Command1"), "Value", true);
  // A new caption raises Change on the label. The sink above listens to Command1 alone, so only
  // the array's handler traces it.
  fm::forms::put(panel->control("Knob", 1), "Caption", "moved");
  EXPECT_EQ(joined(), "handler Command1, sink -600, Knob(1) Change");
}

TEST_F(FormsTest, AHandlerThatRaisesIsReportedAndTheProgramGoesOn) {
  // Registered before the handler raises, so that the error is also found among the service's
  // reports and not only in the runtime's own list.
  fm::register_error_service();
  TestForm* panel = declare("Panel", kPanel);
  panel->on("Command1_Click", [](EventArgs& a) {
    trace().push_back("before");
    // The button has no such member, so this call throws and the line after it must not run. The
    // exception ends at the event's dispatch and does not reach the code that set Value.
    fm::forms::call(a.form->control("Command1"), "Explode");
    trace().push_back("after");
  });
  ASSERT_EQ(panel->Load(), S_OK);
  trace().clear();
  fm::forms::put(panel->control("Command1"), "Value", true);
  EXPECT_EQ(joined(), "before");
  ASSERT_EQ(fm::forms::runtime_errors().size(), 1u);
  // The text names form, control and event first, then the code and the member asked for.
  // 0x80020006 is DISP_E_UNKNOWNNAME, the same code the report carries as a signed number.
  EXPECT_EQ(fm::forms::runtime_errors()[0],
            "Panel.Command1_Click: 0x80020006 Explode: Object doesn't support this property or method");
  const auto reports = fm::error_service_reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].sender, "Panel");
  EXPECT_EQ(reports[0].code, static_cast<LONG>(DISP_E_UNKNOWNNAME));
  // The next click runs the handler again.
  fm::forms::put(panel->control("Command1"), "Value", true);
  // The trace was not cleared between the clicks, so the first "before" is from the first click
  // and the second shows that the handler is still connected.
  EXPECT_EQ(joined(), "before, before");
}

TEST_F(FormsTest, UnloadAsksThenDestroysTheControlsLastFirstAndReleasesThem) {
  TestForm* f = declare("Form1", layout_with_recorders("Form1", 3) );
  // The handler below holds this variable by reference and refuses while it is above 0: the first
  // question finds 1 and is refused, and later ones find 0 or less and pass. The form must
  // therefore be unloaded before this function returns.
  int refuse = 1;
  f->on("Form_QueryUnload", [&](EventArgs& a) {
    // Argument 0 is the cancel flag and argument 1 the reason. The reason is 1 for a call to
    // Unload, 0 for the close box and 2 when the program ends.
    trace().push_back("QueryUnload(" + std::to_string(*a.arg(1).to_i4()) + ")");
    if (refuse-- > 0) a.set(0, Variant(true));
  });
  f->on("Form_Unload", [](EventArgs&) { trace().push_back("Unload"); });
  f->on("Form_Terminate", [](EventArgs&) { trace().push_back("Terminate"); });
  ASSERT_EQ(f->Load(), S_OK);
  // Kept now, because the test needs the old handle after the unload to see that the window is
  // really destroyed.
  HWND window = f->hwnd();
  {
    // Enumerators handed out earlier do not keep the controls once they are gone.
    const auto items = enumerate(f);
    ASSERT_EQ(items.size(), 3u);
  }
  EXPECT_EQ(Recorder::live, 3);
  trace().clear();
  // A refusal stops everything after the question: no Unload event, no control released, and
  // S_FALSE, which is not a failure code.
  EXPECT_EQ(f->Unload(), S_FALSE);  // refused once
  EXPECT_TRUE(f->loaded());
  EXPECT_EQ(joined(), "QueryUnload(1)");
  trace().clear();
  // The close box asks with its own reason.
  SendMessage(window, WM_CLOSE, 0, 0);
  // SendMessage returns only after the unload is over, so the trace is complete. Unload runs while
  // the controls still exist, they go last first, and Terminate comes after the last of them.
  EXPECT_EQ(joined(), "QueryUnload(0), Unload, R3 gone, R2 gone, R1 gone, Terminate");
  EXPECT_FALSE(f->loaded());
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(Recorder::live, 0);
  EXPECT_TRUE(fm::forms::loaded_forms().empty());
  // The collection may still be asked after the unload and is then empty.
  EXPECT_EQ(fm::forms::get(f->controls_collection(), "Count").to_i4(), 0);
  // Loaded again, the controls are new and their settings come from the layout again.
  trace().clear();
  ASSERT_EQ(f->Load(), S_OK);
  EXPECT_EQ(joined(), "R1 sited, R1 loaded(1), R2 sited, R2 loaded(2), R3 sited, R3 loaded(3)");
  // Unloads by hand, because the QueryUnload handler refers to a local variable that must still
  // exist when it is asked.
  EXPECT_EQ(f->Unload(), S_OK);  // while the handlers' variables exist
}

TEST_F(FormsTest, TheProgramEndsWhenItsLastFormUnloadsOnceItAsksTo) {
  TestForm* a = declare("A", "Form A\nEnd\n");
  TestForm* b = declare("B", "Form B\nEnd\n");
  // Needed for the quit message looked for below: the last unload ends the program only when this
  // has been asked for.
  fm::forms::set_end_with_last_form(true);
  ASSERT_EQ(a->Show(), S_OK);
  ASSERT_EQ(b->Show(), S_OK);
  ASSERT_EQ(a->Unload(), S_OK);
  MSG msg{};
  // B is still loaded, so no WM_QUIT may be waiting yet. The look leaves the queue as it was.
  EXPECT_FALSE(PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE));
  ASSERT_EQ(b->Unload(), S_OK);
  // Taken out of the queue this time, since a WM_QUIT left behind would end the next message loop
  // on this thread.
  EXPECT_TRUE(PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

TEST_F(FormsTest, TheProgramsEndUnloadsAFormThatRefusesAndAnUnloadInsideQueryUnloadDoesNothing) {
  TestForm* f = declare("Stubborn", layout_with_recorders("Stubborn", 2));
  f->on("Form_QueryUnload", [](EventArgs& a) {
    trace().push_back("QueryUnload(" + std::to_string(*a.arg(1).to_i4()) + ")");
    // The form is already being asked, so this call returns at once without a second question.
    // Otherwise the handler would call itself without end.
    EXPECT_EQ(a.form->Unload(), S_OK);  // nothing happens inside
    a.set(0, Variant(true));
  });
  f->on("Form_Unload", [](EventArgs&) { trace().push_back("Unload"); });
  ASSERT_EQ(f->Load(), S_OK);
  trace().clear();
  // An ordinary unload respects the refusal and leaves the form and both recorders in place for
  // the next step.
  EXPECT_EQ(f->Unload(), S_FALSE);
  EXPECT_EQ(joined(), "QueryUnload(1)");
  trace().clear();
  // The form is asked once more, with reason 2, but its refusal no longer counts: Unload and the
  // release of the controls follow all the same.
  fm::forms::end_program();
  EXPECT_EQ(joined(), "QueryUnload(2), Unload, R2 gone, R1 gone");
  EXPECT_FALSE(f->loaded());
  EXPECT_EQ(Recorder::live, 0);
  MSG msg{};
  EXPECT_TRUE(PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

TEST_F(FormsTest, IntrinsicControlsAreReleasedWithTheirForm) {
  const int before = fm::forms::live_intrinsic_controls();
  TestForm* panel = declare("Panel", kPanel);
  ASSERT_EQ(panel->Load(), S_OK);
  // Five of the six controls count: Frame1, three Knobs and Command1. Wire1 is a Test.Recorder and
  // is not an intrinsic control.
  EXPECT_EQ(fm::forms::live_intrinsic_controls(), before + 5);
  ASSERT_EQ(panel->Unload(), S_OK);
  EXPECT_EQ(fm::forms::live_intrinsic_controls(), before);
}

TEST_F(FormsTest, UnloadFromItsOwnButtonWaitsForTheHandlerToReturn) {
  TestForm* panel = declare("Panel", kPanel);
  panel->on("Command1_Click", [](EventArgs& a) {
    ComPtr<IDispatch> button = a.form->control("Command1");
    // Answers S_OK although the controls are still there. Their release waits until the handler
    // returns, because the button that raised the event is still running code.
    EXPECT_EQ(a.form->Unload(), S_OK);
    // Still here while its handler runs.
    EXPECT_EQ(fm::forms::get(button, "Caption").to_text(), "Start");
    trace().push_back("handler done");
  });
  ASSERT_EQ(panel->Load(), S_OK);
  trace().clear();
  fm::forms::put(panel->control("Command1"), "Value", true);
  // Only the recorder traces its end; the release of the intrinsic controls is seen by the count
  // below. The handler's own pointer to the button is gone by then, so it does not keep the button
  // alive.
  EXPECT_EQ(joined(), "handler done, Wire1 gone");
  EXPECT_EQ(panel->control_count(), 0u);
  EXPECT_EQ(fm::forms::live_intrinsic_controls(), 0);
}

// One faulty layout: a name that marks the case in failure output, the layout's text, and the
// exact load error expected.
struct BadLayout {
  const char* name;
  std::string text;
  std::string error;
};

TEST_F(FormsTest, ALayoutErrorNamesFileLineAndItemAndLeavesNothingLoaded) {
  const std::string good = "  Begin Test.Recorder R1\n    Stream = " + recorder_stream(1, "a") + "\n  End\n";
  // The truncated case drops the last four digits, two whole bytes. What remains is still pairs of
  // hex digits, so the error comes from reading the stream and not from the hex check.
  const std::string cut = recorder_stream(2, "abc");
  const BadLayout cases[] = {
      {"kind", "Form Bad\n" + good + "  Begin Test.Nothing N1\n  End\nEnd\n",
       "C:\\forms\\Bad.layout, line 5, N1: unknown control kind \"Test.Nothing\""},
      {"item", "Form Bad\n" + good + "  Begin Forms.Label L1\n    Caption = \"open\n  End\nEnd\n",
       "C:\\forms\\Bad.layout, line 6, L1.Caption: the value is not valid: no closing quote"},
      {"truncated", "Form Bad\n" + good + "  Begin Test.Recorder R2\n    Stream = " + cut.substr(0, cut.size() - 4) +
                        "\n  End\nEnd\n",
       "C:\\forms\\Bad.layout, line 6, R2: the stream ends inside an item"},
      {"hex", "Form Bad\n" + good + "  Begin Test.Recorder R2\n    Stream = 0001x\n  End\nEnd\n",
       "C:\\forms\\Bad.layout, line 6, R2.Stream: the stream is not pairs of hex digits"},
      {"no end", "Form Bad\n" + good + "  Begin Forms.Label L1\nEnd\n",
       "C:\\forms\\Bad.layout, line 1, Bad: no End for this Begin"},
      {"twice", "Form Bad\n" + good + "  Begin Forms.Label R1\n  End\nEnd\n",
       "C:\\forms\\Bad.layout, line 5, R1: a control of this name is already on the form"},
      {"array and single", "Form Bad\n  Begin Forms.Label L(1)\n  End\n  Begin Forms.Label L\n  End\nEnd\n",
       "C:\\forms\\Bad.layout, line 4, L: a control of this name is already on the form"},
      {"another form", "# the engine\nForm Engine\nEnd\n",
       "C:\\forms\\Bad.layout, line 2, Engine: the layout is not the form Bad's"},
      {"both", "Form Bad\n  Begin Test.Recorder R2\n    Stream = 00\n    Count = 2\n  End\nEnd\n",
       "C:\\forms\\Bad.layout, line 4, R2.Count: a control's settings are either named items or a stream, not both"},
  };
  for (const BadLayout& c : cases) {
    SCOPED_TRACE(c.name);
    trace().clear();
    // Errors collect across loads, so they are cleared for each case; otherwise the count of
    // exactly one below would fail from the second case on.
    fm::forms::clear_runtime_errors();
    TestForm* bad = declare("Bad", c.text);
    bool load_ran = false;
    bad->on("Form_Load", [&](EventArgs&) { load_ran = true; });
    EXPECT_TRUE(FAILED(bad->Load()));
    EXPECT_EQ(bad->load_error(), c.error);
    // Form_Load must not run for a form whose controls are not all there.
    EXPECT_FALSE(load_ran);
    EXPECT_FALSE(bad->loaded());
    EXPECT_EQ(bad->hwnd(), nullptr);
    EXPECT_EQ(bad->control_count(), 0u);
    EXPECT_TRUE(fm::forms::loaded_forms().empty());
    EXPECT_EQ(Recorder::live, 0);
    EXPECT_EQ(fm::forms::live_intrinsic_controls(), 0);
    ASSERT_EQ(fm::forms::runtime_errors().size(), 1u);
    // The reported error may say more than the load error, so it only has to contain that text.
    EXPECT_NE(fm::forms::runtime_errors()[0].find(c.error), std::string::npos);
  }
}

TEST_F(FormsTest, AMissingLayoutFileIsALoadError) {
  fm::forms::register_form_class("Lost", [] {
    return ComPtr<Form>(fm::make_object<TestForm>("Lost", "C:\\forms\\Lost.layout"));
  });
  // The class is known but its file is missing: the load fails and the form object keeps the
  // reason. A name that was never registered gives E_INVALIDARG below instead.
  EXPECT_TRUE(FAILED(fm::forms::load("Lost")));
  EXPECT_EQ(fm::forms::form("Lost")->load_error(),
            "C:\\forms\\Lost.layout: the layout file cannot be read");
  EXPECT_EQ(fm::forms::load("NoSuchForm"), E_INVALIDARG);
  // A program's own layout by its host path.
  const auto own = fm::testing::test_root() / "Own.layout";
  // The temporary stream closes at the end of this statement, so the file is complete before Load
  // reads it.
  std::ofstream(own) << "Form Own\n  Begin Forms.Label Label1\n  End\nEnd\n";
  auto f = fm::make_object<TestForm>("Own", own.string());
  EXPECT_EQ(f->Load(), S_OK) << f->load_error();
  EXPECT_EQ(f->control_count(), 1u);
  f->Unload();
}

TEST_F(FormsTest, AModalFormRunsItsOwnLoopUntilHiddenAndTheOthersWait) {
  TestForm* main = declare("Main", "Form Main\nEnd\n");
  TestForm* dialog = declare("Dialog",
                             "Form Dialog\n  Begin Forms.Timer Timer1\n    Interval = 100\n  End\nEnd\n");
  int ticks = 0;
  dialog->on("Timer1_Timer", [&](EventArgs& a) {
    EXPECT_FALSE(IsWindowEnabled(main->hwnd()));
    // The third tick hides the dialog, and that is what ends the modal loop. Without it the Show
    // below would not return.
    if (++ticks == 3) a.form->Hide();
  });
  ASSERT_EQ(main->Show(), S_OK);
  const auto start = GetTickCount();
  // Returns only after the dialog is hidden, so all three ticks have run by the next line.
  ASSERT_EQ(dialog->Show(fm::forms::kModal), S_OK);
  EXPECT_EQ(ticks, 3);
  // Three intervals of 100 ms make exactly 300. The comparison has no slack, so it needs a clock
  // that moves with the timers and not with the machine's real speed.
  EXPECT_EQ(GetTickCount() - start, 300u);
  EXPECT_FALSE(dialog->visible());
  // Hiding ends the modal state but does not unload: the dialog is still loaded, and Main is
  // enabled again and is the one visible form.
  EXPECT_TRUE(dialog->loaded());
  EXPECT_TRUE(IsWindowEnabled(main->hwnd()));
  EXPECT_EQ(fm::forms::visible_form_count(), 1);
}

TEST_F(FormsTest, AControlFindsItsFormAsTheFirstContainedObjectWithControlsAndAName) {
  TestForm* panel = declare("Panel", kPanel);
  ASSERT_EQ(panel->Load(), S_OK);
  // The way a control takes by itself: from its object to the client site it was given, then to
  // the site's container, then through the container's objects.
  auto object = fm::ComPtr<IUnknown>(panel->control_object("Wire1").get()).query<IOleObject>();
  ASSERT_TRUE(object);
  ComPtr<IOleClientSite> site;
  ASSERT_EQ(object->GetClientSite(site.put()), S_OK);
  ComPtr<IOleContainer> container;
  ASSERT_EQ(site->GetContainer(container.put()), S_OK);
  ComPtr<IEnumUnknown> items;
  ASSERT_EQ(container->EnumObjects(OLECONTF_OTHERS, items.put()), S_OK);
  // Holds no reference; each item's own pointer is released at the end of its pass, and the loaded
  // form keeps the object alive until the comparison.
  IDispatch* found = nullptr;
  for (;;) {
    ComPtr<IUnknown> item;
    ULONG got = 0;
    if (items->Next(1, item.put(), &got) != S_OK) break;
    auto d = item.query<IDispatch>();
    Variant v, name;
    // A plain control has a Name but no Controls, so asking for both passes over the controls and
    // stops at the form. If nothing fits, found stays null and the comparison at the end fails.
    if (!d || FAILED(fm::forms::try_get(d.get(), "Controls", &v)) || FAILED(fm::forms::try_get(d.get(), "Name", &name)))
      continue;
    found = d.get();
    break;
  }
  EXPECT_TRUE(fm::same_object(found, panel));
}

}  // namespace
}  // namespace formstest
