// The web view stand-in: a web browser control that shows about:blank and local HTML files, with navigation
// events, a history and a document whose title and body can be read and written. No network: any other address
// fails at once. Interfaces are our own, with the identifiers the hosts ask for; members and events are pinned in
// docs/webview-standin.md.
#pragma once

#include "platform/com/Dispatch.h"
#include "platform/com/Unknown.h"

namespace fmweb {

inline constexpr CLSID CLSID_WebView = fm::guid("{8856F961-340A-11D0-A96B-00C04FD705A2}");

struct IHTMLElement : IUnknown {
  static constexpr IID iid_value = fm::guid("{5B1E9D20-7C43-4A8F-B2D6-3E0F9A1C4D57}");
  static constexpr const IID& iid = iid_value;
  using Base = IUnknown;
  virtual HRESULT get_innerHTML(BSTR* out) = 0;
  virtual HRESULT put_innerHTML(BSTR html) = 0;
};

struct IHTMLDocument2 : IUnknown {
  static constexpr IID iid_value = fm::guid("{332C4425-26CB-11D0-B483-00C04FD90119}");
  static constexpr const IID& iid = iid_value;
  using Base = IUnknown;
  virtual HRESULT get_title(BSTR* out) = 0;
  virtual HRESULT put_title(BSTR title) = 0;
  virtual HRESULT get_body(IHTMLElement** out) = 0;
};

// The browser's own interface, in this slot order.
struct IWebBrowser2 : IUnknown {
  static constexpr IID iid_value = fm::guid("{D30C1661-CDAF-11D0-8A3E-00C04FC9E26E}");
  static constexpr const IID& iid = iid_value;
  using Base = IUnknown;
  virtual HRESULT GoBack() = 0;
  virtual HRESULT GoForward() = 0;
  virtual HRESULT GoHome() = 0;
  virtual HRESULT GoSearch() = 0;
  // flags, target frame, post data and headers may be null or missing.
  virtual HRESULT Navigate(BSTR url, const VARIANT* flags, const VARIANT* target, const VARIANT* post_data,
                           const VARIANT* headers) = 0;
  virtual HRESULT Refresh() = 0;
  virtual HRESULT Stop() = 0;
  virtual HRESULT get_Document(IDispatch** out) = 0;  // null before the first document
  virtual HRESULT get_LocationURL(BSTR* out) = 0;
  virtual HRESULT get_Busy(VARIANT_BOOL* out) = 0;
  virtual HRESULT get_ReadyState(LONG* out) = 0;  // 0 before any navigation, 1 loading, 4 complete
  virtual HRESULT get_Offline(VARIANT_BOOL* out) = 0;
  virtual HRESULT put_Offline(VARIANT_BOOL offline) = 0;
  virtual HRESULT get_Silent(VARIANT_BOOL* out) = 0;
  virtual HRESULT put_Silent(VARIANT_BOOL silent) = 0;
};

// Event DISPIDs of the browser's event interface.
namespace event {
inline constexpr DISPID StatusTextChange = 102, DownloadComplete = 104, DownloadBegin = 106, ProgressChange = 108,
                        TitleChange = 113, BeforeNavigate2 = 250, NewWindow2 = 251, NavigateComplete2 = 252,
                        DocumentComplete = 259;
}

}  // namespace fmweb
