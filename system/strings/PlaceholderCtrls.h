// FlFormat and FlMatch: classes that carry their members, input groups, settings, About box and an empty page,
// but whose work only clears the status: they compute nothing and fire no run's events.
#pragma once

#include "platform/ole/PropertyFrame.h"
#include "system/strings/StringBlock.h"

#include <array>

namespace flstring {

template <class T>
class PlaceholderBlock : public StringBlock<T> {
 public:
  // Runs the (empty) work at once, without the busy test.
  HRESULT Operate(LONG* out) {
    this->ExecuteBlock();
    *out = 0;
    return S_OK;
  }

 protected:
  using StringBlock<T>::StringBlock;
  void ExecuteBlock() override { this->ClearStatus(); }
  // An input put makes its group valid without counting as an arrival and without telling the container.
  HRESULT placeholder_input(DISPID dispid) {
    this->SetModifiedFlag();
    this->SetGroupValid(dispid, TRUE);
    return S_OK;
  }
  HRESULT store_text(std::string& into, BSTR value, DISPID dispid) {
    into = fm::bstr_to_utf8(value);
    return placeholder_input(dispid);
  }
  HRESULT store_value(fm::Variant& into, const VARIANT& value, DISPID dispid) {
    if (HRESULT hr = fmmath::copy_value(into, value); FAILED(hr)) return hr;
    return placeholder_input(dispid);
  }
  static HRESULT text_out(const std::string& text, BSTR* out) {
    *out = fm::alloc_bstr_utf8(text);
    return S_OK;
  }
  // The control's own items alone, after the version; no designer tag.
  void exchange_placeholder_base(fm::ctl::PropExchange& px) {
    fm::ctl::ExchangeVersion(px, 1, 0);
    fm::ctl::ControlBase::DoPropExchange(px);
  }
};

class CFlFormatCtrl final : public PlaceholderBlock<CFlFormatCtrl> {
 public:
  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();
  enum Dispid : DISPID { DISPID_Format = 1, DISPID_Input1, DISPID_Output = 11, DISPID_ErrorCode, DISPID_Operate };

  CFlFormatCtrl();

  HRESULT get_Format(BSTR* out) { return text_out(m_format, out); }
  HRESULT put_Format(BSTR v) { return store_text(m_format, v, DISPID_Format); }
  template <int K>
  HRESULT get_Input(VARIANT* out) { return VariantCopy(out, &m_inputs[K]); }
  template <int K>
  HRESULT put_Input(const VARIANT& v) { return store_value(m_inputs[K], v, DISPID_Input1 + K); }
  HRESULT get_Output(BSTR* out) { return text_out(m_output, out); }
  HRESULT put_Output(BSTR v) {
    m_output = fm::bstr_to_utf8(v);
    return output();
  }

 protected:
  LONG GroupOfDispid(DISPID dispid) override;
  void DoPropExchange(fm::ctl::PropExchange& px) override;
  void OnResetState() override;

 private:
  void defaults();
  std::string m_format, m_output;
  std::array<fm::Variant, 9> m_inputs;
};

class CFlMatchCtrl final : public PlaceholderBlock<CFlMatchCtrl> {
 public:
  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();
  enum Dispid : DISPID {
    DISPID_Input = 1, DISPID_Pattern, DISPID_DoesMatch, DISPID_Output1, DISPID_ErrorCode = 13, DISPID_Operate,
  };

  CFlMatchCtrl();

  HRESULT get_Input(BSTR* out) { return text_out(m_input, out); }
  HRESULT put_Input(BSTR v) { return store_text(m_input, v, DISPID_Input); }
  HRESULT get_Pattern(BSTR* out) { return text_out(m_pattern, out); }
  HRESULT put_Pattern(BSTR v) { return store_text(m_pattern, v, DISPID_Pattern); }
  HRESULT get_DoesMatch(VARIANT_BOOL* out) { return get_bool(m_does_match, out); }
  HRESULT put_DoesMatch(VARIANT_BOOL v) {
    m_does_match = v != 0;
    return output();
  }
  template <int K>
  HRESULT get_Output(VARIANT* out) { return VariantCopy(out, &m_outputs[K]); }
  template <int K>
  HRESULT put_Output(const VARIANT& v) { return output(m_outputs[K], v); }

 protected:
  LONG GroupOfDispid(DISPID dispid) override;
  void DoPropExchange(fm::ctl::PropExchange& px) override;
  void OnResetState() override;

 private:
  void defaults();
  std::string m_input, m_pattern;
  bool m_does_match = false;
  std::array<fm::Variant, 9> m_outputs;
};

// "General": the label "String" beside an edit field bound to nothing.
class CFlPlaceholderPropPage final : public fm::ole::PropertyPage {
 public:
  enum Control : int { IDC_LABEL = 201, IDC_STRING };
  CFlPlaceholderPropPage();
};

}  // namespace flstring

namespace flstring {
using CFlFormatPropPage = CFlPlaceholderPropPage;
using CFlMatchPropPage = CFlPlaceholderPropPage;
}  // namespace flstring
