// The user-control shell as a form and a container host it: the life-cycle events with the placed size, the
// extender's Enabled with and without the control's own, and events raised while the settings load.
#include "platform/forms/Intrinsics.h"
#include "platform/forms/LateBound.h"
#include "platform/forms/UserControl.h"
#include "platform/forms/tests/Fixture.h"
#include "platform/ole/PropertyBag.h"
#include "testing/PerTestSetup.h"
#include "testing/TestContainer.h"

namespace formstest {
namespace {

using fm::ComPtr;
using fm::Variant;
using fm::forms::EventArgs;
using fm::forms::UserPropertyBag;

inline constexpr CLSID CLSID_Probe = fm::guid("{6A1D0C11-52B7-4E0F-8C3A-19E0B7D4A201}");
inline constexpr IID IID_Probe = fm::guid("{6A1D0C12-52B7-4E0F-8C3A-19E0B7D4A201}");
inline constexpr IID DIID_ProbeEvents = fm::guid("{6A1D0C13-52B7-4E0F-8C3A-19E0B7D4A201}");
inline constexpr CLSID CLSID_ListProbe = fm::guid("{6A1D0C14-52B7-4E0F-8C3A-19E0B7D4A201}");
inline constexpr IID IID_ListProbe = fm::guid("{6A1D0C15-52B7-4E0F-8C3A-19E0B7D4A201}");

constexpr DISPID kProbeChanged = 1;  // its one event, raised by Raise and by a load of "Raise" True

// A user control around Command1 without an Enabled of its own: it records its life and Command1's clicks.
class Probe final : public fm::forms::UserControl<Probe> {
 public:
  static inline int live = 0;
  Probe() {
    ++live;
    trace().push_back("Initialize");
    m_button = make_constituent<fm::forms::CommandButton>("Command1", [](DISPID d, DISPPARAMS*) {
      if (d == DISPID_CLICK) trace().push_back("Command1_Click");
    });
  }
  ~Probe() override {
    --live;
    trace().push_back("Terminate");
  }
  static const fm::DispatchTable& dispatch_table() {
    using M = fm::Members<Probe>;
    static const fm::DispatchTable table(IID_Probe, "_Probe",
                                         {M::method<&Probe::Raise, VT_EMPTY>("Raise", 1)});
    return table;
  }
  static const fm::EventTable& event_table() {
    static const fm::EventTable table(DIID_ProbeEvents, "__Probe", {{"Changed", kProbeChanged, {}}});
    return table;
  }
  static const fm::ctl::ControlClass& control_class() {
    static const fm::CoclassDesc coclass{CLSID_Probe, "Probe", &dispatch_table(), &event_table(), nullptr};
    static const fm::ctl::ControlClass klass{&coclass, "Probe", OLEMISC_SETCLIENTSITEFIRST, 0, {}};
    return klass;
  }
  void InitProperties() override { trace().push_back("InitProperties"); }
  void ReadProperties(UserPropertyBag& bag) override {
    trace().push_back("ReadProperties");
    Variant raise;
    if (SUCCEEDED(bag.ReadProperty("Raise", &raise)) && raise.to_bool().value_or(false)) Raise();
  }
  void WriteProperties(UserPropertyBag&) override { trace().push_back("WriteProperties"); }
  void Resize() override {
    trace().push_back("Resize(" + std::to_string(static_cast<int>(ScaleWidth())) + "x" +
                      std::to_string(static_cast<int>(ScaleHeight())) + ")");
  }
  HRESULT Raise() {
    FireEvent(kProbeChanged);
    return S_OK;
  }
  fm::forms::CommandButton& button() { return *m_button; }

 private:
  ComPtr<fm::forms::CommandButton> m_button;
};

// A list-like user control with an Enabled of its own that enables and disables its constituents.
class ListProbe final : public fm::forms::UserControl<ListProbe> {
 public:
  ListProbe() {
    for (const char* name : {"List1", "Text1"}) {
      m_parts.push_back(make_constituent<fm::forms::TextBox>(name, [](DISPID, DISPPARAMS*) {}));
    }
  }
  static const fm::DispatchTable& dispatch_table() {
    using M = fm::Members<ListProbe>;
    static const fm::DispatchTable table(
        IID_ListProbe, "_ListProbe",
        {M::prop<&ListProbe::get_Enabled, &ListProbe::put_Enabled, VT_BOOL>("Enabled", 0x68030005)});
    return table;
  }
  static const fm::EventTable& event_table() {
    static const fm::EventTable table(DIID_ProbeEvents, "__ListProbe", {});
    return table;
  }
  static const fm::ctl::ControlClass& control_class() {
    static const fm::CoclassDesc coclass{CLSID_ListProbe, "ListProbe", &dispatch_table(), &event_table(), nullptr};
    static const fm::ctl::ControlClass klass{&coclass, "ListProbe", OLEMISC_SETCLIENTSITEFIRST, 0, {}};
    return klass;
  }
  HRESULT get_Enabled(VARIANT_BOOL* out) {
    *out = m_enabled ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT put_Enabled(VARIANT_BOOL value) {
    m_enabled = value != 0;
    trace().push_back(std::string("Enabled(") + (m_enabled ? "True" : "False") + ")");
    for (auto& part : m_parts) part->SetEnabled(m_enabled);
    PropertyChanged("Enabled");
    return S_OK;
  }
  fm::forms::TextBox& part(std::size_t i) { return *m_parts.at(i); }

 private:
  bool m_enabled = true;
  std::vector<ComPtr<fm::forms::TextBox>> m_parts;
};

class UserControlTest : public FormsFixture {
 protected:
  void SetUp() override {
    FormsFixture::SetUp();
    m_cookies.push_back(fm::add_class_object(CLSID_Probe, &fm::create_instance<Probe>));
    m_cookies.push_back(fm::add_class_object(CLSID_ListProbe, &fm::create_instance<ListProbe>));
    for (auto [progid, clsid] : {std::pair{"Test.Probe", CLSID_Probe}, std::pair{"Test.ListProbe", CLSID_ListProbe}}) {
      const std::string text = fm::guid_string(clsid);
      RegSetValueA(HKEY_CLASSES_ROOT, (std::string(progid) + "\\CLSID").c_str(), REG_SZ, text.c_str(),
                   static_cast<DWORD>(text.size()));
    }
  }
  void TearDown() override {
    FormsFixture::TearDown();
    for (DWORD c : m_cookies) fm::revoke_class_object(c);
    EXPECT_EQ(Probe::live, 0) << "a probe outlived its host";
  }
  static Probe* probe_of(const ComPtr<IDispatch>& extender) {
    return dynamic_cast<Probe*>(static_cast<fm::ole::Extender*>(extender.get())->control());
  }

 private:
  std::vector<DWORD> m_cookies;
};

constexpr const char* kPlacedProbe =
    "Form Form1\n"
    "  Begin Test.Probe Probe1\n"
    "    Width = 1800\n"
    "    Height = 600\n"
    "    Tag = \"stored\"\n"
    "  End\n"
    "End\n";

// Loaded with its window, placed 1800 x 600: it hears Resize with that size after its settings, and the width
// the main program puts through 0x80010005 reaches it the same way.
TEST_F(UserControlTest, APlacedUserControlHearsItsSizeAfterItsSettingsAndTerminatesWithTheForm) {
  TestForm* form = declare("Form1", kPlacedProbe);
  ASSERT_EQ(form->Load(), S_OK);
  EXPECT_EQ(joined(), "Initialize, ReadProperties, Resize(1800x600)");

  trace().clear();
  {
    ComPtr<IDispatch> ext = form->control("Probe1");
    fm::DispatchDriver host(ext);
    ASSERT_EQ(host.put(fm::ole::kExtWidth, Variant(2400.0f)), S_OK);
    EXPECT_EQ(joined(), "Resize(2400x600)");
    EXPECT_EQ(probe_of(ext)->ScaleWidth(), 2400.0f);
  }

  trace().clear();
  auto bag = fm::ole::PropertyBag::create();
  ASSERT_EQ(form->container()->find("Probe1")->save(bag.get()), S_OK);
  EXPECT_EQ(joined(), "WriteProperties");

  trace().clear();
  ASSERT_EQ(form->Unload(), S_OK);
  EXPECT_EQ(joined(), "Terminate");
}

// A new instance placed in a designer starts with InitProperties; a size the placer does not give is the
// control's own, which the extender then reports.
TEST_F(UserControlTest, ANewInstanceInADesignerAndAnUnsizedPlacement) {
  fm::testing::TestContainer design(false);
  auto probe = fm::make_object<Probe>();
  design.sized(1800, 600).add(probe.get(), "Probe1");
  EXPECT_EQ(joined(), "Initialize, InitProperties, Resize(1800x600)");

  trace().clear();
  fm::testing::TestContainer run;
  auto own = fm::make_object<Probe>();
  own->SetSize(1200, 480);
  trace().clear();
  run.add(own.get(), "Probe2");
  EXPECT_EQ(joined(), "InitProperties");  // no size given: no Resize
  EXPECT_EQ(fm::forms::get(run.extender("Probe2"), "Width").to_r8(), 1200.0);
  EXPECT_EQ(fm::forms::get(run.extender("Probe2"), "Height").to_r8(), 480.0);
  run.remove("Probe2");
  design.remove("Probe1");
}

// The main program disables a control through the extender's Enabled (0x8001000D). A control with its own
// Enabled runs it and answers from it; without one the extender keeps the state and nothing reaches the control.
TEST_F(UserControlTest, ExtenderEnabledGoesToTheControlsOwnOrKeepsTheControlFromInput) {
  TestForm* form = declare("Form1",
                           "Form Form1\n"
                           "  Begin Test.ListProbe List1\n  End\n"
                           "  Begin Test.Probe Probe1\n  End\n"
                           "End\n");
  ASSERT_EQ(form->Load(), S_OK);
  trace().clear();

  fm::DispatchDriver list(form->control("List1"));
  ASSERT_EQ(list.put(fm::ole::kExtEnabled, Variant(false)), S_OK);
  EXPECT_EQ(joined(), "Enabled(False)");
  Variant enabled;
  ASSERT_EQ(list.get(fm::ole::kExtEnabled, &enabled), S_OK);
  EXPECT_EQ(enabled.vt, VT_BOOL);
  EXPECT_EQ(enabled.boolVal, VARIANT_FALSE);
  auto* parts = fm::forms::constituent_as<fm::forms::TextBox>(form->control("List1").get(), "Text1");
  ASSERT_TRUE(parts);
  EXPECT_FALSE(parts->GetEnabled());
  EXPECT_EQ(fm::forms::get(form->control("List1"), "Enabled").boolVal, VARIANT_FALSE);  // by name alike

  trace().clear();
  ComPtr<IDispatch> probe_ext = form->control("Probe1");
  Probe* probe = probe_of(probe_ext);
  probe->button().click();
  EXPECT_EQ(joined(), "Command1_Click");
  fm::DispatchDriver host(probe_ext);
  ASSERT_EQ(host.put(fm::ole::kExtEnabled, Variant(false)), S_OK);
  ASSERT_EQ(host.get(fm::ole::kExtEnabled, &enabled), S_OK);
  EXPECT_EQ(enabled.boolVal, VARIANT_FALSE);
  trace().clear();
  probe->button().click();
  SHORT key = 'A', shift = 0;
  probe->button().key_down(key, shift);
  EXPECT_EQ(joined(), "");
  ASSERT_EQ(host.put(fm::ole::kExtEnabled, Variant(true)), S_OK);
  probe->button().click();
  EXPECT_EQ(joined(), "Command1_Click");
}

// A plain control inside a disabled frame, and the controls of a disabled form, take no click either.
TEST_F(UserControlTest, AControlInADisabledFrameOrFormTakesNoClick) {
  TestForm* form = declare("Form1",
                           "Form Form1\n"
                           "  Begin Forms.Frame Frame1\n"
                           "    Begin Forms.CommandButton Command1\n    End\n"
                           "  End\n"
                           "End\n");
  form->on("Command1_Click", [](EventArgs&) { trace().push_back("Command1_Click"); });
  ASSERT_EQ(form->Load(), S_OK);
  auto* button = dynamic_cast<fm::forms::CommandButton*>(
      static_cast<fm::ole::Extender*>(form->control("Command1").get())->control());
  ASSERT_TRUE(button);
  fm::forms::put(form->control("Frame1"), "Enabled", Variant(false));
  button->click();
  EXPECT_EQ(joined(), "");
  fm::forms::put(form->control("Frame1"), "Enabled", Variant(true));
  button->click();
  EXPECT_EQ(joined(), "Command1_Click");
  form->set_enabled(false);
  button->click();
  EXPECT_EQ(joined(), "Command1_Click");
}

// What a control raises while its settings load reaches no handler of the form; afterwards its events do.
TEST_F(UserControlTest, EventsRaisedWhileLoadingReachNoHandlerOfTheForm) {
  TestForm* form = declare("Form1",
                           "Form Form1\n"
                           "  Begin Test.Probe Probe1\n    Raise = True\n  End\n"
                           "End\n");
  form->on("Probe1_Changed", [](EventArgs&) { trace().push_back("Probe1_Changed"); });
  ASSERT_EQ(form->Load(), S_OK);
  EXPECT_EQ(joined(), "Initialize, ReadProperties");
  trace().clear();
  fm::forms::call(form->control("Probe1"), "Raise");
  EXPECT_EQ(joined(), "Probe1_Changed");
}

}  // namespace
}  // namespace formstest
