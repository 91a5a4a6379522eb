// What the Wire tests host wires among: forms with a Controls collection over a TestContainer, protocol blocks
// that record what the wires put into them, plain controls, and the designer stand-in.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/wire/EnumVariantCompat.h"
#include "core/wire/WireCtrl.h"
#include "core/wire/WireDebugLog.h"
#include "platform/com/ClassRegistry.h"
#include "platform/ctl/Control.h"
#include "testing/TestContainer.h"

namespace wiretest {

using fm::ComPtr;
using fm::Variant;

// The one trace of a test: every event of every placed control ("User1.StatusReady", "Wire1.Action(5)") and
// every protocol call a test block receives ("User1.InputX=5"), in order.
std::vector<std::string>& trace_lines();
void note(const std::string& control, const std::string& text);
// The extender's name of a control ("User1", "Label3(2)").
std::string name_of(fm::ctl::ControlBase* control);

std::string text_of(const VARIANT& v);

// A form: Name and Controls, whose _NewEnum yields the extenders of its container in creation order.
class TestForm final : public fm::DispatchObject<TestForm> {
 public:
  static const fm::DispatchTable& dispatch_table();
  TestForm(std::string name, fm::ole::Container* container) : m_name(std::move(name)), m_container(container) {}
  HRESULT get_Name(BSTR* out);
  HRESULT get_Controls(IDispatch** out);
  std::string m_name;
  fm::ole::Container* m_container;
  bool m_controls_fail = false;
};

class TestControls final : public fm::DispatchObject<TestControls> {
 public:
  static const fm::DispatchTable& dispatch_table();
  explicit TestControls(std::vector<Variant> items) : m_items(std::move(items)) {}
  HRESULT get_NewEnum(IUnknown** out);
  HRESULT get_Count(LONG* out);
  std::vector<Variant> m_items;
};

// How a block behaves when an input arrives.
struct BlockBehaviour {
  bool is_loop = false;
  bool has_initial_value = false;
};

// A protocol block (first-generation rules, simplified): input groups ControlIn (1) and InputX (2); a run fires
// RunBlock, StatusReady (Value = InputX unless a handler set it), ControlOut. Every protocol call is noted.
template <int Kind>
class TestBlockT final : public fm::ctl::Control<TestBlockT<Kind>> {
 public:
  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();

  HRESULT get_InputX(VARIANT* out) { return VariantCopy(out, &m_input); }
  HRESULT put_InputX(const VARIANT& v) {
    m_input.copy_from(v);
    note(name(), "InputX=" + text_of(v));
    m_arrived = true;
    set_valid(2, true);
    return S_OK;
  }
  HRESULT get_Value(VARIANT* out) { return VariantCopy(out, &m_value); }
  HRESULT put_Value(const VARIANT& v) {
    m_value.copy_from(v);
    m_value_put = true;
    return S_OK;
  }
  HRESULT Reset() {
    note(name(), "Reset()");
    return S_OK;
  }
  HRESULT PropagateInitialValue() {
    note(name(), "PropagateInitialValue()");
    run();
    return S_OK;
  }
  HRESULT get_ControlIn(VARIANT* out) {
    out->vt = VT_BOOL;
    out->boolVal = VARIANT_TRUE;
    return S_OK;
  }
  HRESULT put_ControlIn(const VARIANT& v) {
    note(name(), "ControlIn=" + text_of(v));
    m_arrived = true;
    set_valid(1, true);
    return S_OK;
  }
  HRESULT get_PropertyValid(LONG dispid, VARIANT_BOOL* out) {
    const int g = group(dispid);
    *out = g ? (m_valid[g] ? VARIANT_TRUE : VARIANT_FALSE) : VARIANT_TRUE;
    return S_OK;
  }
  HRESULT put_PropertyValid(LONG dispid, VARIANT_BOOL valid) {
    note(name(), "PropertyValid(" + std::to_string(dispid) + "," + std::to_string(valid) + ")");
    if (dispid == 0) {
      if (valid) run_if_valid();
      else if (!m_busy) this->FireEvent(4, 0);
      return S_OK;
    }
    set_valid(group(dispid), valid != 0);
    return S_OK;
  }
  HRESULT get_FlowmeshInfo(const VARIANT& index, VARIANT* out) {
    const auto i = Variant::copy_of(index).to_i4().value_or(0);
    out->vt = VT_BOOL;
    out->boolVal = i == 3 ? behaviour.is_loop : i == 4 ? behaviour.has_initial_value : i == 5 ? m_control_in_wired
                   : i == 6                          ? m_wired
                                                     : 0;
    return S_OK;
  }
  HRESULT put_FlowmeshInfo(const VARIANT& index, const VARIANT& value) {
    const auto i = Variant::copy_of(index).to_i4().value_or(0);
    note(name(), "FlowmeshInfo(" + std::to_string(i) + ")=" + text_of(value));
    if (i == 5) m_control_in_wired = Variant::copy_of(value).to_bool().value_or(false);
    if (i == 6) m_wired = Variant::copy_of(value).to_bool().value_or(false);
    return S_OK;
  }

  BlockBehaviour behaviour;
  // Runs inside the block's run, after RunBlock (a host handler); may put Value.
  std::function<void()> on_run;
  // Extra events fired at the end of a run (DataReady, ErrorOut ...).
  std::function<void()> after_run;

  std::string name() { return name_of(this); }
  void run() {
    if (m_busy) return;
    m_busy = true;
    m_value_put = false;
    this->FireEvent(3);
    if (on_run) on_run();
    if (!m_value_put) m_value = m_input;
    this->FireEvent(2);
    if (after_run) after_run();
    this->FireEvent(1);
    m_arrived = false;
    m_busy = false;
  }
  bool m_control_in_wired = false, m_wired = false;
  Variant m_input, m_value;

 private:
  static int group(LONG dispid) { return dispid == 0x10001 ? 1 : dispid == 1 ? 2 : 0; }
  void run_if_valid() {
    if (m_valid[1] && m_valid[2]) run();
  }
  void set_valid(int g, bool valid) {
    if (!g) return;
    m_valid[g] = valid;
    if (!this->AmbientUserMode()) return;
    if (valid) {
      if (m_arrived && (!m_control_in_wired || g == 1)) run_if_valid();
    } else if (!m_busy) {
      this->FireEvent(4, 0);
    }
  }
  bool m_valid[3] = {true, true, true};
  bool m_arrived = false, m_busy = false, m_value_put = false;
};

using TestBlock = TestBlockT<0>;
// The same without PropagateInitialValue.
using BareBlock = TestBlockT<1>;

// A plain control: no FlowmeshInfo; Text, a Click event and a Change(text) event.
class PlainControl final : public fm::ctl::Control<PlainControl> {
 public:
  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();
  HRESULT get_Text(BSTR* out);
  HRESULT put_Text(BSTR v);
  void click() { FireEvent(1); }
  std::string m_text = "plain";
};

// The designer stand-in: IFlowmesh::LoadAddin (DISPID 14) counts calls and answers S_OK.
int designer_load_addin_calls();
DWORD register_designer_stub();

// One program's forms: each form a TestContainer with a TestForm plugged in.
class Scene {
 public:
  explicit Scene(bool user_mode = true);
  ~Scene();
  // The form (a container) that holds the controls added next; "Form1" is made at start.
  void form(const std::string& name);
  template <class T>
  ComPtr<T> add(const std::string& name, int index = -1) {
    ComPtr<T> c = fm::make_object<T>();
    place(c->unknown(), name, index);
    return c;
  }
  ComPtr<fm::wire::CWireCtrl> wire(const std::string& name, const std::string& source, const std::string& sink,
                                   const std::string& trigger = {}, LONG group = 0, int index = -1);
  // The trace since the last clear, joined with ", ".
  std::string trace() const;
  void clear() { trace_lines().clear(); log_lines.clear(); }
  fm::testing::TestContainer& box(const std::string& form);
  void remove(const std::string& name);
  std::string log() const;  // WireDebugLog lines joined with " | "
  std::vector<std::string> log_lines;

 private:
  void place(IUnknown* control, const std::string& name, int index);
  struct FormBox {
    std::string name;
    std::unique_ptr<fm::testing::TestContainer> box;
    ComPtr<TestForm> form;
  };
  std::vector<FormBox> m_forms;
  FormBox* m_current = nullptr;
  bool m_user_mode;
};

}  // namespace wiretest
