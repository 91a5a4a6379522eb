// ErrorCatcher: registers with the error service as a handler and, for every error any block reports, fires
// RunBlock, appends a line to its log file, shows the error (a label, a growing list or a message box) and fires
// ErrorTrapped and ControlOut. It reports nothing itself.
#pragma once

#include <memory>
#include <string>

#include "core/client/ErrorServiceClient.h"
#include "platform/services/ErrorService.h"
#include "system/flerror/ErrBaseCtrl.h"
#include "system/flerror/ErrorLog.h"

namespace flerror {

enum KV_ERR_FROMAT : LONG { kvNoUI = 0, kvLabel = 1, kvList = 2, kvMsgBox = 3 };

inline constexpr const char* kNoErrorsText = "NO ERRORS";
inline constexpr const char* kDefaultLogName = "errorlog.txt";
inline constexpr DISPID EVENT_ErrorTrapped = 6;

// One handler entry with the service: made at window creation in run mode, removed at its destruction.
class ErrorHandlerRegistration {
 public:
  explicit ErrorHandlerRegistration(IUnknown* handler);
  ~ErrorHandlerRegistration();
  ErrorHandlerRegistration(const ErrorHandlerRegistration&) = delete;
  ErrorHandlerRegistration& operator=(const ErrorHandlerRegistration&) = delete;
  // Whether the service gave an entry.
  bool active() const { return m_entry != nullptr; }

 private:
  fm::ErrorServiceClient m_client;  // the connection stays while the entry does
  fm::ComPtr<IErrorService> m_service;
  fm::ComPtr<IErrorHandlerEntry> m_entry;
};

class CFlErrorCtrl final : public ErrBlock<CFlErrorCtrl>, public ICustomErrorHandler {
 public:
  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();

  CFlErrorCtrl();
  ~CFlErrorCtrl() override;

  HRESULT QueryInterface(const IID& riid, void** ppv) override { return ControlBase::QueryInterface(riid, ppv); }
  ULONG AddRef() override { return ControlBase::AddRef(); }
  ULONG Release() override { return ControlBase::Release(); }

  // ICustomErrorHandler: frees ctrlName, never errMsg.
  HRESULT ProcessErrorCode(BSTR ctrlName, LONG errCode, BSTR errMsg) override;

  // ---- Members, in the table's order -------------------------------------------------------------------------
  HRESULT get_Enable(VARIANT_BOOL* out);
  HRESULT put_Enable(VARIANT_BOOL value);
  HRESULT put_Clear(const VARIANT& value);
  HRESULT get_DisplayFormat(LONG* out);
  HRESULT put_DisplayFormat(LONG value);
  HRESULT get_ShowCtrlName(VARIANT_BOOL* out);
  HRESULT put_ShowCtrlName(VARIANT_BOOL value);
  HRESULT get_LogToFile(VARIANT_BOOL* out);
  HRESULT put_LogToFile(VARIANT_BOOL value);
  HRESULT get_ErrorCode(LONG* out);
  HRESULT get_ErrorMsg(BSTR* out);
  HRESULT get_FileName(BSTR* out);
  HRESULT put_FileName(BSTR value);
  HRESULT put_ErrorInput(VARIANT_BOOL value);

  void DoPropExchange(fm::ctl::PropExchange& px) override;
  HRESULT SetExtent(DWORD aspect, SIZEL* size) override;

  // The edit window that shows the errors (none until the control window exists).
  HWND display() const { return m_display; }
  bool log_open() const { return m_log.is_open(); }
  bool registered() const { return m_registration && m_registration->active(); }

 protected:
  void* query_extra(const IID& riid) override;
  LONG GroupOfDispid(DISPID dispid) override;
  void ExecuteBlock() override { ApplyInputs(); }
  void ApplyInputs() override;
  void OnResetState() override;
  void OnLoaded() override;
  bool OnCreate() override;
  void OnDestroy() override;
  void OnDraw(HDC dc, const RECT& bounds, const RECT& invalid) override;
  bool OnWindowMessage(UINT msg, WPARAM w, LPARAM l, LRESULT& result) override;
  void OnStockPropertyChanged(DISPID dispid) override;

 private:
  void TrapError();
  void OpenLog();
  void CloseLog();
  std::string shown_line() const;
  void set_run_time_visibility();
  void size_for_format();
  bool shows_window() const { return m_display_format == kvLabel || m_display_format == kvList; }

  fm::ErrorServiceClient m_connection;  // the block's own reference, construction to destruction
  BOOL m_enable = TRUE;
  BOOL m_effective_enable = TRUE;
  LONG m_display_format = kvMsgBox;
  BOOL m_show_ctrl_name = TRUE;
  BOOL m_log_to_file = TRUE;
  std::string m_file_name = kDefaultLogName;     // as requested: stored, persisted, compared
  std::string m_applied_name = kDefaultLogName;  // the request last applied
  std::string m_resolved_name;                   // the applied name made absolute by its first open
  BOOL m_error_input = TRUE;
  LONG m_error_code = 0;
  std::string m_error_msg = kNoErrorsText;
  std::string m_control_name;
  int m_list_lines = 0;
  ErrorLog m_log;
  std::unique_ptr<ErrorHandlerRegistration> m_registration;
  HWND m_display = nullptr;
  HFONT m_font = nullptr;
  HBRUSH m_back_brush = nullptr;
};

}  // namespace flerror
