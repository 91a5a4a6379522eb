// DVErrorMap: turns a status code into its text: system and COM codes, board-library codes, and the serial and
// X-10 module codes.
#pragma once

#include <string>

#include "daq/blocks/BlockClassMacros.h"
#include "daq/blocks/DVBaseCtrl.h"

namespace fmdaq {

class DVErrorMapCtrl final : public Block<DVErrorMapCtrl> {
 public:
  enum Dispid : DISPID { DISPID_ErrorCode = 1, DISPID_ErrorMessage, DISPID_Operate };

  FM_DAQ_TABLES

  DVErrorMapCtrl();

  HRESULT get_ErrorCode(LONG* out);
  HRESULT put_ErrorCode(LONG value);
  HRESULT get_ErrorMessage(BSTR* out);
  HRESULT Operate(BSTR* out);

 protected:
  LONG GroupOfDispid(DISPID dispid) override;
  BOOL CanRun() override { return AmbientUserMode(); }
  void ExecuteBlock() override;
  void DoPropExchange(fm::ctl::PropExchange& px) override;
  void OnResetState() override;

 private:
  void set_defaults();
  void translate();

  LONG m_error_code = 0;
  std::string m_message;
};

}  // namespace fmdaq
