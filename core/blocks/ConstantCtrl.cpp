// The Constant block.
#include "core/blocks/ConstantCtrl.h"

#include "core/blocks/DecimalText.h"

namespace fmcore {

namespace {
enum : DISPID { DISPID_Value = 1, DISPID_DataType = 2, DISPID_DataValue = 3, DISPID_PropagateInitialValue = 4 };
constexpr LONG kHelpContext = 165;
}  // namespace

const fm::DispatchTable& ConstantCtrl::dispatch_table() {
  using M = fm::Members<ConstantCtrl>;
  static const fm::DispatchTable table = block_dispatch_table<ConstantCtrl>(
      "Constant", {
                      M::prop<&ConstantCtrl::get_Value, &ConstantCtrl::put_Value, VT_VARIANT>("Value", DISPID_Value),
                      M::prop<&ConstantCtrl::get_DataType, &ConstantCtrl::put_DataType, VT_I4>("DataType",
                                                                                              DISPID_DataType),
                      M::prop<&ConstantCtrl::get_DataValue, &ConstantCtrl::put_DataValue, VT_BSTR>(
                          "DataValue", DISPID_DataValue),
                      M::method<&ConstantCtrl::PropagateInitialValue, VT_EMPTY>("PropagateInitialValue",
                                                                                DISPID_PropagateInitialValue),
                  });
  return table;
}

const fm::EventTable& ConstantCtrl::event_table() {
  static const fm::EventTable table = block_event_table("Constant");
  return table;
}

const fm::ctl::ControlClass& ConstantCtrl::control_class() {
  static const fm::ctl::ControlClass c = block_control_class("Constant");
  return c;
}

ConstantCtrl::ConstantCtrl() : Block(1) {
  m_help_context_id = kHelpContext;
  m_has_initial_value = TRUE;
}

// ---- Members ---------------------------------------------------------------------------------------------------

HRESULT ConstantCtrl::get_Value(VARIANT* out) { return VariantCopy(out, &m_value); }

// The value's text becomes DataValue; the value and its type are then read back from that text.
HRESULT ConstantCtrl::put_Value(const VARIANT& value) {
  fm::Variant text;
  m_data_value = SUCCEEDED(VariantChangeType(&text, &value, 0, VT_BSTR)) ? fm::bstr_to_utf8(text.bstrVal) : "";
  m_value = ParseConstantText(m_data_value);
  m_data_type = m_value.vt;
  SetModifiedFlag();
  return S_OK;
}

HRESULT ConstantCtrl::get_DataType(LONG* out) {
  *out = m_data_type;
  return S_OK;
}

HRESULT ConstantCtrl::put_DataType(LONG type) {
  if (static_cast<VARTYPE>(type) == m_data_type) return S_OK;
  m_data_type = static_cast<VARTYPE>(type);
  derive_value();
  SetModifiedFlag();
  return S_OK;
}

HRESULT ConstantCtrl::get_DataValue(BSTR* out) {
  *out = fm::alloc_bstr_utf8(m_data_value);
  return S_OK;
}

HRESULT ConstantCtrl::put_DataValue(BSTR text) {
  m_data_value = fm::bstr_to_utf8(text);
  derive_value();
  SetModifiedFlag();
  return S_OK;
}

// The value from DataValue: typed from the text, or the text converted to DataType (a text that does not convert
// stays the text).
void ConstantCtrl::derive_value() {
  if (m_data_type == 0) {
    m_value = ParseConstantText(m_data_value);
    return;
  }
  m_value = fm::Variant(m_data_value);
  VariantChangeType(&m_value, &m_value, 0, m_data_type);
}

// The diagram's start: the value goes down the diagram; ControlOut only when nothing else triggers the block.
HRESULT ConstantCtrl::PropagateInitialValue() {
  RunGuard run(*this);
  if (!run) return S_OK;
  m_cancel_block = FALSE;
  FireBlockEvent(EVENT_RunBlock);
  if (m_cancel_block) return S_OK;
  FireBlockEvent(EVENT_StatusReady);
  if (!m_control_in_wired) FireBlockEvent(EVENT_ControlOut);
  return S_OK;
}

// ---- The run: no status of its own, and a cancelled run fires nothing more -------------------------------------

void ConstantCtrl::ExecuteBlock() {
  RunGuard run(*this);
  if (!run) return;
  m_cancel_block = FALSE;
  FireBlockEvent(EVENT_RunBlock);
  if (m_cancel_block) return;
  FireBlockEvent(EVENT_StatusReady);
  FireBlockEvent(EVENT_ControlOut);
}

// ---- Persistence: the type first, then the text, each applied as its put ---------------------------------------

void ConstantCtrl::DoPropExchange(fm::ctl::PropExchange& px) {
  fm::ctl::ExchangeVersion(px, 1, 1);
  CFMBaseCtrl::DoPropExchange(px);
  USHORT type = m_data_type;
  std::string text = m_data_value;
  fm::ctl::PX_UShort(px, "DataType", type, VT_BSTR);
  fm::ctl::PX_String(px, "DataValue", text, "");
  if (px.is_loading()) {
    put_DataType(type);
    fm::Bstr b(text);
    put_DataValue(b.get());
  }
}

void ConstantCtrl::OnResetState() {
  CFMBaseCtrl::OnResetState();
  m_value.clear();
  m_data_type = 0;
  m_data_value.clear();
  m_help_context_id = kHelpContext;
}

}  // namespace fmcore
