// The Wire control: connects two controls of the process by name. Source, Sink and Trigger are endpoint texts
// (WireText.h); binding turns them into live objects through the process's form table (WireBinding.cpp), the
// trigger's events fire the wire (WireFiring.cpp) and Initialize starts the whole diagram (WireDiagram.cpp).
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "platform/com/ClassRegistry.h"
#include "platform/ctl/Control.h"

namespace fm::wire {

inline constexpr CLSID CLSID_Wire = fm::guid("{DAEFBD66-8F86-11D2-A8A9-00609777F6A9}");
inline constexpr GUID LIBID_WIRELib = fm::guid("{DAEFBD63-8F86-11D2-A8A9-00609777F6A9}");
inline constexpr IID DIID_DWire = fm::guid("{DAEFBD64-8F86-11D2-A8A9-00609777F6A9}");
inline constexpr IID DIID_DWireEvents = fm::guid("{DAEFBD65-8F86-11D2-A8A9-00609777F6A9}");
// The designer object asked at design time to load the IDE's add-in.
inline constexpr CLSID CLSID_Flowmesh = fm::guid("{2EF409C7-C4D7-11D1-8426-00AA001A1953}");
inline constexpr IID IID_IFlowmesh = fm::guid("{2EF409C6-C4D7-11D1-8426-00AA001A1953}");
inline constexpr DISPID kDispidLoadAddin = 14;

// Settings: act like a label, invisible at run time, inside-out, recompose on resize, client site first.
inline constexpr DWORD kWireMiscStatus = 0x22481;

enum WireDispid : DISPID {
  kWireBeep = 1,
  kWireSource = 2,
  kWireSink = 3,
  kWireValue = 4,
  kWireTrigger = 5,
  kWireOneShotEnabled = 6,
  kWireCancel = 7,
  kWireSourceGroup = 8,
  kWireRun = 9,
  kWireInitialize = 10,
};
enum WireEventDispid : DISPID { kWireAction = 1, kWireDone = 2 };

class WireEventSink;

// The per-wire state that binding and firing share. Texts are owned copies, objects counted references.
struct WireFields {
  std::string source_text, source_form, source_control, source_property;
  LONG source_index = -1;
  DISPID source_dispid = DISPID_UNKNOWN;
  ComPtr<IDispatch> source_object;

  std::string sink_text, sink_form, sink_control, sink_member;
  LONG sink_index = -1;
  DISPID sink_dispid = DISPID_UNKNOWN;
  DISPID sink_property_valid = DISPID_UNKNOWN;  // "PropertyValid" on the sink, resolved when binding
  ComPtr<IDispatch> sink_object;
  bool sink_is_method = false;
  bool sink_ignores_property_valid = false;

  std::string trigger_text, trigger_form, trigger_control, trigger_event;
  LONG trigger_index = -1;
  LONG trigger_argument = 0;
  ComPtr<IDispatch> trigger_object;
  std::vector<ComPtr<WireEventSink>> event_sinks;

  bool beep = true;  // construction value; a reset and a load give FALSE
  Variant value = Variant(std::int32_t{0});
  bool enabled = true;
  bool one_shot_enabled = false;
  bool cancel = false;
  std::atomic<long> firing_count{0};
  LONG source_group = 0;
  bool path_invalid = false;
  class CWireCtrl* ring_next = nullptr;  // itself outside any ring

  std::string own_form_name;
  ComPtr<IDispatch> own_form;
  bool breakpoint = false;
  std::string wire_name;
};

class CWireCtrl final : public ctl::Control<CWireCtrl> {
 public:
  static const DispatchTable& dispatch_table();
  static const EventTable& event_table();
  static const ctl::ControlClass& control_class();
  static const CoclassDesc& coclass();

  CWireCtrl();
  ~CWireCtrl() override;

  void DoPropExchange(ctl::PropExchange& px) override;
  void OnSetClientSite() override;
  void OnAmbientChanged(DISPID dispid) override;
  bool OnCreate() override;
  bool ContinueFiring() override;
  std::string AboutText() const override;

  // Members, in the table's order.
  HRESULT get_Beep(VARIANT_BOOL* out);
  HRESULT put_Beep(VARIANT_BOOL value);
  HRESULT get_Source(BSTR* out);
  HRESULT put_Source(BSTR value);
  HRESULT get_Sink(BSTR* out);
  HRESULT put_Sink(BSTR value);
  HRESULT get_Value(VARIANT* out);
  HRESULT put_Value(const VARIANT& value);
  HRESULT get_Trigger(BSTR* out);
  HRESULT put_Trigger(BSTR value);
  HRESULT get_OneShotEnabled(VARIANT_BOOL* out);
  HRESULT put_OneShotEnabled(VARIANT_BOOL value);
  HRESULT get_Cancel(VARIANT_BOOL* out);
  HRESULT put_Cancel(VARIANT_BOOL value);
  HRESULT get_SourceGroup(LONG* out);
  HRESULT put_SourceGroup(LONG value);
  HRESULT Run();
  HRESULT Initialize();
  HRESULT get_WireEnabled(VARIANT_BOOL* out);
  HRESULT put_WireEnabled(VARIANT_BOOL value);

  // The parsers (a put runs DisconnectWire, the parser, ConnectWire; a load only the parser).
  void ParseSource(std::string_view text);
  void ParseSink(std::string_view text);
  void ParseTrigger(std::string_view text);

  const WireFields& fields() const { return m_f; }
  WireFields& fields() { return m_f; }

  // Binding (WireBinding.cpp).
  void ConnectWire();
  void DisconnectWire();
  bool FindOwnForm(std::string* name, ComPtr<IDispatch>* form);
  ComPtr<IDispatch> FindControl(const std::string& form_name, const std::string& control, LONG index);
  const std::string& GetWireName();

  // Firing (WireFiring.cpp).
  void FireWire(const VARIANT* event_value);
  void SetDataPathValid(LONG group, bool invalidate);
  void OnTriggerEvent(DISPID dispid, DISPPARAMS* params);
  void OnSourceInvalidateGroup(DISPID dispid, DISPPARAMS* params);
  void OnSourceValidateGroup(DISPID dispid, DISPPARAMS* params);

 private:
  void put_text(void (CWireCtrl::*parse)(std::string_view), BSTR value);
  void leave_ring();
  void OnGroupEvent(DISPPARAMS* params, bool invalidate);

  WireFields m_f;
  bool m_user_mode = true;  // the ambient user mode, kept current (firing asks it every time)
  bool m_delivering = false;
  std::vector<Variant> m_retired_values;  // Values replaced while the sink's put runs
};

// ---- Process-wide state, shared by every Wire ------------------------------------------------------------------

struct FormRecord {
  Variant saved_enabled = Variant(true);
  std::string name;
  ComPtr<IDispatch> form;
  int wire_count = 0;
  std::vector<ComPtr<IDispatch>> controls;
};

// Every live wire in the order of construction.
const std::vector<CWireCtrl*>& AllWires();
std::vector<FormRecord>& FormTable();
void FillFormControls(FormRecord& record);
ComPtr<IDispatch> FindControlInForm(const FormRecord& record, const std::string& control, LONG index);
// Disconnects every wire and empties the form table.
void UnbindAllWires();
// The name of a control of the form table as the diagram shows it ("Form1.User1", "Form1.Label3^2").
bool GetControlPathName(IDispatch* control, std::string* out);

void WireBusyEnter();
void WireBusyLeave(CWireCtrl* wire);
long FiringWires();

// Diagram start (WireDiagram.cpp).
void InitializeDiagram();
void FinishDiagramInitialization();
void LoadDesignerAddin(CWireCtrl* wire);
bool DiagramInitialized();
bool DiagramInitializationPending();
// Forgets the process-wide flags (per test).
void reset_wire_process_state();

// The deliverable's declaration.
const TypeLibDesc& wire_library();
const Deliverable& wire_deliverable();

}  // namespace fm::wire
