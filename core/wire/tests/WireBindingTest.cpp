// Binding wires to forms and controls, and the trigger's event sink.
#include <gtest/gtest.h>

#include "core/wire/LateBound.h"
#include "core/wire/WireEventSink.h"
#include "core/wire/WireProcess.h"
#include "core/wire/tests/WireTestSupport.h"

namespace {

using namespace wiretest;
using fm::wire::CWireCtrl;

// Joins the control names in the order of the record, so a changed enumeration order shows up as a
// failure. Elements of a control array repeat their name, as in "CKnob1,CKnob1".
std::string names_of(const fm::wire::FormRecord& r) {
  std::string out;
  for (const auto& c : r.controls) {
    std::string n;
    fm::wire::GetStringProperty(c.get(), "Name", n);
    out += (out.empty() ? "" : ",") + n;
  }
  return out;
}

// Adds the index in parentheses when the object has a readable Index, so CKnob1 with index 3 gives
// "CKnob1(3)" and Text1 stays "Text1". A null object gives "none"; -9 marks an Index that does not
// convert to a long.
std::string name_of_object(IDispatch* x) {
  std::string n;
  if (!x) return "none";
  fm::wire::GetStringProperty(x, "Name", n);
  Variant i;
  if (fm::wire::GetProperty(x, "Index", &i)) n += "(" + std::to_string(i.to_i4().value_or(-9)) + ")";
  return n;
}

// Two forms with blocks, a plain control and a control array, as a program would hold them.
struct TwoForms : ::testing::Test {
  // Declared before the control pointers, so they are released before the scene is destroyed.
  Scene s;
  ComPtr<TestBlock> user1, user2;
  ComPtr<PlainControl> text1, knob0, knob3, knob_plain;
  // The order matters to the tests. Wire9 is the first wire created, which puts Form2 ahead of
  // Form1 in the form table and makes Wire9 the first entry of AllWires(). Form1 is made current
  // again at the end, so wires that a test adds without naming a form land there.
  void SetUp() override {
    user1 = s.add<TestBlock>("User1");
    text1 = s.add<PlainControl>("Text1");
    s.form("Form2");
    user2 = s.add<TestBlock>("User2");
    knob0 = s.add<PlainControl>("CKnob1", 0);
    knob3 = s.add<PlainControl>("CKnob1", 3);
    knob_plain = s.add<PlainControl>("Knob");
    s.wire("Wire9", "", "");  // a form is in the table when a wire lives on it
    s.form("Form1");
  }
};

TEST_F(TwoForms, InitializeFillsTheFormTableWithoutWires) {
  auto w = s.wire("Wire1", "Form1.User1.StatusReady:Value", "Form2.User2.InputX");
  s.form("Form2");
  auto w2 = s.wire("Wire2", "Form2.User2.StatusReady:Value", "Form1.User1.InputX");
  w->Initialize();
  auto& table = fm::wire::FormTable();
  ASSERT_EQ(table.size(), 2u);  // in the order of the wires' creation
  EXPECT_EQ(table[0].name, "Form2");
  EXPECT_EQ(names_of(table[0]), "User2,CKnob1,CKnob1,Knob");
  EXPECT_EQ(names_of(table[1]), "User1,Text1");
  // Wire9 from SetUp and Wire2 make two on Form2. The wires are counted here but left out of the
  // control names checked above.
  EXPECT_EQ(table[0].wire_count, 2);
  EXPECT_EQ(table[1].wire_count, 1);
  EXPECT_EQ(name_of_object(w->fields().sink_object.get()), "User2");
  EXPECT_EQ(w->fields().sink_dispid, 1);
  EXPECT_EQ(w->fields().source_dispid, 2);
  // The source and the trigger both come from "User1.StatusReady:Value", so one connection to
  // User1 serves the wire.
  EXPECT_EQ(w->fields().event_sinks.size(), 1u);
  EXPECT_EQ(s.log(), "");
}

TEST_F(TwoForms, ControlsAreFoundByNameWithoutCaseAndByIndex) {
  struct Case {
    const char* sink;
    const char* found;
  } cases[] = {
      {"form2.user2.InputX", "User2"},
      {"Form2.CKnob1(3).Text", "CKnob1(3)"},
      {"Form2.CKnob1.Text", "CKnob1(0)"},   // without an index: the first in enumeration order
      {"Form2.CKnob1(7).Text", "none"},
      {"Form2.Knob(5).Text", "Knob"},       // a control without Index matches any index
      {"User1.InputX", "User1"},            // no form part: the wire's own form
      {"Form3.User1.InputX", "none"},
  };
  std::vector<ComPtr<CWireCtrl>> wires;
  // The wires take their names from the vector's size before the push, Wire0 to Wire6. Source and
  // Trigger stay empty, so just the sink lookup is exercised.
  for (const Case& c : cases) wires.push_back(s.wire("Wire" + std::to_string(wires.size()), "", c.sink));
  // Initialize on one wire binds the others as well; the loop below reads the sinks of wires that
  // were never initialized themselves.
  wires[0]->Initialize();
  for (std::size_t i = 0; i < wires.size(); ++i)
    EXPECT_EQ(name_of_object(wires[i]->fields().sink_object.get()), cases[i].found) << cases[i].sink;
}

// Messages come wire by wire, in the order source, sink, trigger. Source and sink are quoted with
// an index only if one was written, while a trigger control prints -1 for a missing index. Wire2's
// trigger control Form2.Gone(4) is missing, but its source User2 exists, so the event is sought
// there and the message names the event Click. Wire4 has no source to fall back on, so its message
// names the control.
TEST_F(TwoForms, BindingFailuresAreLoggedExactly) {
  s.wire("Wire1", "Form2.Nothing.Changed:Value", "Form2.Nothing(2).InputX");
  s.wire("Wire2", "Form2.User2.Missing", "Form2.CKnob1(3).Missing", "Form2.Gone(4).Click");
  s.wire("Wire3", "Form2.User2.Value", "Form2.User2.NoSuch", "Form2.User2.NoEvent");
  s.wire("Wire4", "", "Form2.Gone.InputX", "Form9.Gone.Click");
  // This is Wire9, created in SetUp. Its empty texts add nothing to the log.
  fm::wire::AllWires()[0]->Initialize();
  EXPECT_EQ(s.log(),
            "Source control Form2.Nothing not found! | Sink control Form2.Nothing(2) not found! | "
            "Trigger control Form2.Nothing(-1) not found! | "
            "Source property Form2.User2.Missing not found! | Sink property Form2.CKnob1(3).Missing not found! | "
            "Trigger event Click not found! | "
            "Sink property Form2.User2.NoSuch not found! | Trigger event NoEvent not found! | "
            "Sink control Form2.Gone not found! | Trigger control Form9.Gone(-1) not found!");
}

TEST_F(TwoForms, ATriggerOfAMissingControlFallsBackToTheSourceEvents) {
  auto w = s.wire("Wire1", "Form2.User2.Value", "Form1.User1.InputX", "Form2.Gone.StatusReady");
  w->Initialize();
  s.clear();
  // Set directly on the field and not through InputX, so the trace starts with the run itself.
  user2->m_input = Variant(std::int32_t{4});
  user2->run();
  // The wire acts inside User2's StatusReady event: User1 takes the 4 and runs to its end before
  // User2 goes on to its own ControlOut.
  EXPECT_EQ(s.trace(), "User2.RunBlock, User2.StatusReady, Wire1.Action(4), User1.InputX=4, User1.RunBlock, "
                       "User1.StatusReady, User1.ControlOut, Wire1.Done, User2.ControlOut");
}

TEST_F(TwoForms, AnUnknownTriggerEventFiresOnEveryEvent) {
  // The event name is unknown but the control exists, so the wire stays connected to User2 and has
  // no single event to filter by. Both events fired below therefore reach Action, with Empty
  // because User2 has no value yet.
  auto w = s.wire("Wire1", "Form2.User2.Value", "Form2.CKnob1(3).Text", "Form2.User2.NoSuch");
  w->Initialize();
  EXPECT_EQ(s.log(), "Trigger event NoSuch not found!");
  s.clear();
  user2->FireEvent(4, 1);  // InvalidateGroup: fires the wire, then invalidates its path
  user2->FireEvent(6, 1);  // ValidateGroup
  EXPECT_EQ(s.trace(), "User2.InvalidateGroup(1), Wire1.Action(Empty), CKnob1(3).Text=\"\", Wire1.Done, "
                       "User2.ValidateGroup(1), Wire1.Action(Empty), CKnob1(3).Text=\"\", Wire1.Done");
}

TEST_F(TwoForms, TheTriggerControlsOwnValidityEventsCount) {
  // Values come from User1, firing and validity from User2.
  auto w = s.wire("Wire1", "Form1.User1.Value", "Form1.Text1.Text", "Form2.User2.ControlOut");
  w->Initialize();
  s.clear();
  // Events 4 and 6 are InvalidateGroup and ValidateGroup. The one from User2, the trigger control,
  // marks the path invalid.
  user2->FireEvent(4, 0);
  EXPECT_TRUE(w->fields().path_invalid);
  // User1 supplies the value but is not the trigger control, so its ValidateGroup must leave the
  // path invalid. The same event from User2 clears it.
  user1->FireEvent(6, 0);
  EXPECT_TRUE(w->fields().path_invalid);
  user2->FireEvent(6, 0);
  EXPECT_FALSE(w->fields().path_invalid);
}

TEST_F(TwoForms, WireNames) {
  auto w = s.wire("Wire1", "", "");
  // The last argument is the control array index. A wire with an index is named with ^ and the
  // number, and its name keeps the case it was given.
  auto w12 = s.wire("wire", "", "", "", 0, 12);
  w->Initialize();
  EXPECT_EQ(w->GetWireName(), "Form1.Wire1");
  EXPECT_EQ(w12->GetWireName(), "Form1.wire^12");
  std::string path;
  // Entry 0 is Form2, whose controls are User2, CKnob1(0), CKnob1(3) and Knob, so position 2 is
  // the array element with index 3.
  ASSERT_TRUE(fm::wire::GetControlPathName(fm::wire::FormTable()[0].controls[2].get(), &path));
  EXPECT_EQ(path, "Form2.CKnob1^3");
}

TEST(WireOwnForm, TheFirstObjectWithControlsAndANameIsTheForm) {
  Scene s;
  auto w = s.wire("Wire1", "", "");
  ComPtr<IDispatch> form;
  std::string name;
  ASSERT_TRUE(w->FindOwnForm(&name, &form));
  EXPECT_EQ(name, "Form1");
  // A form whose Controls cannot be read is passed over (and the controls have no Controls either).
  Scene t;
  auto lone = t.wire("Wire1", "", "");
  // The form still has its name, but reading its Controls now fails, which leaves the search with
  // no candidate.
  static_cast<TestForm*>(t.box("Form1").container().form())->m_controls_fail = true;
  EXPECT_FALSE(lone->FindOwnForm(&name, &form));
  // An empty name passes but is not stored.
  Scene u;
  auto unnamed = u.wire("Wire1", "", "");
  static_cast<TestForm*>(u.box("Form1").container().form())->m_name = "";
  // Seeding the field shows what an empty name does: the search still succeeds, the earlier name
  // stays in the field, and the caller receives "Old".
  unnamed->fields().own_form_name = "Old";
  ASSERT_TRUE(unnamed->FindOwnForm(&name, &form));
  EXPECT_EQ(name, "Old");
}

TEST(WireOwnForm, LosingTheSiteUnbindsEveryWire) {
  Scene s;
  auto user = s.add<TestBlock>("User1");
  auto w1 = s.wire("Wire1", "User1.StatusReady:Value", "User1.InputX");
  auto w2 = s.wire("Wire2", "User1.StatusReady:Value", "User1.InputX");
  w1->Initialize();
  ASSERT_TRUE(w1->fields().sink_object);
  // The local w2 still holds a reference, so the unbinding follows from the wire losing its site
  // and not from its destruction. It reaches Wire1 and empties the form table too.
  s.remove("Wire2");
  EXPECT_FALSE(w1->fields().sink_object);
  EXPECT_TRUE(fm::wire::FormTable().empty());
}

}  // namespace

namespace {

constexpr GUID kOddEvents = fm::guid("{6A0F5E10-3C2B-4D6E-9F10-5B2A7C3D4E41}");
// Offered as a connection point but absent from the coclass description, so a wire cannot learn
// its events.
constexpr GUID kForeign = fm::guid("{6A0F5E10-3C2B-4D6E-9F10-5B2A7C3D4E42}");

// A control without IProvideClassInfo2 whose connection points come as: property notify, an interface its type
// library does not describe, then its event interface.
class OddControl final : public fm::ComObject<IDispatch, IConnectionPointContainer, IProvideClassInfo> {
 public:
  static const fm::DispatchTable& dispatch_table() {
    static const fm::DispatchTable t(fm::guid("{6A0F5E10-3C2B-4D6E-9F10-5B2A7C3D4E40}"), "_DOdd", {
        fm::Members<OddControl>::get<&OddControl::get_Level, VT_I4>("Level", 1),
    });
    return t;
  }
  static const fm::EventTable& event_table() {
    static const fm::EventTable t(kOddEvents, "_DOddEvents", {{"Changed", 1, {}}});
    return t;
  }
  // Ties the dispatch and event tables together. GetClassInfo builds its type information from
  // this, which is how a caller can tell that kOddEvents is the control's event interface.
  static const fm::CoclassDesc& coclass() {
    static const fm::CoclassDesc c{fm::guid("{6A0F5E10-3C2B-4D6E-9F10-5B2A7C3D4E43}"), "Odd", &dispatch_table(),
                                   &event_table(), nullptr};
    return c;
  }
  OddControl()
      : m_notify(fm::make_object<fm::ConnectionPoint>(unknown(), IID_IPropertyNotifySink)),
        m_foreign(fm::make_object<fm::ConnectionPoint>(unknown(), kForeign)),
        m_events(fm::make_object<fm::ConnectionPoint>(unknown(), kOddEvents)) {}
  // Connection points are counted objects that a client may keep longer than the control, so they
  // are detached before the control goes away.
  ~OddControl() override {
    for (auto* p : {m_notify.get(), m_foreign.get(), m_events.get()}) p->detach();
  }
  HRESULT get_Level(LONG* out) { *out = 3; return S_OK; }

  // IDispatch offers no type information, so the event description has to come from GetClassInfo.
  HRESULT GetTypeInfoCount(UINT* n) override { *n = 0; return S_OK; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(const IID& riid, OLECHAR** names, UINT count, LCID, DISPID* ids) override {
    return dispatch_table().get_ids_of_names(riid, names, count, ids);
  }
  HRESULT Invoke(DISPID dispid, const IID& riid, LCID, WORD flags, DISPPARAMS* p, VARIANT* result, EXCEPINFO* e,
                 UINT* a) override {
    return dispatch_table().invoke(this, dispid, riid, flags, p, result, e, a);
  }
  // The order is the point of this class: the event interface comes last, so code that simply took
  // the first point, or the first that is not a property notification, would connect to the wrong
  // one.
  HRESULT EnumConnectionPoints(IEnumConnectionPoints** out) override {
    *out = fm::enum_connection_points({ComPtr<IConnectionPoint>(m_notify.get()), ComPtr<IConnectionPoint>(m_foreign.get()),
                                       ComPtr<IConnectionPoint>(m_events.get())})
               .detach();
    return S_OK;
  }
  HRESULT FindConnectionPoint(const IID& riid, IConnectionPoint** out) override {
    for (auto* p : {m_notify.get(), m_foreign.get(), m_events.get()})
      if (p->interface_id() == riid) return ComPtr<IConnectionPoint>(p).copy_to(out);
    return CONNECT_E_NOCONNECTION;
  }
  HRESULT GetClassInfo(ITypeInfo** out) override {
    *out = fm::coclass_type_info(coclass()).detach();
    return S_OK;
  }
  ComPtr<fm::ConnectionPoint> m_notify, m_foreign, m_events;
};

// A control with no automation at all: its extender has no Object to connect to.
class MuteControl final : public fm::ComObject<IConnectionPointContainer> {
 public:
  HRESULT EnumConnectionPoints(IEnumConnectionPoints**) override { return E_NOTIMPL; }
  HRESULT FindConnectionPoint(const IID&, IConnectionPoint**) override { return CONNECT_E_NOCONNECTION; }
};

TEST(WireEventSink, WithoutClassInfo2TheDescribedDefaultPointIsTaken) {
  Scene s;
  auto odd = fm::make_object<OddControl>();
  s.box("Form1").add(odd->unknown(), "Odd1");
  auto sink = s.add<TestBlock>("A");
  auto w = s.wire("Wire1", "Odd1.Changed:Level", "A.InputX");
  // Adding the control to the form may already have connected a sink here, so the test compares
  // with this count and not with zero.
  const std::size_t notified = odd->m_notify->sink_count();  // the container's own notice sink
  w->Initialize();
  // The control declares the Changed event alone. The missing validity events are reported, yet
  // the wire is still bound.
  EXPECT_EQ(s.log(), "Validation event InvalidateGroup not found! | Validation event ValidateGroup not found!");
  EXPECT_EQ(odd->m_events->sink_count(), 1u);
  EXPECT_EQ(odd->m_foreign->sink_count(), 0u);
  EXPECT_EQ(odd->m_notify->sink_count(), notified);
  // Event 1 is Changed. The wire then reads Level, which is fixed at 3, and puts it into A.InputX.
  odd->m_events->fire(1);
  EXPECT_EQ(sink->m_input.to_i4(), 3);
}

TEST(WireEventSink, AControlWithoutAnObjectIsLogged) {
  Scene s;
  auto mute = fm::make_object<MuteControl>();
  s.box("Form1").add(mute->unknown(), "Mute1");
  auto w = s.wire("Wire1", "", "", "Form1.Mute1.Click");
  auto w2 = s.wire("Wire2", "", "", "Form1.Mute1(2).Click");
  w->Initialize();
  // MuteControl does implement the interface, but the wire looks for it through the extender's
  // Object, which is absent. The second wire shows that a control without Index is found for index
  // 2 as well; the message quotes the trigger as written.
  EXPECT_EQ(s.log(), "Trigger control Form1.Mute1.Click has no IConnectionPointContainer! | "
                     "Trigger control Form1.Mute1(2).Click has no IConnectionPointContainer!");
  // Invoke of the wire's sink answers only IID_NULL.
  auto odd = fm::make_object<OddControl>();
  s.box("Form1").add(odd->unknown(), "Odd1");
  auto w3 = s.wire("Wire3", "", "", "Odd1.Changed");
  // Adding Wire3 unbound the process, so this binds the earlier wires again too. The log was
  // checked before this point.
  w3->Initialize();
  ASSERT_EQ(w3->fields().event_sinks.size(), 1u);
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  EXPECT_EQ(w3->fields().event_sinks[0]->Invoke(1, kForeign, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr),
            DISP_E_UNKNOWNINTERFACE);
}

}  // namespace
