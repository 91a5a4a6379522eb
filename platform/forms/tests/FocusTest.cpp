// Focus and tab order on a form, SendKeys, the focus inside a user control, and dialog forms worked through the
// dialog responder.
#include "platform/forms/Intrinsics.h"
#include "platform/forms/LateBound.h"
#include "platform/forms/Runtime.h"
#include "platform/forms/UserControl.h"
#include "platform/forms/tests/Fixture.h"
#include "platform/win/Input.h"
#include "platform/win/Window.h"
#include "testing/PerTestSetup.h"

namespace formstest {
namespace {

using fm::ComPtr;
using fm::Variant;
using fm::forms::EventArgs;
using fm::forms::Keystroke;

inline constexpr CLSID CLSID_Pair = fm::guid("{6A1D0C21-52B7-4E0F-8C3A-19E0B7D4A201}");
inline constexpr IID IID_Pair = fm::guid("{6A1D0C22-52B7-4E0F-8C3A-19E0B7D4A201}");
inline constexpr IID DIID_PairEvents = fm::guid("{6A1D0C23-52B7-4E0F-8C3A-19E0B7D4A201}");

// A user control with two text boxes (the grid's edit box and NumericText's Text1 in small): it records where the
// focus goes among them.
class Pair final : public fm::forms::UserControl<Pair> {
 public:
  Pair() {
    for (const char* name : {"Text1", "Text2"}) {
      const std::string n = name;
      m_parts.push_back(make_constituent<fm::forms::TextBox>(n, [n](DISPID d, DISPPARAMS*) {
        if (d == fm::forms::kEventGotFocus) trace().push_back(n + ".GotFocus");
        if (d == fm::forms::kEventLostFocus) trace().push_back(n + ".LostFocus");
        if (d == DISPID_KEYDOWN) trace().push_back(n + ".KeyDown");
      }));
    }
    Move(*m_parts[1], 120, 360, 900, 300);
  }
  static const fm::DispatchTable& dispatch_table() {
    static const fm::DispatchTable table(IID_Pair, "_Pair", {});
    return table;
  }
  static const fm::EventTable& event_table() {
    static const fm::EventTable table(DIID_PairEvents, "__Pair", {});
    return table;
  }
  static const fm::ctl::ControlClass& control_class() {
    static const fm::CoclassDesc coclass{CLSID_Pair, "Pair", &dispatch_table(), &event_table(), nullptr};
    static const fm::ctl::ControlClass klass{&coclass, "Pair", OLEMISC_SETCLIENTSITEFIRST, 0, {}};
    return klass;
  }
  void EnterFocus() override { trace().push_back("EnterFocus"); }
  void ExitFocus() override { trace().push_back("ExitFocus"); }
  fm::forms::TextBox& part(std::size_t i) { return *m_parts.at(i); }

 private:
  std::vector<ComPtr<fm::forms::TextBox>> m_parts;
};

class FocusTest : public FormsFixture {
 protected:
  void SetUp() override {
    FormsFixture::SetUp();
    m_cookie = fm::add_class_object(CLSID_Pair, &fm::create_instance<Pair>);
    const std::string text = fm::guid_string(CLSID_Pair);
    RegSetValueA(HKEY_CLASSES_ROOT, "Test.Pair\\CLSID", REG_SZ, text.c_str(), static_cast<DWORD>(text.size()));
  }
  void TearDown() override {
    FormsFixture::TearDown();
    fm::revoke_class_object(m_cookie);
  }
  // Every GotFocus and LostFocus of these plain controls goes into the trace.
  static void trace_focus(TestForm* form, std::initializer_list<const char*> names) {
    for (const char* n : names) {
      const std::string name = n;
      form->on(name, "GotFocus", [name](EventArgs&) { trace().push_back(name + "_GotFocus"); });
      form->on(name, "LostFocus", [name](EventArgs&) { trace().push_back(name + "_LostFocus"); });
    }
  }
  static std::string focused(TestForm* form) {
    ComPtr<IDispatch> c = form->active_control();
    return c ? fm::forms::get(c, "Name").to_text().value_or("?") : "none";
  }
  static fm::forms::TextBox* text_box(TestForm* form, const char* name) {
    return dynamic_cast<fm::forms::TextBox*>(
        static_cast<fm::ole::Extender*>(form->control(name).get())->control());
  }

 private:
  DWORD m_cookie = 0;
};

// Three text boxes in tab order, the middle one disabled: a Tab sent from the first's KeyDown lands on the third,
// and its GotFocus has run when SendKeys returns.
TEST_F(FocusTest, SendKeysTabFromAKeyDownHandlerSkipsADisabledBoxBeforeItReturns) {
  TestForm* form = declare("Form1",
                           "Form Form1\n"
                           "  Begin Forms.TextBox Text3\n    TabIndex = 2\n  End\n"
                           "  Begin Forms.TextBox Text1\n    TabIndex = 0\n  End\n"
                           "  Begin Forms.TextBox Text2\n    TabIndex = 1\n  End\n"
                           "End\n");
  trace_focus(form, {"Text1", "Text2", "Text3"});
  form->on("Text1_KeyDown", [](EventArgs&) {
    trace().push_back("Text1_KeyDown");
    fm::forms::SendKeys("{TAB}", true);
    trace().push_back("SendKeys returned");
  });
  ASSERT_EQ(form->Load(), S_OK);
  fm::forms::put(form->control("Text2"), "Enabled", Variant(false));
  fm::forms::call(form->control("Text1"), "SetFocus");
  form->keystroke(fm::forms::kEnter);
  EXPECT_EQ(joined(), "Text1_GotFocus, Text1_KeyDown, Text1_LostFocus, Text3_GotFocus, SendKeys returned");
  EXPECT_EQ(focused(form), "Text3");
}

// Tab order follows TabIndex (a put moves the others), skips controls without TabStop, hidden ones and those that
// take no focus, goes round after the last; Shift-Tab goes back. A queued SendKeys waits for the message loop.
TEST_F(FocusTest, TabOrderFollowsTabIndexAndGoesRound) {
  TestForm* form = declare("Form1",
                           "Form Form1\n"
                           "  Begin Forms.Label Label1\n  End\n"
                           "  Begin Forms.TextBox A\n  End\n"
                           "  Begin Forms.CommandButton B\n  End\n"
                           "  Begin Forms.CheckBox C\n    TabStop = False\n  End\n"
                           "  Begin Forms.TextBox D\n    Visible = False\n  End\n"
                           "  Begin Forms.TextBox E\n  End\n"
                           "End\n");
  ASSERT_EQ(form->Load(), S_OK);
  auto index = [&](const char* n) { return fm::forms::get(form->control(n), "TabIndex").to_i4().value_or(-1); };
  EXPECT_EQ(index("Label1"), 0);
  EXPECT_EQ(index("E"), 5);
  fm::forms::put(form->control("E"), "TabIndex", Variant(static_cast<std::int16_t>(1)));  // E before A
  EXPECT_EQ(index("E"), 1);
  EXPECT_EQ(index("A"), 2);
  EXPECT_EQ(index("D"), 5);

  std::string order;
  for (int i = 0; i < 4; ++i) {
    form->keystroke(fm::forms::kTab);
    order += focused(form) + " ";
  }
  EXPECT_EQ(order, "E A B E ");
  form->keystroke(Keystroke{fm::forms::kKeyTab, fm::forms::kShiftMask, 9});
  EXPECT_EQ(focused(form), "B");

  fm::forms::SendKeys("+{TAB}");
  EXPECT_EQ(focused(form), "B");  // not yet: the message loop has not run
  fm::forms::DoEvents();
  EXPECT_EQ(focused(form), "A");
  EXPECT_THROW(fm::forms::SendKeys("{NOSUCHKEY}", true), fm::DispatchException);
  EXPECT_EQ(focused(form), "A");
}

// SetFocus moves the one focus of the form: LostFocus of the old control, then GotFocus of the new. A disabled or
// hidden control refuses it with error 5; showing the form gives the focus to the first control in tab order.
TEST_F(FocusTest, SetFocusAndShow) {
  TestForm* form = declare("Form1",
                           "Form Form1\n"
                           "  Begin Forms.TextBox Text2\n    TabIndex = 1\n  End\n"
                           "  Begin Forms.TextBox Text1\n    TabIndex = 0\n  End\n"
                           "End\n");
  trace_focus(form, {"Text1", "Text2"});
  ASSERT_EQ(form->Show(), S_OK);
  EXPECT_EQ(joined(), "Text1_GotFocus");
  trace().clear();
  fm::forms::call(form->control("Text2"), "SetFocus");
  fm::forms::call(form->control("Text2"), "SetFocus");  // it has it already: nothing
  EXPECT_EQ(joined(), "Text1_LostFocus, Text2_GotFocus");
  fm::forms::put(form->control("Text1"), "Enabled", Variant(false));
  Variant none;
  EXPECT_EQ(fm::forms::try_call(form->control("Text1").get(), "SetFocus", {}, &none), 0x800A0005);
  fm::forms::put(form->control("Text1"), "Enabled", Variant(true));
  fm::forms::put(form->control("Text1"), "Visible", Variant(false));
  EXPECT_EQ(fm::forms::try_call(form->control("Text1").get(), "SetFocus", {}, &none), 0x800A0005);
  EXPECT_EQ(focused(form), "Text2");
}

// A user control passes the focus to its first constituent, or to the one it names, and hears its own ExitFocus
// only when the focus leaves all of them; keys go to the constituent that has it.
TEST_F(FocusTest, AUserControlPassesTheFocusToAConstituent) {
  TestForm* form = declare("Form1",
                           "Form Form1\n"
                           "  Begin Test.Pair Pair1\n  End\n"
                           "  Begin Forms.TextBox Other\n  End\n"
                           "End\n");
  trace_focus(form, {"Other"});
  ASSERT_EQ(form->Load(), S_OK);
  auto* pair = dynamic_cast<Pair*>(static_cast<fm::ole::Extender*>(form->control("Pair1").get())->control());
  ASSERT_TRUE(pair);
  EXPECT_EQ(pair->part(1).left(), 120.0f);
  EXPECT_EQ(pair->part(1).top(), 360.0f);

  fm::forms::call(form->control("Pair1"), "SetFocus");
  form->keystroke(fm::forms::key_only('A'));
  ASSERT_EQ(pair->SetFocusTo("Text2"), S_OK);
  fm::forms::call(form->control("Other"), "SetFocus");
  EXPECT_EQ(joined(), "EnterFocus, Text1.GotFocus, Text1.KeyDown, Text1.LostFocus, Text2.GotFocus, "
                      "Text2.LostFocus, ExitFocus, Other_GotFocus");

  trace().clear();
  pair->FocusConstituent("Text2");
  form->keystroke(fm::forms::kTab);
  EXPECT_EQ(joined(), "Other_LostFocus, EnterFocus, Text2.GotFocus");
  trace().clear();
  pair->part(0).set_visible(false);
  pair->FocusConstituent("");
  form->keystroke(fm::forms::kTab);
  form->keystroke(fm::forms::kTab);
  EXPECT_EQ(joined(), "Text2.LostFocus, ExitFocus, Other_GotFocus, Other_LostFocus, EnterFocus, Text2.GotFocus");
  EXPECT_EQ(focused(form), "Pair1");
}

constexpr const char* kDialog =
    "Form Dlg1\n"
    "  Caption = \"Options\"\n"
    "  Dialog = True\n"
    "  Begin Forms.TextBox Text1\n    MultiLine = True\n    Text = \"first\"\n  End\n"
    "  Begin Forms.CommandButton OKButton\n    Caption = \"OK\"\n    Default = True\n  End\n"
    "  Begin Forms.CommandButton CancelButton\n    Caption = \"Cancel\"\n    Cancel = True\n  End\n"
    "End\n";

class DialogFormTest : public FocusTest {
 protected:
  TestForm* dialog() {
    TestForm* form = declare("Dlg1", kDialog);
    form->on("OKButton_Click", [form](EventArgs&) {
      trace().push_back("OK");
      form->Hide();
    });
    form->on("CancelButton_Click", [form](EventArgs&) {
      trace().push_back("Cancel");
      form->Hide();
    });
    form->on("Form_QueryUnload", [](EventArgs&) { trace().push_back("QueryUnload"); });
    return form;
  }
  // Answers the dialog once: what the script does while it is up, then the answer.
  static void script(std::function<void(TestForm&)> work, int answer, TestForm* form) {
    fm::dialog_set_handler([work, answer, form](const fm::DialogRequest& r, fm::DialogAnswer& a) {
      if (r.kind != "Form" || r.caption != "Options" || r.text != "Dlg1") return false;
      EXPECT_TRUE(form->visible());
      if (work) work(*form);
      a.button = answer;
      fm::dialog_set_handler({});
      return true;
    });
  }
};

// Enter in a multi-line text box presses the Default button, Ctrl-Enter is a new line there, Esc presses the
// Cancel button; the modal Show returns once the button's handler hides the form.
TEST_F(DialogFormTest, EnterPressesTheDefaultButtonAndEscTheCancelButton) {
  TestForm* form = dialog();
  script([](TestForm& f) {
    fm::forms::call(f.control("Text1"), "SetFocus");
    f.keystroke(fm::forms::kCtrlEnter);
    f.keystroke(fm::forms::kEnter);
  }, IDCANCEL, form);
  ASSERT_EQ(form->Show(fm::forms::kModal), S_OK);
  EXPECT_EQ(joined(), "OK");
  EXPECT_FALSE(form->visible());
  EXPECT_EQ(text_box(form, "Text1")->text(), "\r\nfirst");

  trace().clear();
  script([](TestForm& f) { f.keystroke(fm::forms::kEscape); }, IDOK, form);
  ASSERT_EQ(form->Show(fm::forms::kModal), S_OK);
  EXPECT_EQ(joined(), "Cancel");
}

// The answers alone: OK presses the Default button, Cancel the Cancel button, IDCLOSE closes it from the title
// bar, which hides it without QueryUnload (and so does the close button's message).
TEST_F(DialogFormTest, TheAnswersPressTheButtonsAndATitleBarCloseHidesIt) {
  TestForm* form = dialog();
  struct Case {
    int answer;
    const char* trace;
  } cases[] = {{IDOK, "OK"}, {IDCANCEL, "Cancel"}, {IDCLOSE, ""}};
  for (const Case& c : cases) {
    trace().clear();
    script(nullptr, c.answer, form);
    ASSERT_EQ(form->Show(fm::forms::kModal), S_OK);
    EXPECT_EQ(joined(), c.trace) << c.answer;
    EXPECT_FALSE(form->visible());
    EXPECT_TRUE(form->loaded());
  }
  trace().clear();
  script([](TestForm& f) { SendMessage(f.hwnd(), WM_CLOSE, 0, 0); }, IDOK, form);
  ASSERT_EQ(form->Show(fm::forms::kModal), S_OK);
  EXPECT_EQ(joined(), "");
  EXPECT_TRUE(form->loaded());
}

// After Unload and Load the controls show their layout again; the responder saw every showing.
TEST_F(DialogFormTest, UnloadAndLoadBringBackTheLayoutText) {
  TestForm* form = dialog();
  script([](TestForm& f) { text_box(&f, "Text1")->type_text("edited"); }, IDOK, form);
  ASSERT_EQ(form->Show(fm::forms::kModal), S_OK);
  EXPECT_EQ(text_box(form, "Text1")->text(), "edited");
  ASSERT_EQ(form->Unload(), S_OK);
  ASSERT_EQ(form->Load(), S_OK);
  EXPECT_EQ(text_box(form, "Text1")->text(), "first");
}

// A dialog nobody scripts fails the test (here: is recorded) and ends; a plain form's modal Show still runs its
// own loop, and its title-bar close asks QueryUnload.
TEST_F(DialogFormTest, AnUnscriptedDialogIsReportedAndAPlainFormKeepsItsOwnRoute) {
  std::vector<std::string> unscripted;
  fm::dialog_set_unscripted_hook([&](const fm::DialogRequest& r) { unscripted.push_back(r.kind + ":" + r.caption); });
  TestForm* form = dialog();
  ASSERT_EQ(form->Show(fm::forms::kModal), S_OK);
  EXPECT_EQ(unscripted, (std::vector<std::string>{"Form:Options"}));
  EXPECT_EQ(joined(), "OK");  // the default answer

  TestForm* plain = declare("Form2", "Form Form2\nEnd\n");
  plain->on("Form_QueryUnload", [](EventArgs&) { trace().push_back("Form2 QueryUnload"); });
  trace().clear();
  fm::input::at_ms(10, [plain] { SendMessage(plain->hwnd(), WM_CLOSE, 0, 0); });
  ASSERT_EQ(plain->Show(fm::forms::kModal), S_OK);
  EXPECT_EQ(joined(), "Form2 QueryUnload");
  EXPECT_FALSE(plain->loaded());
  EXPECT_EQ(unscripted.size(), 1u);
}

}  // namespace
}  // namespace formstest
