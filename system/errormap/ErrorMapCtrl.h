// FMErrorMap: a run turns ErrorCode into ErrorMessage, by the code's family: the board library's own text file,
// the fixed tables, or the system's texts.
#pragma once

#include "platform/ole/PropertyFrame.h"
#include "system/base/SystemBlock.h"

#include <vector>

namespace fmsystem {

class CFMErrorMapCtrl final : public SystemBlock<CFMErrorMapCtrl> {
 public:
  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();
  enum Dispid : DISPID { DISPID_ErrorCode = 1, DISPID_ErrorMessage, DISPID_Operate };

  CFMErrorMapCtrl();

  HRESULT get_ErrorCode(LONG* out) { *out = m_error_code; return S_OK; }
  HRESULT put_ErrorCode(LONG v) {
    m_error_code = v;
    return input(DISPID_ErrorCode);
  }
  HRESULT get_ErrorMessage(BSTR* out) { *out = fm::alloc_bstr_utf8(m_error_message); return S_OK; }
  HRESULT Operate(BSTR* out) {
    *out = fm::alloc_bstr_utf8(run_now(m_error_message));
    return S_OK;
  }

  static constexpr std::size_t kBoardSlots = 700;

 protected:
  LONG GroupOfDispid(DISPID dispid) override {
    return dispid == DISPID_ErrorCode ? 3 : CFMBaseMathCtrl::GroupOfDispid(dispid);
  }
  void ExecuteBlock() override;
  void DoPropExchange(fm::ctl::PropExchange& px) override;

 private:
  // The text of the code, when its family has one.
  std::optional<std::string> text_of(LONG code);
  std::string board_text(LONG code);
  // Fills the slots from "fmercode.txt" once; false when the file is missing or a line is malformed.
  bool read_board_texts();

  LONG m_error_code = 0;
  std::string m_error_message;
  std::vector<std::string> m_board_texts;  // no slots until the first board code
  bool m_board_read_ok = false;
};

class CFMErrorMapPropPage final : public fm::ole::PropertyPage {
 public:
  CFMErrorMapPropPage();
};

}  // namespace fmsystem
