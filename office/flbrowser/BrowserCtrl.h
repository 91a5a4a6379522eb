// Browser, FlBrowser's one block: shows pages and the suite's help in a window on a form over a hosted web view,
// passes the view's navigation events on as its own, and speaks its own form of the component protocol
// (BrowserProtocol): a run navigates to Address or writes SourceHTML into the page.
#pragma once

#include <memory>
#include <string>

#include "core/client/ErrorServiceClient.h"
#include "core/client/LoopStackClient.h"
#include "office/flbrowser/BrowserProtocol.h"
#include "platform/ctl/Control.h"
#include "platform/standins/webview/WebView.h"
#include "platform/win/Messages.h"

namespace fmbrowser {

class BrowserWindow;

// The events of _IBrowserEvents.
namespace ev {
inline constexpr DISPID BeforeNavigate = 1, DocumentComplete = 2, DownloadBegin = 3, DownloadComplete = 4,
                        NavigateComplete = 5, NewWindow = 6, ProgressChange = 7, StatusTextChange = 8,
                        TitleChange = 9, ControlOut = 10, InvalidateGroup = 11, ValidateGroup = 12, RunBlock = 13,
                        ErrorOut = 14, ErrorOccurred = 15;
}

class BrowserCtrl final : public fm::ctl::Control<BrowserCtrl> {
 public:
  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();

  BrowserCtrl();
  ~BrowserCtrl() override;

  // ---- IBrowser, in slot order -----------------------------------------------------------------------------------
  HRESULT get_Address(BSTR* out);
  HRESULT put_Address(BSTR value);
  HRESULT Navigate(BSTR url);
  HRESULT get_Offline(VARIANT_BOOL* out);
  HRESULT put_Offline(VARIANT_BOOL value);
  HRESULT get_ReadyState(LONG* out);
  HRESULT get_RegisterAsDropTarget(VARIANT_BOOL* out);
  HRESULT put_RegisterAsDropTarget(VARIANT_BOOL value);
  HRESULT get_Silent(VARIANT_BOOL* out);
  HRESULT put_Silent(VARIANT_BOOL value);
  HRESULT get_StatusCode(LONG* out);
  HRESULT get_Busy(VARIANT_BOOL* out);
  HRESULT put_GoBack(const VARIANT&);
  HRESULT put_GoForward(const VARIANT&);
  HRESULT put_GoHome(const VARIANT&);
  HRESULT put_GoSearch(const VARIANT&);
  HRESULT put_RefreshPage(const VARIANT&);
  HRESULT put_Stop(const VARIANT&);
  HRESULT put_ControlIn(const VARIANT&);
  HRESULT get_CancelBlock(VARIANT_BOOL* out);
  HRESULT put_CancelBlock(VARIANT_BOOL value);
  HRESULT get_PropertyValid(LONG dispid, VARIANT_BOOL* out);
  HRESULT put_PropertyValid(LONG dispid, VARIANT_BOOL valid);
  HRESULT get_FlowmeshInfo(const VARIANT& index, VARIANT* out);
  HRESULT put_FlowmeshInfo(const VARIANT& index, const VARIANT& value);
  HRESULT ShowPropertyPages();
  HRESULT get_BrowserObject(IDispatch** out);
  HRESULT get_ShowToolbar(VARIANT_BOOL* out);
  HRESULT put_ShowToolbar(VARIANT_BOOL value);
  HRESULT get_ShowStatusbar(VARIANT_BOOL* out);
  HRESULT put_ShowStatusbar(VARIANT_BOOL value);
  HRESULT get_SourceHTML(BSTR* out);
  HRESULT put_SourceHTML(BSTR value);
  HRESULT get_Title(BSTR* out);
  HRESULT put_Title(BSTR value);
  HRESULT get_StatusText(BSTR* out);
  HRESULT get_ProgressPercent(LONG* out);
  HRESULT get_ActualAddress(BSTR* out);
  HRESULT ShowHelp();
  HRESULT QuickHelp();

  // ---- For the window and its event sink ---------------------------------------------------------------------------
  // The hosted web view from the window's start until the window goes; null when none could be made.
  void AttachBrowser(fm::ComPtr<fmweb::IWebBrowser2> browser);
  fmweb::IWebBrowser2* browser() const { return m_browser.get(); }
  // The install folder read when the window started ("" before).
  void set_install_path(std::string path) { m_install_path = std::move(path); }
  const std::string& install_path() const { return m_install_path; }
  bool show_toolbar() const { return m_show_toolbar; }
  bool show_statusbar() const { return m_show_statusbar; }
  bool register_as_drop_target() const { return m_register_as_drop_target; }
  // Navigate with a text (the address box, Go).
  void NavigateTo(const std::string& url);
  // The design-time page: the blank page with the product's picture, written in.
  void WriteDesignPage();
  // A web view call made from the window (a button): a failure sets StatusCode.
  void NoteBrowserResult(HRESULT hr);
  // A file dropped on the window: it becomes Address and the block runs at once, outside the group rules.
  void DropFile(const std::string& path);

  // The sink's effects, event by event.
  void OnBeforeNavigate(const VARIANT& url, const VARIANT& post_data, const VARIANT& headers, VARIANT_BOOL* cancel);
  void OnNewWindow(IDispatch** window, VARIANT_BOOL* cancel);
  void OnNavigateComplete(const VARIANT& url);
  void OnDocumentComplete(const VARIANT& url);
  void OnDownloadBegin();
  void OnDownloadComplete();
  void OnProgressChange(LONG progress, LONG maximum);
  void OnStatusTextChange(const std::string& text);
  void OnTitleChange(const std::string& text);

  // The control's keyboard pre-translation, offered each key message before the host's loop dispatches it: true
  // when the block took it (Enter in the address box).
  bool PreTranslateAccelerator(const MSG* msg);

  // ---- Persistence: the stream form of docs/flbrowser-stream.md, and the bag by name ------------------------------
  HRESULT InitNew() override;
  HRESULT Load(IStream* stream) override;
  HRESULT Save(IStream* stream, BOOL clear_dirty) override;
  HRESULT Load(IPropertyBag* bag, IErrorLog* log) override;
  HRESULT Save(IPropertyBag* bag, BOOL clear_dirty, BOOL save_all) override;

 protected:
  void DoPropExchange(fm::ctl::PropExchange&) override {}
  bool OnCreate() override;
  void OnDestroy() override;
  bool OnWindowMessage(UINT msg, WPARAM w, LPARAM l, LRESULT& result) override;
  void OnAmbientChanged(DISPID dispid) override;
  void OnHelp() override { ShowHelp(); }

 private:
  void Run();
  void WriteHtml();
  // The current document; null without a view or before its first load.
  fm::ComPtr<fmweb::IHTMLDocument2> document() const;
  void SetDocumentBody(const std::string& html);
  void SetDocumentTitle(const std::string& title);
  // A setting was put: the container hears of it, and the settings are to be saved.
  void Changed(DISPID dispid);
  void FireUrlEvent(DISPID dispid, const VARIANT& url);

  // Settings.
  std::string m_address = "about:blank";
  bool m_offline = false;
  bool m_register_as_drop_target = true;
  bool m_silent = false;
  bool m_show_toolbar = false;
  bool m_show_statusbar = false;
  // State.
  std::string m_actual_address;
  std::string m_status_text;
  LONG m_progress_percent = 0;
  bool m_busy = false;
  LONG m_ready_state = 0;
  std::string m_title;
  std::string m_source_html;
  LONG m_status_code = 0;
  std::string m_error_text = "No Errors";
  bool m_cancel_block = false;
  bool m_pending_source_html = false;
  bool m_pending_title = false;
  bool m_source_html_input = false;
  std::string m_install_path;

  fm::ComPtr<fmweb::IWebBrowser2> m_browser;
  fm::ComPtr<IDispatch> m_browser_dispatch;
  std::unique_ptr<BrowserWindow> m_window;
  fm::ErrorServiceClient m_error_service;
  fm::LoopStackClientRef m_loop_stack;
  BrowserProtocol m_protocol;
};

}  // namespace fmbrowser
