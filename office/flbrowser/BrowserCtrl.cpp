/*
 * Wraps a web browser object in an ActiveX control that runs as one block of a diagram. Property
 * setters keep their value in a member and pass it on to the browser when one exists. Address,
 * SourceHTML and ControlIn report their arrival to m_protocol, whose callback starts Run. Run
 * fires RunBlock, navigates or writes HTML, then reports the status and fires ControlOut. Browser
 * notifications come back through the On... handlers, which refresh the cached state and pass it
 * on as events. HTML or a title set before a document exists waits behind a pending flag until
 * OnDocumentComplete.
 */
#include "office/flbrowser/BrowserCtrl.h"

#include "office/flbrowser/BrowserLayout.h"
#include "office/flbrowser/BrowserStream.h"
#include "office/flbrowser/BrowserWindow.h"
#include "office/flbrowser/FlBrowserClasses.h"
#include "platform/com/ErrorInfo.h"
#include "platform/ole/PropertyFrame.h"
#include "platform/services/Help.h"
#include "platform/win/Window.h"

namespace fmbrowser {

namespace {

// Serves as the default address and as the page loaded when HTML or a title needs a document to go
// into.
constexpr const char* kBlank = "about:blank";
constexpr DWORD kHelpContext = 758;
// In pixels; InitNew converts them to HIMETRIC for the extent.
constexpr LONG kWidth = 301, kHeight = 153;

// The numbers follow from the order, from kAddress = 1 to kQuickHelp = 29. Inserting a name in the
// middle would renumber those after it, while clients bound early keep calling the old numbers.
enum : DISPID {
  kAddress = 1, kNavigate, kOffline, kReadyState, kRegisterAsDropTarget, kSilent, kStatusCode, kBusy, kGoBack,
  kGoForward, kGoHome, kGoSearch, kRefreshPage, kStop, kControlIn, kCancelBlock, kPropertyValid, kFlowmeshInfo,
  kShowPropertyPages, kBrowserObject, kShowToolbar, kShowStatusbar, kSourceHTML, kTitle, kStatusText,
  kProgressPercent, kActualAddress, kShowHelp, kQuickHelp
};

// The caller owns the returned string. A null allocation is reported as out of memory, not as an
// empty text.
HRESULT out_text(const std::string& text, BSTR* out) {
  if (!out) return E_POINTER;
  *out = fm::alloc_bstr_utf8(text);
  return *out ? S_OK : E_OUTOFMEMORY;
}

// VARIANT_TRUE is -1, so a C++ bool is mapped here and not cast.
HRESULT out_bool(bool value, VARIANT_BOOL* out) {
  if (!out) return E_POINTER;
  *out = value ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT out_long(LONG value, LONG* out) {
  if (!out) return E_POINTER;
  *out = value;
  return S_OK;
}

// The variant points at the caller's flag and holds no copy, so what an event handler writes lands
// directly in it. The flag must outlive the variant.
fm::Variant by_ref(VARIANT_BOOL* flag) {
  fm::Variant v;
  v.vt = VT_BOOL | VT_BYREF;
  v.pboolVal = flag;
  return v;
}

}  // namespace

// ---- Tables -------------------------------------------------------------------------------------------------------

const fm::DispatchTable& BrowserCtrl::dispatch_table() {
  using M = fm::Members<BrowserCtrl>;
  using C = BrowserCtrl;
  // Built once, on the first call. GoBack to ControlIn are put-only: assigning any value is the
  // command. For PropertyValid and FlowmeshInfo the last type is that of the index argument, which
  // comes before the value in the setter.
  static const fm::DispatchTable table = flbrowser_classes().dispatch_table(
      "Browser",
      {
          M::prop<&C::get_Address, &C::put_Address, VT_BSTR>("Address", kAddress),
          M::method<&C::Navigate, VT_EMPTY, VT_BSTR>("Navigate", kNavigate),
          M::prop<&C::get_Offline, &C::put_Offline, VT_BOOL>("Offline", kOffline),
          M::get<&C::get_ReadyState, VT_I4>("ReadyState", kReadyState),
          M::prop<&C::get_RegisterAsDropTarget, &C::put_RegisterAsDropTarget, VT_BOOL>("RegisterAsDropTarget",
                                                                                       kRegisterAsDropTarget),
          M::prop<&C::get_Silent, &C::put_Silent, VT_BOOL>("Silent", kSilent),
          M::get<&C::get_StatusCode, VT_I4>("StatusCode", kStatusCode),
          M::get<&C::get_Busy, VT_BOOL>("Busy", kBusy),
          M::put<&C::put_GoBack, VT_VARIANT>("GoBack", kGoBack),
          M::put<&C::put_GoForward, VT_VARIANT>("GoForward", kGoForward),
          M::put<&C::put_GoHome, VT_VARIANT>("GoHome", kGoHome),
          M::put<&C::put_GoSearch, VT_VARIANT>("GoSearch", kGoSearch),
          M::put<&C::put_RefreshPage, VT_VARIANT>("RefreshPage", kRefreshPage),
          M::put<&C::put_Stop, VT_VARIANT>("Stop", kStop),
          M::put<&C::put_ControlIn, VT_VARIANT>("ControlIn", kControlIn),
          M::prop<&C::get_CancelBlock, &C::put_CancelBlock, VT_BOOL>("CancelBlock", kCancelBlock),
          M::prop<&C::get_PropertyValid, &C::put_PropertyValid, VT_BOOL, VT_I4>("PropertyValid", kPropertyValid),
          M::prop<&C::get_FlowmeshInfo, &C::put_FlowmeshInfo, VT_VARIANT, VT_VARIANT>("FlowmeshInfo", kFlowmeshInfo),
          M::method<&C::ShowPropertyPages, VT_EMPTY>("ShowPropertyPages", kShowPropertyPages),
          M::get<&C::get_BrowserObject, VT_DISPATCH>("BrowserObject", kBrowserObject),
          M::prop<&C::get_ShowToolbar, &C::put_ShowToolbar, VT_BOOL>("ShowToolbar", kShowToolbar),
          M::prop<&C::get_ShowStatusbar, &C::put_ShowStatusbar, VT_BOOL>("ShowStatusbar", kShowStatusbar),
          M::prop<&C::get_SourceHTML, &C::put_SourceHTML, VT_BSTR>("SourceHTML", kSourceHTML),
          M::prop<&C::get_Title, &C::put_Title, VT_BSTR>("Title", kTitle),
          M::get<&C::get_StatusText, VT_BSTR>("StatusText", kStatusText),
          M::get<&C::get_ProgressPercent, VT_I4>("ProgressPercent", kProgressPercent),
          M::get<&C::get_ActualAddress, VT_BSTR>("ActualAddress", kActualAddress),
          M::method<&C::ShowHelp, VT_EMPTY>("ShowHelp", kShowHelp),
          M::method<&C::QuickHelp, VT_EMPTY>("QuickHelp", kQuickHelp),
      });
  return table;
}

const fm::EventTable& BrowserCtrl::event_table() {
  // The type lists give the number and order of arguments that the On... handlers must pass. The
  // VT_BYREF entries are those through which a handler can answer, such as the cancel flag of
  // BeforeNavigate.
  static const fm::EventTable table = flbrowser_classes().event_table(
      "Browser", {
                     {"BeforeNavigate", ev::BeforeNavigate, {VT_VARIANT, VT_VARIANT, VT_VARIANT, VT_BOOL | VT_BYREF}},
                     {"DocumentComplete", ev::DocumentComplete, {VT_VARIANT}},
                     {"DownloadBegin", ev::DownloadBegin, {}},
                     {"DownloadComplete", ev::DownloadComplete, {}},
                     {"NavigateComplete", ev::NavigateComplete, {VT_VARIANT}},
                     {"NewWindow", ev::NewWindow, {VT_DISPATCH | VT_BYREF, VT_BOOL | VT_BYREF}},
                     {"ProgressChange", ev::ProgressChange, {VT_I4, VT_I4}},
                     {"StatusTextChange", ev::StatusTextChange, {VT_BSTR}},
                     {"TitleChange", ev::TitleChange, {VT_BSTR}},
                     {"ControlOut", ev::ControlOut, {}},
                     {"InvalidateGroup", ev::InvalidateGroup, {VT_I4}},
                     {"ValidateGroup", ev::ValidateGroup, {VT_I4}},
                     {"RunBlock", ev::RunBlock, {}},
                     {"ErrorOut", ev::ErrorOut, {VT_DISPATCH, VT_I4, VT_BSTR}},
                     {"ErrorOccurred", ev::ErrorOccurred, {VT_I4, VT_BSTR}},
                 });
  return table;
}

const fm::ctl::ControlClass& BrowserCtrl::control_class() {
  static const fm::ctl::ControlClass c = flbrowser_classes().control_class("Browser");
  return c;
}

// ---- Construction ------------------------------------------------------------------------------------------------

BrowserCtrl::BrowserCtrl()
    : m_protocol({.validate_group = [this](LONG g) { FireEvent(ev::ValidateGroup, g); },
                  .invalidate_group = [this](LONG g) { FireEvent(ev::InvalidateGroup, g); },
                  .run = [this] { Run(); }}) {
  // The protocol's callbacks above capture this, so the control must stay at one address for as
  // long as m_protocol can call them.
  SetInitialSize(kWidth, kHeight);
}

// The window goes first, while everything its last messages reach is still there.
BrowserCtrl::~BrowserCtrl() { m_window.reset(); }

// Used by the setters of saved properties: it marks the control as needing a save, then tells the
// container that a bound property changed. SourceHTML, Title and CancelBlock are not saved and do
// not come here.
void BrowserCtrl::Changed(DISPID dispid) {
  SetModifiedFlag();
  BoundPropertyChanged(dispid);
}

// ---- IBrowser -----------------------------------------------------------------------------------------------------

HRESULT BrowserCtrl::get_Address(BSTR* out) { return out_text(m_address, out); }

// Does not navigate itself. The address is stored and the HTML input dropped before the arrival is
// marked, because Run, which the protocol can call, reads both to choose what to load.
HRESULT BrowserCtrl::put_Address(BSTR value) {
  m_address = fm::bstr_to_utf8(value);
  m_source_html_input = false;
  m_protocol.MarkInputArrived(BrowserProtocol::kAddress);
  Changed(kAddress);
  return S_OK;
}

// Goes straight to the browser without Run, so neither RunBlock nor ErrorOut fires. The answer is
// S_OK even when navigation fails; the caller finds the failure in StatusCode.
HRESULT BrowserCtrl::Navigate(BSTR url) {
  NavigateTo(fm::bstr_to_utf8(url));
  return S_OK;
}

void BrowserCtrl::NavigateTo(const std::string& url) {
  if (!m_browser) {
    // Without a browser the failure is left in these two members, from which Run fills ErrorOut
    // and ErrorOccurred.
    m_status_code = E_FAIL;
    m_error_text = "Attempt to create Internet Explorer failed";
    return;
  }
  fm::Bstr address(url);
  // Unlike NoteBrowserResult, this stores success too, so a good navigation replaces an earlier
  // failure code.
  m_status_code = m_browser->Navigate(address.get(), nullptr, nullptr, nullptr, nullptr);
  // Taken right after the call, before another COM call on this thread can replace the error info.
  // A failure without a description leaves m_error_text as it was, which is empty during a run.
  const std::string description = fm::take_error_description();
  if (FAILED(m_status_code) && !description.empty()) m_error_text = description;
}

HRESULT BrowserCtrl::get_Offline(VARIANT_BOOL* out) { return out_bool(m_offline, out); }

HRESULT BrowserCtrl::put_Offline(VARIANT_BOOL value) {
  // Any nonzero value counts as true and is passed on as VARIANT_TRUE. Without a browser only the
  // member changes, and AttachBrowser applies it later; Silent works the same way.
  m_offline = value != 0;
  if (m_browser) NoteBrowserResult(m_browser->put_Offline(value ? VARIANT_TRUE : VARIANT_FALSE));
  Changed(kOffline);
  return S_OK;
}

// Asks the browser each time and keeps the answer, so the last known state is still returned once
// the browser is gone. A failed query goes to StatusCode while the getter itself answers S_OK.
HRESULT BrowserCtrl::get_ReadyState(LONG* out) {
  if (m_browser) NoteBrowserResult(m_browser->get_ReadyState(&m_ready_state));
  return out_long(m_ready_state, out);
}

HRESULT BrowserCtrl::get_RegisterAsDropTarget(VARIANT_BOOL* out) { return out_bool(m_register_as_drop_target, out); }

HRESULT BrowserCtrl::put_RegisterAsDropTarget(VARIANT_BOOL value) {
  m_register_as_drop_target = value != 0;
  if (m_browser && m_window) m_window->SetDropTarget(m_register_as_drop_target);
  Changed(kRegisterAsDropTarget);
  return S_OK;
}

HRESULT BrowserCtrl::get_Silent(VARIANT_BOOL* out) { return out_bool(m_silent, out); }

HRESULT BrowserCtrl::put_Silent(VARIANT_BOOL value) {
  m_silent = value != 0;
  if (m_browser) NoteBrowserResult(m_browser->put_Silent(value ? VARIANT_TRUE : VARIANT_FALSE));
  Changed(kSilent);
  return S_OK;
}

HRESULT BrowserCtrl::get_StatusCode(LONG* out) { return out_long(m_status_code, out); }

HRESULT BrowserCtrl::get_Busy(VARIANT_BOOL* out) {
  if (m_browser) {
    // Starts as false, so a failed query reads as not busy.
    VARIANT_BOOL busy = VARIANT_FALSE;
    NoteBrowserResult(m_browser->get_Busy(&busy));
    m_busy = busy != 0;
  }
  return out_bool(m_busy, out);
}

// This and the five setters below are commands: the assigned value is ignored, and without a
// browser nothing happens. A failure is kept in StatusCode and the caller still gets S_OK.
HRESULT BrowserCtrl::put_GoBack(const VARIANT&) {
  if (m_browser) NoteBrowserResult(m_browser->GoBack());
  return S_OK;
}
HRESULT BrowserCtrl::put_GoForward(const VARIANT&) {
  if (m_browser) NoteBrowserResult(m_browser->GoForward());
  return S_OK;
}
HRESULT BrowserCtrl::put_GoHome(const VARIANT&) {
  if (m_browser) NoteBrowserResult(m_browser->GoHome());
  return S_OK;
}
HRESULT BrowserCtrl::put_GoSearch(const VARIANT&) {
  if (m_browser) NoteBrowserResult(m_browser->GoSearch());
  return S_OK;
}
HRESULT BrowserCtrl::put_RefreshPage(const VARIANT&) {
  if (m_browser) NoteBrowserResult(m_browser->Refresh());
  return S_OK;
}
HRESULT BrowserCtrl::put_Stop(const VARIANT&) {
  if (m_browser) NoteBrowserResult(m_browser->Stop());
  return S_OK;
}

// The assignment itself is the signal; its value is not looked at.
HRESULT BrowserCtrl::put_ControlIn(const VARIANT&) {
  m_protocol.MarkInputArrived(BrowserProtocol::kControlIn);
  return S_OK;
}

HRESULT BrowserCtrl::get_CancelBlock(VARIANT_BOOL* out) { return out_bool(m_cancel_block, out); }

// Run reads this right after firing RunBlock, so a handler of that event can still stop the run.
// Run does not clear it, so it also stops later runs until it is set to false.
HRESULT BrowserCtrl::put_CancelBlock(VARIANT_BOOL value) {
  m_cancel_block = value != 0;
  return S_OK;
}

HRESULT BrowserCtrl::get_PropertyValid(LONG dispid, VARIANT_BOOL* out) {
  return out_bool(m_protocol.PropertyValid(dispid), out);
}

HRESULT BrowserCtrl::put_PropertyValid(LONG dispid, VARIANT_BOOL valid) {
  m_protocol.SetGroupValid(dispid, valid != 0);
  return S_OK;
}

// Ownership of the value passes to the caller. The old content of *out is overwritten without
// being cleared, as is usual for an out parameter.
HRESULT BrowserCtrl::get_FlowmeshInfo(const VARIANT& index, VARIANT* out) {
  if (!out) return E_POINTER;
  *out = m_protocol.FlowmeshInfo(index).detach();
  return S_OK;
}

HRESULT BrowserCtrl::put_FlowmeshInfo(const VARIANT& index, const VARIANT& value) {
  m_protocol.PutFlowmeshInfo(index, value);
  return S_OK;
}

// The property frame is modal, so this returns once the user closes it. The two counts of 1 stand
// for the single object and the single page passed.
HRESULT BrowserCtrl::ShowPropertyPages() {
  const CLSID page = CLSID_FlBrowserPpg;
  IUnknown* self = unknown();
  const std::u16string caption = fm::utf8_to_utf16(control_class().user_type_name);
  return OleCreatePropertyFrame(GetSafeOwnerWindow(), 0, 0, caption.c_str(), 1, &self, 1, &page, AmbientLocaleID(), 0,
                                nullptr);
}

HRESULT BrowserCtrl::get_BrowserObject(IDispatch** out) { return m_browser_dispatch.copy_to(out); }

HRESULT BrowserCtrl::get_ShowToolbar(VARIANT_BOOL* out) { return out_bool(m_show_toolbar, out); }

HRESULT BrowserCtrl::put_ShowToolbar(VARIANT_BOOL value) {
  m_show_toolbar = value != 0;
  // Layout takes no argument, so the flag must be set before the call. The same holds for the
  // status bar.
  if (m_window) m_window->Layout();
  Changed(kShowToolbar);
  return S_OK;
}

HRESULT BrowserCtrl::get_ShowStatusbar(VARIANT_BOOL* out) { return out_bool(m_show_statusbar, out); }

HRESULT BrowserCtrl::put_ShowStatusbar(VARIANT_BOOL value) {
  m_show_statusbar = value != 0;
  if (m_window) m_window->Layout();
  Changed(kShowStatusbar);
  return S_OK;
}

// Reads the body of the document now loaded, not the text last assigned, so the two can differ.
// With no document or body, or on a failed read, the result is an empty string and S_OK.
HRESULT BrowserCtrl::get_SourceHTML(BSTR* out) {
  std::string html;
  if (const auto doc = document()) {
    fm::ComPtr<fmweb::IHTMLElement> body;
    if (SUCCEEDED(doc->get_body(body.put())) && body) {
      fm::Bstr inner;
      if (SUCCEEDED(body->get_innerHTML(inner.put()))) html = inner.utf8();
    }
  }
  return out_text(html, out);
}

HRESULT BrowserCtrl::put_SourceHTML(BSTR value) {
  m_source_html = fm::bstr_to_utf8(value);
  // In a wired control the HTML is an input that waits for the run; otherwise it is written at
  // once. The flag goes up before the mark so that a run started by it picks the HTML and not the
  // address.
  if (m_protocol.wired()) {
    m_source_html_input = true;
    m_protocol.MarkInputArrived(BrowserProtocol::kSourceHTML);
  } else {
    WriteHtml();
  }
  return S_OK;
}

HRESULT BrowserCtrl::get_Title(BSTR* out) {
  std::string title;
  if (const auto doc = document()) {
    fm::Bstr t;
    if (SUCCEEDED(doc->get_title(t.put()))) title = t.utf8();
  }
  return out_text(title, out);
}

HRESULT BrowserCtrl::put_Title(BSTR value) {
  m_title = fm::bstr_to_utf8(value);
  if (!m_browser) return S_OK;
  // A title needs a document to go into. The blank page provides one, and OnDocumentComplete sets
  // m_title when it has loaded.
  if (!document()) {
    NavigateTo(kBlank);
    m_pending_title = true;
    return S_OK;
  }
  SetDocumentTitle(m_title);
  return S_OK;
}

HRESULT BrowserCtrl::get_StatusText(BSTR* out) { return out_text(m_status_text, out); }
HRESULT BrowserCtrl::get_ProgressPercent(LONG* out) { return out_long(m_progress_percent, out); }
HRESULT BrowserCtrl::get_ActualAddress(BSTR* out) { return out_text(m_actual_address, out); }

HRESULT BrowserCtrl::ShowHelp() {
  // Help is owned by the window that holds the control, or by none while the control has no
  // window. The install path is expected without a trailing backslash, since one is added here.
  const HWND owner = GetHwnd() ? GetParent(GetHwnd()) : nullptr;
  HtmlHelpA(owner, (m_install_path + "\\Flowmesh.chm").c_str(), HH_HELP_CONTEXT, kHelpContext);
  return S_OK;
}

HRESULT BrowserCtrl::QuickHelp() { return ShowHelp(); }

// ---- The document ---------------------------------------------------------------------------------------------------

fm::ComPtr<fmweb::IHTMLDocument2> BrowserCtrl::document() const {
  // Null when there is no browser, nothing is loaded, or the loaded document is not an HTML one.
  // WriteHtml and put_Title answer a null by loading the blank page, so a document of another kind
  // is replaced.
  if (!m_browser) return nullptr;
  fm::ComPtr<IDispatch> doc;
  if (FAILED(m_browser->get_Document(doc.put())) || !doc) return nullptr;
  return doc.query<fmweb::IHTMLDocument2>();
}

void BrowserCtrl::SetDocumentBody(const std::string& html) {
  const auto doc = document();
  if (!doc) return;
  fm::ComPtr<fmweb::IHTMLElement> body;
  HRESULT hr = doc->get_body(body.put());
  // The call can succeed and still give no body; then nothing is written and the status stays as
  // it was.
  if (SUCCEEDED(hr) && body) {
    fm::Bstr text(html);
    hr = body->put_innerHTML(text.get());
  }
  NoteBrowserResult(hr);
}

void BrowserCtrl::SetDocumentTitle(const std::string& title) {
  if (const auto doc = document()) {
    fm::Bstr text(title);
    NoteBrowserResult(doc->put_title(text.get()));
  }
}

void BrowserCtrl::WriteHtml() {
  if (!m_browser) return;
  // Without a document the write is put off: the blank page is loaded and OnDocumentComplete does
  // the rest.
  if (!document()) {
    NavigateTo(kBlank);
    m_pending_source_html = true;
    return;
  }
  SetDocumentBody(m_source_html);
  // Setting the body starts no navigation, so the browser reports no completion and the event is
  // fired here, with the address of the last page loaded.
  FireEvent(ev::DocumentComplete, m_actual_address);
}

void BrowserCtrl::WriteDesignPage() {
  // Replaces HTML assigned earlier, because WriteHtml and its delayed half both read
  // m_source_html.
  m_source_html = "<HTML><HEAD><TITLE>Blank</TITLE></HEAD><BODY><IMG SRC=\"" + m_install_path +
                  "\\flowmesh20.gif\"></BODY></HTML>";
  WriteHtml();
}

// Keeps failures only, so a later success does not hide one from the same run; Run sets the code
// back to 0. The error description is taken and dropped so that a later NavigateTo does not pick
// it up as its own.
void BrowserCtrl::NoteBrowserResult(HRESULT hr) {
  if (FAILED(hr)) m_status_code = hr;
  fm::take_error_description();
}

// ---- The window ---------------------------------------------------------------------------------------------------

void BrowserCtrl::AttachBrowser(fm::ComPtr<fmweb::IWebBrowser2> browser) {
  // Offline and Silent may have been set or loaded before there was a browser, so they are applied
  // here. An empty pointer also empties m_browser_dispatch, which BrowserObject hands out.
  m_browser = std::move(browser);
  m_browser_dispatch = m_browser.query<IDispatch>();
  if (!m_browser) return;
  m_browser->put_Offline(m_offline ? VARIANT_TRUE : VARIANT_FALSE);
  m_browser->put_Silent(m_silent ? VARIANT_TRUE : VARIANT_FALSE);
}

bool BrowserCtrl::OnCreate() {
  RECT r{};
  GetClientRect(GetHwnd(), &r);
  m_window = BrowserWindow::create(*this, GetHwnd(), r.right - r.left, r.bottom - r.top);
  if (m_window) m_window->SetBackColor(fm::ctl::TranslateColor(AmbientBackColor()));
  // Answers true even when the inner window could not be made; the control then lives on without
  // it, which is why uses of m_window test it first.
  return true;
}

void BrowserCtrl::OnDestroy() {
  // The window goes before the browser pointers, as in the destructor. Later calls find all three
  // empty and fall back to the stored values.
  m_window.reset();
  m_browser = nullptr;
  m_browser_dispatch = nullptr;
}

bool BrowserCtrl::OnWindowMessage(UINT msg, WPARAM, LPARAM l, LRESULT& result) {
  if (msg != WM_SIZE || !m_window) return false;
  // WM_SIZE packs the width in the low word and the height in the high word: 0x0099012D means 301
  // by 153.
  m_window->Resize(LOWORD(static_cast<std::uintptr_t>(l)), HIWORD(static_cast<std::uintptr_t>(l)));
  result = 0;
  return true;
}

void BrowserCtrl::OnAmbientChanged(DISPID dispid) {
  if (dispid == DISPID_AMBIENT_BACKCOLOR && m_window)
    m_window->SetBackColor(fm::ctl::TranslateColor(AmbientBackColor()));
}

// A drop starts the run directly and does not go through the protocol's inputs. In design mode Run
// returns at once, so only the address changes.
void BrowserCtrl::DropFile(const std::string& path) {
  m_address = path;
  m_source_html_input = false;
  Changed(kAddress);
  Run();
}

bool BrowserCtrl::PreTranslateAccelerator(const MSG* msg) {
  return msg && m_window && m_window->PreTranslateKey(*msg);
}

// ---- The sink's effects ---------------------------------------------------------------------------------------------

void BrowserCtrl::FireUrlEvent(DISPID dispid, const VARIANT& url) {
  // The event gets its own copy, so a handler cannot change the browser's value.
  fm::Variant copy = fm::Variant::copy_of(url);
  fire_event(dispid, &copy, 1, nullptr);
}

// The first three values are copies, but the cancel flag is the browser's own, so a handler that
// sets it stops the navigation. The order is that of event_table.
void BrowserCtrl::OnBeforeNavigate(const VARIANT& url, const VARIANT& post_data, const VARIANT& headers,
                                   VARIANT_BOOL* cancel) {
  fm::Variant args[] = {fm::Variant::copy_of(url), fm::Variant::copy_of(post_data), fm::Variant::copy_of(headers),
                        by_ref(cancel)};
  fire_event(ev::BeforeNavigate, args, 4, nullptr);
}

// Both arguments are by reference: a handler can put its own browser object into *window for the
// new page, or set the flag to cancel it.
void BrowserCtrl::OnNewWindow(IDispatch** window, VARIANT_BOOL* cancel) {
  fm::Variant args[2];
  args[0].vt = VT_DISPATCH | VT_BYREF;
  args[0].ppdispVal = window;
  args[1] = by_ref(cancel);
  fire_event(ev::NewWindow, args, 2, nullptr);
}

void BrowserCtrl::OnNavigateComplete(const VARIANT& url) { FireUrlEvent(ev::NavigateComplete, url); }

void BrowserCtrl::OnDocumentComplete(const VARIANT& url) {
  // A URL that is not a string is ignored entirely: no event fires and pending work stays pending.
  if (url.vt != VT_BSTR) return;
  m_actual_address = fm::bstr_to_utf8(url.bstrVal);
  if (m_window) m_window->ShowAddress(m_actual_address);
  if (m_pending_source_html) {
    // The flag is lowered before the write and its event, so a handler that causes another delayed
    // write can raise it again without losing it.
    m_pending_source_html = false;
    SetDocumentBody(m_source_html);
    FireEvent(ev::DocumentComplete, m_actual_address);
  }
  if (m_pending_title) {
    m_pending_title = false;
    SetDocumentTitle(m_title);
  }
  // Fires for the loaded page itself. After a delayed HTML write this is a second
  // DocumentComplete, following the one above for the written content.
  FireUrlEvent(ev::DocumentComplete, url);
}

void BrowserCtrl::OnDownloadBegin() { FireEvent(ev::DownloadBegin); }
void BrowserCtrl::OnDownloadComplete() { FireEvent(ev::DownloadComplete); }

// The percentage is only cached, for ProgressPercent; the event carries the two raw numbers.
void BrowserCtrl::OnProgressChange(LONG progress, LONG maximum) {
  m_progress_percent = progress_percent(progress, maximum);
  FireEvent(ev::ProgressChange, progress, maximum);
}

void BrowserCtrl::OnStatusTextChange(const std::string& text) {
  // Stored before the event fires, so a handler that reads StatusText gets the new text.
  m_status_text = text;
  if (m_window) m_window->ShowStatus(text);
  FireEvent(ev::StatusTextChange, text);
}

void BrowserCtrl::OnTitleChange(const std::string& text) { FireEvent(ev::TitleChange, text); }

// ---- The run --------------------------------------------------------------------------------------------------------

void BrowserCtrl::Run() {
  // Nothing runs in design mode, and no event fires there.
  if (!AmbientUserMode()) return;
  // A handler of the events below may release the container's last reference; this one keeps the
  // control alive until Run returns.
  fm::ComPtr<IDispatch> keep(self_dispatch());
  // Cleared before RunBlock, so that what ErrorOut reports comes from this run and not from an
  // earlier one.
  m_status_code = 0;
  m_error_text.clear();
  FireEvent(ev::RunBlock);
  // A cancelled run validates group 0 and stops there: no ErrorOut, no groups 1, 3 and 4, no
  // ControlOut.
  if (m_cancel_block) {
    FireEvent(ev::ValidateGroup, LONG{0});
    return;
  }
  // The input set last wins: SourceHTML raises the flag in a wired control, while Address or a
  // dropped file lowers it.
  if (m_source_html_input) WriteHtml();
  else NavigateTo(m_address);
  // ErrorOut fires on success too, with status 0, while ErrorOccurred needs a nonzero status.
  // Navigation goes on after the call returns, so the status tells whether it could start, not
  // whether the page arrived.
  FireEvent(ev::ErrorOut, self_dispatch(), m_status_code, m_error_text);
  if (m_status_code != 0) FireEvent(ev::ErrorOccurred, m_status_code, m_error_text);
  for (LONG group : {1, 3, 4}) FireEvent(ev::ValidateGroup, group);
  // Comes last, so that blocks started by it find the groups already validated.
  FireEvent(ev::ControlOut);
}

// ---- Persistence ----------------------------------------------------------------------------------------------------

HRESULT BrowserCtrl::InitNew() {
  m_address = kBlank;
  m_offline = m_silent = m_show_toolbar = m_show_statusbar = false;
  m_register_as_drop_target = true;
  // The extent is kept in HIMETRIC, hundredths of a millimetre: at 96 dpi, 301 by 153 pixels
  // become about 7964 by 4048.
  SIZEL size{fm::ctl::pixels_to_himetric(kWidth), fm::ctl::pixels_to_himetric(kHeight)};
  SetExtent(DVASPECT_CONTENT, &size);
  // Cleared after SetExtent, so that a freshly made control does not count as changed.
  SetModifiedFlag(false);
  return S_OK;
}

HRESULT BrowserCtrl::Load(IStream* stream) {
  if (!stream) return E_POINTER;
  // Read into a local first, so a failed read leaves the control as it was.
  BrowserSettings s;
  const HRESULT hr = read_browser_settings(stream, &s);
  if (FAILED(hr)) return hr;
  SIZEL size{s.extent_cx, s.extent_cy};
  SetExtent(DVASPECT_CONTENT, &size);
  // The members are set directly because the setters would mark the control as modified and the
  // address as an arrived input.
  m_address = s.address;
  m_offline = s.offline;
  m_register_as_drop_target = s.register_as_drop_target;
  m_silent = s.silent;
  m_show_toolbar = s.show_toolbar;
  m_show_statusbar = s.show_statusbar;
  m_protocol.set_designer_tag(std::move(s.tag));
  m_protocol.set_active(true);
  SetModifiedFlag(false);
  return S_OK;
}

HRESULT BrowserCtrl::Save(IStream* stream, BOOL clear_dirty) {
  if (!stream) return E_POINTER;
  BrowserSettings s;
  SIZEL size{};
  GetExtent(DVASPECT_CONTENT, &size);
  s.extent_cx = size.cx;
  s.extent_cy = size.cy;
  s.address = m_address;
  s.offline = m_offline;
  s.register_as_drop_target = m_register_as_drop_target;
  s.silent = m_silent;
  s.show_toolbar = m_show_toolbar;
  s.show_statusbar = m_show_statusbar;
  s.tag = fm::Variant::copy_of(m_protocol.designer_tag());
  const HRESULT hr = write_browser_settings(stream, s);
  // Stays set after a failed write, or when the caller is only saving a copy and passes no
  // clear_dirty.
  if (SUCCEEDED(hr) && clear_dirty) SetModifiedFlag(false);
  return hr;
}

namespace {

// The type set beforehand tells the bag which type to convert to. On failure out is untouched, so
// the caller's earlier value stands.
HRESULT read_item(IPropertyBag* bag, const char16_t* name, VARTYPE vt, fm::Variant& out) {
  fm::Variant v;
  v.vt = vt;
  const HRESULT hr = bag->Read(name, &v, nullptr);
  if (SUCCEEDED(hr)) out = std::move(v);
  return hr;
}

HRESULT write_item(IPropertyBag* bag, const char16_t* name, fm::Variant value) { return bag->Write(name, &value); }

}  // namespace

HRESULT BrowserCtrl::Load(IPropertyBag* bag, IErrorLog*) {
  if (!bag) return E_POINTER;
  fm::Variant v;
  SIZEL size{};
  // Starts from the present size, so a bag that holds only one of _cx and _cy changes only that
  // side. The other settings also keep their values when their item is missing.
  GetExtent(DVASPECT_CONTENT, &size);
  if (SUCCEEDED(read_item(bag, u"_cx", VT_I4, v))) size.cx = v.lVal;
  if (SUCCEEDED(read_item(bag, u"_cy", VT_I4, v))) size.cy = v.lVal;
  SetExtent(DVASPECT_CONTENT, &size);
  if (SUCCEEDED(read_item(bag, u"Address", VT_BSTR, v))) m_address = fm::bstr_to_utf8(v.bstrVal);
  const std::pair<const char16_t*, bool*> flags[] = {{u"Offline", &m_offline},
                                                     {u"RegisterAsDropTarget", &m_register_as_drop_target},
                                                     {u"Silent", &m_silent},
                                                     {u"ShowToolbar", &m_show_toolbar},
                                                     {u"ShowStatusbar", &m_show_statusbar}};
  for (const auto& [name, flag] : flags)
    if (SUCCEEDED(read_item(bag, name, VT_BOOL, v))) *flag = v.boolVal != 0;
  // Comes before the tag because a missing tag returns early; the settings above are applied by
  // then, even though the call answers a failure.
  SetModifiedFlag(false);
  // The tag: its text, then its type; a bag without either answers its failure.
  fm::Variant text, type;
  HRESULT hr = read_item(bag, u"FlowmeshInfo_tag", VT_BSTR, text);
  if (FAILED(hr)) return hr;
  hr = read_item(bag, u"FlowmeshInfo_tag_type", VT_I4, type);
  if (FAILED(hr)) return hr;
  fm::Variant tag = fm::Variant::copy_of(text);
  // Turns the saved text back into its first type: "42" with type 3 (VT_I4) becomes the number 42.
  // Text that does not convert, such as "abc" with the same type, is kept as a string.
  if (type.lVal != VT_BSTR && FAILED(tag.change_type(static_cast<VARTYPE>(type.lVal)))) tag = std::move(text);
  m_protocol.set_designer_tag(std::move(tag));
  return S_OK;
}

HRESULT BrowserCtrl::Save(IPropertyBag* bag, BOOL clear_dirty, BOOL) {
  if (!bag) return E_POINTER;
  SIZEL size{};
  GetExtent(DVASPECT_CONTENT, &size);
  HRESULT hr = S_OK;
  // After the first failure the remaining items are skipped, and that failure is what Save
  // returns.
  const auto put = [&](const char16_t* name, fm::Variant value) {
    if (SUCCEEDED(hr)) hr = write_item(bag, name, std::move(value));
  };
  put(u"_cx", fm::Variant(size.cx));
  put(u"_cy", fm::Variant(size.cy));
  put(u"Address", fm::Variant(m_address));
  put(u"Offline", fm::Variant(m_offline));
  put(u"RegisterAsDropTarget", fm::Variant(m_register_as_drop_target));
  put(u"Silent", fm::Variant(m_silent));
  put(u"ShowToolbar", fm::Variant(m_show_toolbar));
  put(u"ShowStatusbar", fm::Variant(m_show_statusbar));
  fm::Variant text = fm::Variant::copy_of(m_protocol.designer_tag());
  // Noted before change_type makes the variant a string, since Load needs the first type to
  // convert back. A number 42 is saved as "42" and 3; a tag with no text form is left out, with
  // both of its items.
  const VARTYPE type = text.vt;
  if (SUCCEEDED(text.change_type(VT_BSTR))) {
    put(u"FlowmeshInfo_tag", std::move(text));
    put(u"FlowmeshInfo_tag_type", fm::Variant(static_cast<LONG>(type)));
  }
  if (SUCCEEDED(hr) && clear_dirty) SetModifiedFlag(false);
  return hr;
}

}  // namespace fmbrowser
