// The common dialog control of the list dialog and its file page: invisible at run time; `ShowOpen` shows the
// file-open dialog with the "|"-separated `Filter`, `FilterIndex` and `Flags`, and leaves the chosen full path in
// `FileName`. A cancel with `CancelError` set raises error 32755 "Cancel was selected.", else returns normally;
// either way `FileName` stays.
#pragma once

#include <string>

#include "platform/ctl/Control.h"

namespace fm::outside {

// The dispatch exception of a cancel with CancelError set (error 32755).
inline constexpr SCODE kCancelSelected = static_cast<SCODE>(0x800A7FF3);

class CommonDialog final : public fm::ctl::Control<CommonDialog> {
 public:
  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();
  void DoPropExchange(fm::ctl::PropExchange& px) override;

  HRESULT get_FileName(BSTR* out);
  HRESULT put_FileName(BSTR value);
  HRESULT get_Filter(BSTR* out);
  HRESULT put_Filter(BSTR value);
  HRESULT get_Flags(LONG* out);
  HRESULT put_Flags(LONG value);
  HRESULT get_CancelError(VARIANT_BOOL* out);
  HRESULT put_CancelError(VARIANT_BOOL value);
  HRESULT get_FilterIndex(SHORT* out);
  HRESULT put_FilterIndex(SHORT value);
  HRESULT ShowOpen();

 private:
  std::string m_file_name;
  std::string m_filter;
  LONG m_flags = 0;
  bool m_cancel_error = false;
  SHORT m_filter_index = 0;
};

}  // namespace fm::outside
