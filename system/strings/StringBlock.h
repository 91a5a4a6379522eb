// FlString's form of the second-generation base: the math numbering, a cancelled run answered with
// ValidateGroup 0 alone, ErrorOut before StatusReady or ErrorOccurred, the construction failure reported as 14,
// and a ControlIn that only counts as an arrival (it always reads TRUE).
#pragma once

#include "system/base/SystemBlock.h"

#include <string>
#include <string_view>

namespace flstring {

using fmmath::Event;

const fmmath::BaseProfile& string_profile();

// Space, tab, line feed, vertical tab, form feed, carriage return.
std::string_view trim_left(std::string_view s);
std::string_view trim_right(std::string_view s);
inline std::string_view trim(std::string_view s) { return trim_right(trim_left(s)); }

// Positions and lengths count characters, the code points of the UTF-8 text. A byte that begins no valid
// sequence counts as one character and comes back as itself.
std::u32string code_points(std::string_view utf8);
std::string utf8_of(std::u32string_view code_points);

// A text input as its persisted text ("" when it has none); an integer input as its persisted integer (def
// when it has none).
std::string text_setting(const fm::Variant& value);
LONG integer_setting(const fm::Variant& value, LONG def);

template <class T>
class StringBlock : public fmsystem::SystemBlock<T> {
 public:
  // The value is not kept: the put is the arrival, nothing more.
  HRESULT put_ControlIn(const VARIANT&) {
    this->m_input_arrived = TRUE;
    this->m_control_in_arrived = TRUE;
    this->SetGroupValid(this->profile().numbering.ControlIn, TRUE);
    return S_OK;
  }
  // Operate: the work now, whatever the groups and the mode hold, but never inside a run of the same block.
  HRESULT Operate() {
    fm::ComPtr<IDispatch> hold(this->self_dispatch());
    if (++this->m_busy_count == 1) this->ExecuteBlock();
    --this->m_busy_count;
    return S_OK;
  }

 protected:
  explicit StringBlock(LONG numberOfGroups) : fmsystem::SystemBlock<T>(numberOfGroups, string_profile()) {}

  // The protocol's members with this deliverable's ControlIn.
  static fm::MemberList protocol_members() {
    fm::MemberList list = fmmath::protocol_members<T>(string_profile().numbering);
    using B = fmmath::CFMBaseMathCtrl;
    for (fm::MemberDecl& m : list)
      if (m.dispid == string_profile().numbering.ControlIn)
        m = fm::Members<T>::template prop<&B::get_ControlIn, &StringBlock::put_ControlIn, VT_VARIANT>(
            "ControlIn", m.dispid);
    return list;
  }

  // The block's events after the protocol's.
  static std::vector<fm::EventDecl> own_events() { return {}; }

  HRESULT get_bool(bool value, VARIANT_BOOL* out) {
    *out = value ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
};

}  // namespace flstring
