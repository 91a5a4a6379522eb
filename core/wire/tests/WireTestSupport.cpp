/*
 * Builds the forms, blocks and designer that the wire tests run against, and turns what happens
 * among them into lines of text. A Scene puts controls on named forms and attaches the recorder to
 * each, so events and the property puts noted by the controls land in one list in the order they
 * occur. That list, the recorder and the wire state are shared by the whole process, so only one
 * Scene may live at a time; it resets them when built and when destroyed. A test adds controls and
 * wires, calls Initialize on a wire, pumps messages, and compares trace() and log().
 */
#include "core/wire/tests/WireTestSupport.h"

#include "core/wire/LateBound.h"
#include "core/wire/WireProcess.h"
#include "platform/com/Events.h"

namespace wiretest {

using fm::wire::CWireCtrl;

std::vector<std::string>& trace_lines() {
  static std::vector<std::string> lines;
  return lines;
}

void note(const std::string& control, const std::string& text) { trace_lines().push_back(control + "." + text); }

// Strings are quoted, so the text "7" and the number 7 look different in a trace. A boolean is
// True only for VARIANT_TRUE (-1) and False for 0; another value, such as 1, is printed as its
// number, so a wrong boolean shows up.
std::string text_of(const VARIANT& v) {
  const Variant c = Variant::copy_of(v);
  if (c.vt == VT_EMPTY) return "Empty";
  if (c.vt == VT_BOOL) return c.boolVal == VARIANT_TRUE ? "True" : c.boolVal == 0 ? "False" : std::to_string(c.boolVal);
  if (c.vt == VT_DISPATCH) return c.pdispVal ? "object" : "Nothing";
  if (c.vt == VT_BSTR) return "\"" + fm::bstr_to_utf8(c.bstrVal) + "\"";
  // VT_ARRAY is a bit combined with the element type, so it is tested with a mask rather than for
  // equality.
  if (c.vt & VT_ARRAY) return "array";
  if (auto t = c.to_text()) return *t;
  return "?";
}

// The name belongs to the extender that the form wraps around the control, not to the control, so
// a control without one is shown as "?". A control array element gets its index: Text1 with index
// 2 becomes "Text1(2)", the same form that Scene::place gives the recorder.
std::string name_of(fm::ctl::ControlBase* control) {
  ComPtr<IDispatch> x = control->GetExtendedControl();
  std::string name;
  if (!x || !fm::wire::GetStringProperty(x.get(), "Name", name)) return "?";
  Variant i;
  if (fm::wire::GetProperty(x.get(), "Index", &i))
    if (auto n = i.to_i4()) name += "(" + std::to_string(*n) + ")";
  return name;
}

namespace {

constexpr GUID g(const char* text) { return fm::parse_guid(text).value(); }

// Declared early because coclass_of hands the function itself to the descriptor. The library
// description is thus not built until someone asks for it.
const fm::TypeLibDesc& test_library();

// There is one descriptor for each type T. The first call fixes its clsid and name, and arguments
// of later calls for the same T have no effect.
template <class T>
const fm::CoclassDesc& coclass_of(const CLSID& clsid, const char* name) {
  static const fm::CoclassDesc c{clsid, name, &T::dispatch_table(), &T::event_table(), &test_library};
  return c;
}

const fm::TypeLibDesc& test_library() {
  static const fm::TypeLibDesc lib{g("{6A0F5E10-3C2B-4D6E-9F10-5B2A7C3D4E01}"), 1, 0, "WIRETESTLib", {}};
  return lib;
}

// Records every event of a control into the trace, named from its type information.
class Recorder {
 public:
  // Event names are looked up by id in the control's own type information. An event without
  // arguments is noted without parentheses, as in "A.ControlOut".
  void attach(IUnknown* control, std::string name) {
    ComPtr<ITypeInfo> info = fm::source_type_info(control);
    m_connections.push_back(fm::connect_events(control, [name, info](DISPID dispid, DISPPARAMS* params) {
      std::string text = fm::member_name(info.get(), dispid);
      if (params && params->cArgs) {
        text += "(";
        // COM passes arguments last first, so the loop runs down from the highest index to print
        // them in declared order: ErrorOut gives (object,7,"bad"). The comma is left out at index
        // 0, the last one printed.
        for (UINT i = params->cArgs; i-- > 0;) {
          text += text_of(params->rgvarg[i]);
          if (i) text += ",";
        }
        text += ")";
      }
      note(name, text);
    }));
  }
  std::vector<fm::EventConnection> m_connections;
};

Recorder& recorder() {
  static Recorder r;
  return r;
}

// Kept outside the stub because instances are made by the class factory, and the tests hold no
// pointer to one.
int g_load_addin_calls = 0;

class DesignerStub final : public fm::DispatchObject<DesignerStub> {
 public:
  static const fm::DispatchTable& dispatch_table() {
    static const fm::DispatchTable t(fm::wire::IID_IFlowmesh, "IFlowmesh", {
        fm::Members<DesignerStub>::method<&DesignerStub::LoadAddin, VT_EMPTY>("LoadAddin", 14),
    });
    return t;
  }
  HRESULT LoadAddin() {
    ++g_load_addin_calls;
    return S_OK;
  }
};

}  // namespace

// ---- Forms -------------------------------------------------------------------------------------------------

const fm::DispatchTable& TestForm::dispatch_table() {
  using M = fm::Members<TestForm>;
  static const fm::DispatchTable t(g("{6A0F5E10-3C2B-4D6E-9F10-5B2A7C3D4E02}"), "Form", {
      M::get<&TestForm::get_Name, VT_BSTR>("Name", 1),
      M::get<&TestForm::get_Controls, VT_DISPATCH>("Controls", 2),
  });
  return t;
}

HRESULT TestForm::get_Name(BSTR* out) {
  *out = fm::alloc_bstr_utf8(m_name);
  return S_OK;
}

HRESULT TestForm::get_Controls(IDispatch** out) {
  // Lets a test play a form whose list of controls cannot be read. The out pointer is left
  // untouched.
  if (m_controls_fail) return E_FAIL;
  // The list is a snapshot: a control added later is not in a collection already handed out. It
  // holds extenders, since those answer to Name and Index.
  std::vector<Variant> items;
  for (const auto& s : m_container->sites()) items.emplace_back(static_cast<IDispatch*>(s->extender()));
  *out = fm::make_object<TestControls>(std::move(items)).detach();
  return S_OK;
}

const fm::DispatchTable& TestControls::dispatch_table() {
  using M = fm::Members<TestControls>;
  static const fm::DispatchTable t(g("{6A0F5E10-3C2B-4D6E-9F10-5B2A7C3D4E03}"), "Controls", {
      M::get<&TestControls::get_NewEnum, VT_UNKNOWN>("_NewEnum", DISPID_NEWENUM),
      M::get<&TestControls::get_Count, VT_I4>("Count", 1),
  });
  return t;
}

HRESULT TestControls::get_NewEnum(IUnknown** out) {
  // The local pointer gives up its reference on return, so the AddRef below leaves the caller with
  // one of its own.
  auto e = fm::make_object<fm::wire::ListEnumerator>(m_items);
  *out = e->unknown();
  (*out)->AddRef();
  return S_OK;
}

HRESULT TestControls::get_Count(LONG* out) {
  *out = static_cast<LONG>(m_items.size());
  return S_OK;
}

// ---- Blocks ------------------------------------------------------------------------------------------------

template <int Kind>
const fm::DispatchTable& TestBlockT<Kind>::dispatch_table() {
  using T = TestBlockT<Kind>;
  using M = fm::Members<T>;
  static const fm::DispatchTable t(Kind == 0 ? g("{6A0F5E10-3C2B-4D6E-9F10-5B2A7C3D4E10}")
                                             : g("{6A0F5E10-3C2B-4D6E-9F10-5B2A7C3D4E20}"),
                                   "_DTestBlock", [] {
    // ControlIn has the id 0x10001, which appears in the traces as 65537, for example in
    // PropertyValid(65537,0).
    fm::MemberList m{
        M::template prop<&T::get_InputX, &T::put_InputX, VT_VARIANT>("InputX", 1),
        M::template prop<&T::get_Value, &T::put_Value, VT_VARIANT>("Value", 2),
        M::template method<&T::Reset, VT_EMPTY>("Reset", 3),
        M::template prop<&T::get_ControlIn, &T::put_ControlIn, VT_VARIANT>("ControlIn", 0x10001),
        M::template prop<&T::get_PropertyValid, &T::put_PropertyValid, VT_BOOL, VT_I4>("PropertyValid", 0x10008),
        M::template prop<&T::get_FlowmeshInfo, &T::put_FlowmeshInfo, VT_VARIANT, VT_VARIANT>("FlowmeshInfo",
                                                                                            0x10009),
    };
    // Only kind 0 has this method. Without it a head is started by writing False to ControlIn,
    // which is the path the bare block exists to exercise.
    if (Kind == 0) m.push_back(M::template method<&T::PropagateInitialValue, VT_EMPTY>("PropagateInitialValue", 4));
    return m;
  }());
  return t;
}

template <int Kind>
const fm::EventTable& TestBlockT<Kind>::event_table() {
  // The tests fire these events by number, such as FireEvent(2) for StatusReady or FireEvent(4,
  // group) for InvalidateGroup, so changing an id here changes what they test.
  static const fm::EventTable t(Kind == 0 ? g("{6A0F5E10-3C2B-4D6E-9F10-5B2A7C3D4E11}")
                                          : g("{6A0F5E10-3C2B-4D6E-9F10-5B2A7C3D4E21}"),
                                "_DTestBlockEvents", {
      {"ControlOut", 1, {}},
      {"StatusReady", 2, {}},
      {"RunBlock", 3, {}},
      {"InvalidateGroup", 4, {VT_I4}},
      {"ErrorOut", 5, {VT_DISPATCH, VT_I4, VT_BSTR}},
      {"ValidateGroup", 6, {VT_I4}},
      {"DataReady", 7, {}},
  });
  return t;
}

template <int Kind>
const fm::ctl::ControlClass& TestBlockT<Kind>::control_class() {
  static const fm::ctl::ControlClass k{
      &coclass_of<TestBlockT<Kind>>(Kind == 0 ? g("{6A0F5E10-3C2B-4D6E-9F10-5B2A7C3D4E12}")
                                              : g("{6A0F5E10-3C2B-4D6E-9F10-5B2A7C3D4E22}"),
                                    Kind == 0 ? "TestBlock" : "BareBlock"),
      "Test Block", 0x20491, 1, {}};
  return k;
}

// The member templates are defined in this file, so both kinds must be instantiated here for other
// test files to link against them.
template class TestBlockT<0>;
template class TestBlockT<1>;

const fm::DispatchTable& PlainControl::dispatch_table() {
  using M = fm::Members<PlainControl>;
  static const fm::DispatchTable t(g("{6A0F5E10-3C2B-4D6E-9F10-5B2A7C3D4E30}"), "_DPlain", {
      M::prop<&PlainControl::get_Text, &PlainControl::put_Text, VT_BSTR>("Text", 1),
  });
  return t;
}

const fm::EventTable& PlainControl::event_table() {
  // There are no InvalidateGroup or ValidateGroup events here and no PropertyValid above, which
  // makes the wires treat this control as a plain one.
  static const fm::EventTable t(g("{6A0F5E10-3C2B-4D6E-9F10-5B2A7C3D4E31}"), "_DPlainEvents", {
      {"Click", 1, {}},
      {"Change", 2, {VT_BSTR}},
  });
  return t;
}

const fm::ctl::ControlClass& PlainControl::control_class() {
  static const fm::ctl::ControlClass k{
      &coclass_of<PlainControl>(g("{6A0F5E10-3C2B-4D6E-9F10-5B2A7C3D4E32}"), "Plain"), "Plain", 0, 1, {}};
  return k;
}

HRESULT PlainControl::get_Text(BSTR* out) {
  *out = fm::alloc_bstr_utf8(m_text);
  return S_OK;
}

// Notes the put but raises no Change event, so writing to the control adds one line to the trace
// and sets off no wire.
HRESULT PlainControl::put_Text(BSTR v) {
  m_text = fm::bstr_to_utf8(v);
  note(name_of(this), "Text=\"" + m_text + "\"");
  return S_OK;
}

int designer_load_addin_calls() { return g_load_addin_calls; }

// The caller must revoke the returned cookie, or the stub stays registered for the tests that
// follow.
DWORD register_designer_stub() {
  g_load_addin_calls = 0;
  return fm::add_class_object(fm::wire::CLSID_Flowmesh, &fm::create_instance<DesignerStub>);
}

// ---- Scene -------------------------------------------------------------------------------------------------

Scene::Scene(bool user_mode) : m_user_mode(user_mode) {
  trace_lines().clear();
  fm::wire::reset_wire_process_state();
  fm::wire::set_wire_debug_listener([this](const std::string& line) { log_lines.push_back(line); });
  form("Form1");
}

Scene::~Scene() {
  // The recorder lets go first, so the teardown below is not recorded. All containers are then
  // emptied while every form object still exists, because wires may refer to controls on other
  // forms.
  recorder().m_connections.clear();
  for (auto& f : m_forms) f.box.reset();
  m_forms.clear();
  fm::wire::set_wire_debug_listener({});
  fm::wire::reset_wire_process_state();
  trace_lines().clear();
}

void Scene::form(const std::string& name) {
  for (auto& f : m_forms)
    if (f.name == name) {
      m_current = &f;
      return;
    }
  FormBox f;
  f.name = name;
  f.box = std::make_unique<fm::testing::TestContainer>(m_user_mode);
  // The form keeps a plain pointer to its container. That stays good when the FormBox is moved
  // into the list, since the container itself sits behind a unique_ptr.
  f.form = fm::make_object<TestForm>(name, &f.box->container());
  f.box->container().set_form(f.form.get());
  m_forms.push_back(std::move(f));
  m_current = &m_forms.back();
}

// An unknown name falls back to the current form instead of failing.
fm::testing::TestContainer& Scene::box(const std::string& form) {
  for (auto& f : m_forms)
    if (f.name == form) return *f.box;
  return *m_current->box;
}

void Scene::place(IUnknown* control, const std::string& name, int index) {
  m_current->box->add(control, name, index);
  // A negative index means the control is not part of a control array, and its label is then the
  // bare name.
  recorder().attach(control, index < 0 ? name : name + "(" + std::to_string(index) + ")");
}

// Takes the control from the first form that has the name, whichever form is current. An unknown
// name does nothing.
void Scene::remove(const std::string& name) {
  for (auto& f : m_forms)
    if (f.box->site(name)) {
      f.box->remove(name);
      return;
    }
}

ComPtr<CWireCtrl> Scene::wire(const std::string& name, const std::string& source, const std::string& sink,
                              const std::string& trigger, LONG group, int index) {
  // Placed on the current form like any other control, so the wire's Action and Done are recorded
  // too. It is bound by a later Initialize.
  ComPtr<CWireCtrl> w = add<CWireCtrl>(name, index);
  fm::wire::WireFields& f = w->fields();
  if (!trigger.empty()) w->ParseTrigger(trigger);
  w->ParseSource(source);
  w->ParseSink(sink);
  f.source_group = group;
  // Off by default; a test that counts beeps switches it on itself.
  f.beep = false;
  return w;
}

// Reads the process-wide list, whereas log() reads lines kept in this scene. Both give an empty
// string when nothing was recorded.
std::string Scene::trace() const {
  std::string out;
  for (const std::string& l : trace_lines()) out += (out.empty() ? "" : ", ") + l;
  return out;
}

std::string Scene::log() const {
  std::string out;
  for (const std::string& l : log_lines) out += (out.empty() ? "" : " | ") + l;
  return out;
}

}  // namespace wiretest
