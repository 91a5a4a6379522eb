// FMTime hands on the present moment in up to three forms at once; WhoAmI the signed-in user's and the
// computer's names.
#pragma once

#include "platform/ole/PropertyFrame.h"
#include "system/base/SystemBlock.h"

#include <array>

namespace fmsystem {

// DATE_TIME_FORMAT_TYPE
enum DateTimeFormat : LONG {
  fmNumericDateTime = 0, fmStdDateTime, fmLongDateTime, fmStdDateOnly, fmLongDateOnly, fmTimeOnly,
  fmCustomFormatDateTime,
};
// The format text a FormatIndex put stores, for 1 to 5; nullptr for the others.
const char* FormatOfIndex(LONG index);

class CFMTimeCtrl final : public SystemBlock<CFMTimeCtrl> {
 public:
  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();
  enum Dispid : DISPID {
    DISPID_FormatIndex1 = 1, DISPID_CustomFormat1, DISPID_FormatIndex2, DISPID_CustomFormat2, DISPID_FormatIndex3,
    DISPID_CustomFormat3, DISPID_Value1, DISPID_Value2, DISPID_Value3, DISPID_Operate,
  };

  CFMTimeCtrl();

  template <int K>
  HRESULT get_FormatIndex(LONG* out) { *out = m_format_index[K]; return S_OK; }
  template <int K>
  HRESULT put_FormatIndex(LONG v) {
    m_format_index[K] = v;
    if (const char* format = FormatOfIndex(v)) m_custom_format[K] = format;
    return format_put(DISPID_FormatIndex1 + 2 * K);
  }
  template <int K>
  HRESULT get_CustomFormat(BSTR* out) { *out = fm::alloc_bstr_utf8(m_custom_format[K]); return S_OK; }
  template <int K>
  HRESULT put_CustomFormat(BSTR v) {
    m_custom_format[K] = fm::bstr_to_utf8(v);
    return format_put(DISPID_CustomFormat1 + 2 * K);
  }
  template <int K>
  HRESULT get_Value(VARIANT* out) { return VariantCopy(out, &m_value[K]); }
  template <int K>
  HRESULT put_Value(const VARIANT& v) { return output(m_value[K], v); }
  HRESULT Operate(VARIANT* out) { return operate(m_value[0], out); }

 protected:
  LONG GroupOfDispid(DISPID dispid) override;
  void ExecuteBlock() override;
  void DoPropExchange(fm::ctl::PropExchange& px) override;
  void OnResetState() override;

 private:
  // A format put makes its group valid again without counting as an arriving input: it never runs the block.
  HRESULT format_put(DISPID dispid) {
    setting(dispid);
    SetGroupValid(dispid, TRUE);
    return S_OK;
  }
  void initial_values();

  std::array<LONG, 3> m_format_index{};
  std::array<std::string, 3> m_custom_format;
  std::array<fm::Variant, 3> m_value;
};

class CReadRegistryCtrl final : public SystemBlock<CReadRegistryCtrl> {
 public:
  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();
  enum Dispid : DISPID { DISPID_UserName = 1, DISPID_ComputerName, DISPID_Operate };

  CReadRegistryCtrl();

  HRESULT get_UserName(VARIANT* out) { return VariantCopy(out, &m_user_name); }
  HRESULT put_UserName(const VARIANT& v) { return output(m_user_name, v); }
  HRESULT get_ComputerName(VARIANT* out) { return VariantCopy(out, &m_computer_name); }
  HRESULT put_ComputerName(const VARIANT& v) { return output(m_computer_name, v); }
  HRESULT Operate(VARIANT* out) { return operate(m_user_name, out); }

 protected:
  // It may run through its wires at design time too.
  BOOL CanRun() override { return TRUE; }
  void ExecuteBlock() override;
  void DoPropExchange(fm::ctl::PropExchange& px) override { exchange_base(px); }
  // The library's reset and the initial values, without the base's run state.
  void OnResetState() override;

 private:
  void initial_values();
  fm::Variant m_user_name;
  fm::Variant m_computer_name;
};

// FMStringFormat: a plain control (not a block) with nothing of its own but its About box; nothing uses it.
class CFMStringFormatCtrl final : public fm::ctl::Control<CFMStringFormatCtrl> {
 public:
  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();

 protected:
  void DoPropExchange(fm::ctl::PropExchange& px) override {
    fm::ctl::ExchangeVersion(px, 1, 0);
    fm::ctl::ControlBase::DoPropExchange(px);
  }
  // A white rectangle with an ellipse in it.
  void OnDraw(HDC dc, const RECT& bounds, const RECT& invalid) override;
};

class CFMStringFormatPropPage final : public fm::ole::PropertyPage {
 public:
  CFMStringFormatPropPage();
};

// "General": the first two outputs' formats, each custom text editable only with the custom entry chosen.
class CFMTimePropPage final : public fm::ole::PropertyPage {
 public:
  enum Control : int { IDC_CUSTOM1 = 212, IDC_CUSTOM2 = 213, IDC_FORMAT1 = 218, IDC_FORMAT2 = 219 };
  CFMTimePropPage();

 protected:
  void OnInitPage() override { enable_custom(); }
  void OnControlChanged(int) override { enable_custom(); }

 private:
  void enable_custom();
};

class CReadRegistryPropPage final : public fm::ole::PropertyPage {
 public:
  CReadRegistryPropPage();
};

}  // namespace fmsystem
