// The web view stand-in's browser and document objects; navigation completes at the next pump of the message
// loop through a hidden window of the browser's own.
#include "platform/standins/webview/WebView.h"

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/com/ClassRegistry.h"
#include "platform/com/ErrorInfo.h"
#include "platform/com/Events.h"
#include "platform/services/Files.h"
#include "platform/services/MachineRoot.h"
#include "platform/ctl/Control.h"
#include "platform/gdi/Gdi.h"
#include "platform/standins/webview/HtmlDocument.h"
#include "platform/standins/webview/HtmlSerializer.h"
#include "platform/standins/webview/PageRenderer.h"
#include "platform/win/Messages.h"
#include "platform/win/Window.h"

namespace fmweb {

namespace {

using V = const VARIANT&;

// Posted by go() to the hidden window with the load's serial in wParam, and answered by
// pump_proc().
constexpr UINT kCompleteLoad = WM_APP + 0x57;
constexpr const char* kPumpClass = "FmWebViewPump";
constexpr const char* kBlank = "about:blank";
// 64 times 2 to the 20th, or 67,108,864 bytes: the limit complete() gives to the file read.
constexpr std::uint64_t kMaxPageBytes = std::uint64_t{64} << 20;
constexpr LONG kUninitialized = 0, kLoading = 1, kComplete = 4;

// A shown page: its address and its tree.
struct Page {
  std::string url;
  std::unique_ptr<HtmlNode> root;
  std::function<void()> changed;  // told of puts through the document, while the page is shown
  // An empty hook means that no view shows this page any more; the tree can still be read and
  // changed through document objects that hold it.
  void tell() {
    if (changed) changed();
  }
};

// Looks at direct children only and returns the first match, else a new empty element at the front
// or the back. The reference survives later insertions, because the vector holds pointers and the
// nodes themselves do not move.
HtmlNode& ensure_child(HtmlNode& parent, const char* name, bool first) {
  for (auto& c : parent.children)
    if (c->kind == HtmlNode::Kind::Element && c->name == name) return *c;
  auto node = std::make_unique<HtmlNode>();
  node->name = name;
  HtmlNode& made = *node;
  parent.children.insert(first ? parent.children.begin() : parent.children.end(), std::move(node));
  return made;
}

// Adds an empty body when the tree has none, so callers always get one. The root is dereferenced
// unchecked and must be set before this is called.
HtmlNode& body_of(Page& page) {
  if (HtmlNode* body = find_element(*page.root, "body")) return *body;
  return ensure_child(*page.root, "body", false);
}

// ---- Document and body -----------------------------------------------------------------------------------------

class BodyElement final : public fm::DispatchObject<BodyElement, IHTMLElement> {
 public:
  static const fm::DispatchTable& dispatch_table();
  explicit BodyElement(std::shared_ptr<Page> page) : m_page(std::move(page)) {}
  HRESULT get_innerHTML(BSTR* out) override {
    if (!out) return E_POINTER;
    *out = fm::alloc_bstr_utf8(inner_html(body_of(*m_page)));
    return *out ? S_OK : E_OUTOFMEMORY;
  }
  // Parses the markup first, then replaces all the body's children at once, which destroys the old
  // nodes. The body is looked up anew on each call rather than remembered, so no object is left
  // with a pointer into a changed tree.
  HRESULT put_innerHTML(BSTR html) override {
    auto nodes = parse_body_fragment(fm::bstr_to_utf8(html));
    // A whole document put as the body keeps its title for the head: the body holds none.
    std::erase_if(nodes, [](const auto& n) { return n->kind == HtmlNode::Kind::Element && n->name == "title"; });
    body_of(*m_page).children = std::move(nodes);
    m_page->tell();
    return S_OK;
  }

 private:
  // Shared with the view and the other document objects: a script may keep this element after the
  // view has moved to another page, and the tree must live as long.
  std::shared_ptr<Page> m_page;
};

class HtmlDocumentObject final : public fm::DispatchObject<HtmlDocumentObject, IHTMLDocument2> {
 public:
  static const fm::DispatchTable& dispatch_table();
  explicit HtmlDocumentObject(std::shared_ptr<Page> page) : m_page(std::move(page)) {}
  HRESULT get_title(BSTR* out) override {
    if (!out) return E_POINTER;
    const HtmlNode* title = find_element(*m_page->root, "title");
    *out = fm::alloc_bstr_utf8(title ? text_content(*title) : std::string());
    return *out ? S_OK : E_OUTOFMEMORY;
  }
  // Creates what is missing on the way: a head placed before the body, and a title within it. The
  // title's former children are all replaced by one text node, so get_title() then gives back just
  // this text.
  HRESULT put_title(BSTR text) override {
    HtmlNode* title = find_element(*m_page->root, "title");
    if (!title) title = &ensure_child(ensure_child(*m_page->root, "head", true), "title", false);
    auto node = std::make_unique<HtmlNode>();
    node->kind = HtmlNode::Kind::Text;
    node->text = fm::bstr_to_utf8(text);
    title->children.clear();
    title->children.push_back(std::move(node));
    m_page->tell();
    return S_OK;
  }
  // Each call makes a new wrapper, but all of them share the page, so a change made through one
  // shows through the others.
  HRESULT get_body(IHTMLElement** out) override {
    if (!out) return E_POINTER;
    *out = fm::make_object<BodyElement>(m_page).detach();
    return S_OK;
  }
  // For the dispatch table: the body as an object.
  HRESULT get_body_object(IDispatch** out) {
    if (!out) return E_POINTER;
    *out = fm::make_object<BodyElement>(m_page).detach();
    return S_OK;
  }

 private:
  std::shared_ptr<Page> m_page;
};

// ---- Addresses -------------------------------------------------------------------------------------------------

bool is_drive_path(const std::string& s) {
  // The separator after the colon is required: "C:a.htm" does not pass, and file_path_of() then
  // takes its colon for a scheme's and returns nullopt.
  return s.size() >= 3 && ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z')) && s[1] == ':' &&
         (s[2] == '\\' || s[2] == '/');
}

// The Windows path of a file address ("file:///C:/a%20b.htm", "C:\a.htm"); nullopt for another scheme.
std::optional<std::string> file_path_of(const std::string& url) {
  // Drive and network paths are already Windows paths and come back untouched, without percent
  // decoding.
  if (is_drive_path(url) || url.rfind("\\\\", 0) == 0) return url;
  std::string rest;
  if (url.size() >= 5 && (url.compare(0, 5, "file:") == 0 || url.compare(0, 5, "FILE:") == 0)) {
    rest = url.substr(5);
    while (!rest.empty() && rest[0] == '/') rest.erase(0, 1);
  } else if (url.find(':') == std::string::npos) {
    rest = url;  // a relative path
  } else {
    return std::nullopt;
  }
  std::string path;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    const char c = rest[i];
    // Gives a hex digit's value or -1; setting bit 0x20 folds upper-case letters to lower case, so
    // both F and f give 15.
    auto hex = [](char h) { return h >= '0' && h <= '9' ? h - '0' : (h | 0x20) >= 'a' && (h | 0x20) <= 'f' ? (h | 0x20) - 'a' + 10 : -1; };
    // Both digits must lie inside the string and be valid, else the percent sign is copied as it
    // stands. "%20" gives 2 * 16 + 0 = 32, a space, and with the loop's own step the index moves
    // past all three characters.
    if (c == '%' && i + 2 < rest.size() && hex(rest[i + 1]) >= 0 && hex(rest[i + 2]) >= 0) {
      path += static_cast<char>(hex(rest[i + 1]) * 16 + hex(rest[i + 2]));
      i += 2;
    } else {
      path += c == '/' ? '\\' : c;
    }
  }
  return path;
}

// ---- The browser -----------------------------------------------------------------------------------------------

LRESULT pump_proc(HWND hwnd, UINT msg, WPARAM w, LPARAM l);

// A control a window hosts: its own window paints the page's body and takes clicks on links.
class WebView final : public fm::ctl::Control<WebView>, public IWebBrowser2 {
 public:
  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();

  WebView() {
    // Registered each time: a second registration is refused harmlessly, and the class is there again after the
    // window classes were reset.
    WNDCLASS wc{};
    wc.lpfnWndProc = &pump_proc;
    wc.lpszClassName = kPumpClass;
    RegisterClass(&wc);
    // Created without WS_VISIBLE and used only to receive the posted end of a load. If this fails,
    // m_pump stays null and go() reports E_FAIL once it gets as far as starting a load.
    m_pump = CreateWindowEx(0, kPumpClass, "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    if (m_pump) SetWindowLongPtr(m_pump, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~WebView() override {
    // Document objects may outlive the view, and the hook captures this, so it must be emptied or
    // a later put would call into a destroyed object.
    if (m_page) m_page->changed = nullptr;
    if (m_pump) {
      // Cleared before the window goes, so that pump_proc() can no longer reach the view.
      SetWindowLongPtr(m_pump, GWLP_USERDATA, 0);
      DestroyWindow(m_pump);
    }
  }

  // One identity for the control's interfaces and the browser's.
  HRESULT QueryInterface(const IID& riid, void** ppv) override { return ControlBase::QueryInterface(riid, ppv); }
  ULONG AddRef() override { return ControlBase::AddRef(); }
  ULONG Release() override { return ControlBase::Release(); }

  // IWebBrowser2
  HRESULT GoBack() override { return step(-1); }
  HRESULT GoForward() override { return step(+1); }
  HRESULT GoHome() override { return go(kBlank, History::Add); }
  HRESULT GoSearch() override { return go(kBlank, History::Add); }
  HRESULT Navigate(BSTR url, const VARIANT*, const VARIANT*, const VARIANT*, const VARIANT*) override {
    return go(fm::bstr_to_utf8(url), History::Add);
  }
  // Reads the shown address again, which drops changes made through the document. History::Keep
  // leaves the list and the position as they are; before the first page there is nothing to do.
  HRESULT Refresh() override { return m_page ? go(m_page->url, History::Keep) : S_OK; }
  HRESULT Stop() override {
    // The message already posted for the load cannot be taken back, but complete() ignores it once
    // m_pending is empty. The page shown before stays, so the state returns to complete when there
    // is one.
    if (!m_pending) return S_OK;
    // The load is dropped; only its end is told.
    m_pending.reset();
    m_busy = false;
    m_ready = m_page ? kComplete : kUninitialized;
    fire(event::DownloadComplete);
    return S_OK;
  }
  // Gives the page on show, which during a load is still the former one. Before the first load
  // completes the result is S_OK with a null object, so callers must test the pointer.
  HRESULT get_Document(IDispatch** out) override {
    if (!out) return E_POINTER;
    *out = m_page ? fm::make_object<HtmlDocumentObject>(m_page).detach() : nullptr;
    return S_OK;
  }
  HRESULT get_LocationURL(BSTR* out) override {
    if (!out) return E_POINTER;
    *out = fm::alloc_bstr_utf8(m_page ? m_page->url : std::string());
    return S_OK;
  }
  HRESULT get_Busy(VARIANT_BOOL* out) override { return flag(m_busy, out); }
  HRESULT get_ReadyState(LONG* out) override {
    if (!out) return E_POINTER;
    *out = m_ready;
    return S_OK;
  }
  HRESULT get_Offline(VARIANT_BOOL* out) override { return flag(m_offline, out); }
  HRESULT put_Offline(VARIANT_BOOL v) override {
    // Any nonzero value counts as true; flag() gives it back as VARIANT_TRUE.
    m_offline = v != 0;
    return S_OK;
  }
  HRESULT get_Silent(VARIANT_BOOL* out) override { return flag(m_silent, out); }
  HRESULT put_Silent(VARIANT_BOOL v) override {
    m_silent = v != 0;
    return S_OK;
  }

  // For the dispatch table.
  HRESULT NavigateByName(BSTR url, V, V, V, V) { return go(fm::bstr_to_utf8(url), History::Add); }

  // The posted end of a load.
  void complete(unsigned serial);

 protected:
  // The extent, then Offline and Silent: what a host's template passes in as the view's first state.
  void DoPropExchange(fm::ctl::PropExchange& px) override {
    ControlBase::DoPropExchange(px);
    // The locals start from the members and are copied back afterwards, so the same lines serve
    // for loading and for saving.
    BOOL offline = m_offline ? TRUE : FALSE, silent = m_silent ? TRUE : FALSE;
    PX_Bool(px, "Offline", offline, FALSE);
    PX_Bool(px, "Silent", silent, FALSE);
    m_offline = offline != 0;
    m_silent = silent != 0;
  }
  void OnDraw(HDC dc, const RECT& bounds, const RECT&) override;
  bool OnWindowMessage(UINT msg, WPARAM w, LPARAM l, LRESULT& result) override;
  void* query_extra(const IID& riid) override {
    // The cast matters: with several base classes the IWebBrowser2 part has its own address, and
    // the bare object pointer would be the wrong one.
    return riid == IWebBrowser2::iid ? static_cast<IWebBrowser2*>(this) : nullptr;
  }

 private:
  // What complete() does with the history once the load ends. It is applied only there, so a
  // cancelled, refused or stopped navigation leaves the list and the position untouched.
  enum class History { Add, Keep, Back, Forward };
  struct Pending {
    std::string url;
    std::optional<std::string> path;  // none: about:blank
    History history;
    unsigned serial;
  };
  static HRESULT flag(bool value, VARIANT_BOOL* out) {
    if (!out) return E_POINTER;
    *out = value ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT step(int by);
  HRESULT go(const std::string& url, History history);
  void follow(const PageRenderer::Link& link);
  // Shared by painting and clicking, so both work with the same places. The layout is kept while
  // the width stays the same and page_changed() has not marked it stale; without a page the
  // renderer is emptied.
  void lay_out(HDC dc, int width) {
    if (!m_page) {
      m_renderer = PageRenderer();
      m_laid_width = -1;
    } else if (m_laid_width != width) {
      m_renderer.layout(dc, body_of(*m_page), width);
      m_laid_width = width;
    }
  }
  // The page's tree changed (a load, or a put through the document): it is laid out again at the next paint.
  void page_changed() {
    m_laid_width = -1;
    InvalidateControl();
  }
  void fire(DISPID dispid, std::initializer_list<VARIANT> args = {}) {
    if (EventsFrozen()) return;
    // A sink may release the last outside reference to the view while it handles the event; this
    // one keeps the object alive until the call is over.
    fm::ComPtr<IDispatch> hold(static_cast<IDispatch*>(this));
    event_point().fire(dispid, std::span<const VARIANT>(args.begin(), args.size()),
                       [this] { return ContinueFiring(); });
  }
  fm::Variant self() {
    fm::Variant v;
    v.vt = VT_DISPATCH;
    v.pdispVal = static_cast<IDispatch*>(this);
    // The variant releases its object when it is cleared, so it needs a reference of its own.
    AddRef();
    return v;
  }

  HWND m_pump = nullptr;
  std::shared_ptr<Page> m_page;
  std::optional<Pending> m_pending;
  // Raised for each load that go() starts, which lets complete() tell the current load's message
  // from an outdated one.
  unsigned m_serial = 0;
  std::vector<std::string> m_history;
  std::size_t m_at = 0;  // the shown entry of the history
  bool m_busy = false;
  LONG m_ready = kUninitialized;
  bool m_offline = false;
  bool m_silent = false;
  PageRenderer m_renderer;
  int m_laid_width = -1;  // the width the renderer laid the page out for; -1 when stale
};

LRESULT pump_proc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  if (msg == kCompleteLoad) {
    if (auto* view = reinterpret_cast<WebView*>(GetWindowLongPtr(hwnd, GWLP_USERDATA))) {
      // The events fired during completion may make the host drop the view, so it is held until
      // complete() has returned.
      fm::ComPtr<IDispatch> hold(static_cast<IDispatch*>(view));
      view->complete(static_cast<unsigned>(w));
    }
    return 0;
  }
  return DefWindowProc(hwnd, msg, w, l);
}

// The position moves only when the load completes, so two quick GoBack calls both aim at the entry
// before the shown one, and the second load replaces the first. At either end of the history, or
// with none, the answer is E_FAIL.
HRESULT WebView::step(int by) {
  const bool can = by < 0 ? m_at > 0 : m_at + 1 < m_history.size();
  if (!can || m_history.empty()) return E_FAIL;
  return go(m_history[by < 0 ? m_at - 1 : m_at + 1], by < 0 ? History::Back : History::Forward);
}

// Starts a load in a fixed order: ask the sinks, check the address, record the pending load, post
// its end. Until the checks pass nothing is changed, so a cancelled or refused address leaves the
// shown page and any load already pending as they were.
HRESULT WebView::go(const std::string& url, History history) {
  fm::ComPtr<IDispatch> hold(static_cast<IDispatch*>(this));
  // The sinks may cancel before anything happens.
  fm::Variant address(url), flags, target, post, headers;
  VARIANT_BOOL cancel = VARIANT_FALSE;
  // Wraps a variant by reference. The result points at the local it was given, which therefore has
  // to outlive the fire() call below.
  const auto by_ref = [](fm::Variant& v) {
    VARIANT r;
    VariantInit(&r);
    r.vt = VT_VARIANT | VT_BYREF;
    r.pvarVal = &v;
    return r;
  };
  VARIANT cancel_arg;
  VariantInit(&cancel_arg);
  cancel_arg.vt = VT_BOOL | VT_BYREF;
  cancel_arg.pboolVal = &cancel;
  fm::Variant me = self();
  fire(event::BeforeNavigate2,
       {me, by_ref(address), by_ref(flags), by_ref(target), by_ref(post), by_ref(headers), cancel_arg});
  if (cancel) return S_OK;
  std::optional<std::string> path;
  // The blank address has no file behind it; its path stays empty and complete() parses an empty
  // text.
  if (url != kBlank) {
    path = file_path_of(url);
    if (!path) return fm::set_error_info(E_NOTIMPL, "The address '" + url + "' cannot be shown here.");
    std::error_code ec;
    // The overload with an error code does not throw on a file system error: it returns false, and
    // the address is reported as not found.
    if (!std::filesystem::is_regular_file(fm::map_path(*path), ec))
      return fm::set_error_info(static_cast<HRESULT>(0x80070002), "The address '" + url + "' cannot be found.");
  }
  // Replaces a load that is still pending. With two navigations before the next pump, serials 1
  // and 2 are posted; message 1 finds serial 2 pending and is ignored, and message 2 loads its
  // page.
  m_pending = Pending{url, path, history, ++m_serial};
  m_busy = true;
  m_ready = kLoading;
  // Posting instead of loading here lets the caller return before the load's events reach it.
  if (!m_pump || !PostMessage(m_pump, kCompleteLoad, m_serial, 0)) {
    m_pending.reset();
    m_busy = false;
    return E_FAIL;
  }
  return S_OK;
}

// Runs a whole load in one go: reads and parses the file, swaps the page, updates the history and
// fires the events in their order. It is called from the message loop, never directly from go().
void WebView::complete(unsigned serial) {
  if (!m_pending || m_pending->serial != serial) return;  // stopped, or replaced by a later load
  // Copied and cleared before the first event, so that a sink which navigates again sets a pending
  // load of its own without disturbing the values used here.
  const Pending load = *m_pending;
  m_pending.reset();
  const auto two = [](LONG a, LONG b) {
    VARIANT x, y;
    VariantInit(&x);
    VariantInit(&y);
    x.vt = y.vt = VT_I4;
    x.lVal = a;
    y.lVal = b;
    return std::pair{x, y};
  };
  fire(event::DownloadBegin);
  const auto [p0, m0] = two(0, 100);
  fire(event::ProgressChange, {p0, m0});
  std::string html;
  if (load.path) {
    std::string error;
    // The file may have gone since go() checked it; a failed read gives an empty text, and the
    // load carries on with a blank page.
    html = fm::read_bounded_file(fm::map_path(*load.path), kMaxPageBytes, error).value_or("");
  }
  auto page = std::make_shared<Page>();
  page->url = load.url;
  page->root = parse_html_document(html);
  // The former page may live on in document objects; without its hook, changes to it no longer
  // invalidate the view.
  if (m_page) m_page->changed = nullptr;
  page->changed = [this] { page_changed(); };
  m_page = page;
  page_changed();
  switch (load.history) {
    case History::Add:
      // A new address cuts off the entries after the shown one. With A, B, C and A on show,
      // loading D leaves A, D and the position at 1. The guard is needed because position 0 of an
      // empty list would otherwise be resized into an empty entry.
      if (!m_history.empty()) m_history.resize(m_at + 1);
      m_history.push_back(load.url);
      m_at = m_history.size() - 1;
      break;
    // Cannot pass the start: step() checked the range, and the position changes nowhere but in
    // this switch.
    case History::Back: --m_at; break;
    case History::Forward: ++m_at; break;
    case History::Keep: break;
  }
  fm::Variant me = self();
  // Both NavigateComplete2 and DocumentComplete point at this variant through url_arg, so it has
  // to live until the last of them is fired.
  fm::Variant address(load.url);
  VARIANT url_arg;
  VariantInit(&url_arg);
  url_arg.vt = VT_VARIANT | VT_BYREF;
  url_arg.pvarVal = &address;
  fire(event::NavigateComplete2, {me, url_arg});
  // Uses the local page rather than m_page, since a sink may have caused another page to be shown
  // in the meantime. Without a title element the address is told instead.
  const HtmlNode* title = find_element(*page->root, "title");
  const fm::Variant title_text(title ? text_content(*title) : load.url);
  fire(event::TitleChange, {title_text});
  const auto [p1, m1] = two(100, 100);
  fire(event::ProgressChange, {p1, m1});
  fire(event::DownloadComplete);
  // Set before DocumentComplete, so that a sink which asks for Busy or ReadyState in that event
  // sees a finished load; during DownloadComplete the view still counts as busy.
  m_busy = false;
  m_ready = kComplete;
  fire(event::DocumentComplete, {me, url_arg});
  const fm::Variant done("Done");
  fire(event::StatusTextChange, {done});
}

void WebView::OnDraw(HDC dc, const RECT& bounds, const RECT&) {
  const int width = bounds.right - bounds.left;
  lay_out(dc, width);
  // The pieces are placed from the window's corner; a drawing elsewhere moves the origin there.
  POINT old{};
  // With bounds starting at 10, a piece laid out at 4 is drawn at 14. The client rectangle passed
  // on starts at 0,0 because it is counted from the moved origin, which is put back afterwards.
  OffsetViewportOrgEx(dc, bounds.left, bounds.top, &old);
  const RECT client{0, 0, width, bounds.bottom - bounds.top};
  m_renderer.paint(dc, client);
  SetViewportOrgEx(dc, old.x, old.y, nullptr);
}

bool WebView::OnWindowMessage(UINT msg, WPARAM, LPARAM l, LRESULT& result) {
  // Only the release of the left button is handled here; it counts as handled even when no link
  // lies under it.
  if (msg != WM_LBUTTONUP) return false;
  // The casts to short keep the sign: with the mouse captured, a coordinate may be negative, and
  // FFFF has to read as -1, not 65535.
  const POINT p{static_cast<short>(LOWORD(static_cast<std::uintptr_t>(l))),
                static_cast<short>(HIWORD(static_cast<std::uintptr_t>(l)))};
  // A click may come before any paint: the page is laid out for the window as a paint would.
  RECT client{};
  GetClientRect(GetHwnd(), &client);
  HDC dc = GetDC(GetHwnd());
  lay_out(dc, client.right - client.left);
  ReleaseDC(GetHwnd(), dc);
  if (const PageRenderer::Link* link = m_renderer.link_at(p)) {
    const PageRenderer::Link copy = *link;  // the navigation lays the page out anew
    follow(copy);
  }
  result = 0;
  return true;
}

// A link's address: absolute as it stands, else beside the shown file.
std::string resolve_link(const std::string& href, const std::string& base) {
  if (href.find(':') != std::string::npos || href.rfind("\\\\", 0) == 0) return href;
  const std::optional<std::string> base_path = file_path_of(base);
  if (base == kBlank || !base_path) return href;
  const auto cut = base_path->find_last_of('\\');
  std::string rel = href;
  for (char& c : rel)
    if (c == '/') c = '\\';
  return cut == std::string::npos ? rel : base_path->substr(0, cut + 1) + rel;
}

void WebView::follow(const PageRenderer::Link& link) {
  // Both the NewWindow2 event and the navigation run the host's code, and members are still used
  // between them, so the view is held for the whole call.
  fm::ComPtr<IDispatch> hold(static_cast<IDispatch*>(this));
  if (link.target == "_blank") {
    // The sinks may give a window of their own or cancel; without one the page opens here.
    IDispatch* window = nullptr;
    VARIANT_BOOL cancel = VARIANT_FALSE;
    VARIANT window_arg, cancel_arg;
    VariantInit(&window_arg);
    VariantInit(&cancel_arg);
    window_arg.vt = VT_DISPATCH | VT_BYREF;
    window_arg.ppdispVal = &window;
    cancel_arg.vt = VT_BOOL | VT_BYREF;
    cancel_arg.pboolVal = &cancel;
    fire(event::NewWindow2, {window_arg, cancel_arg});
    if (window) window->Release();
    if (cancel) return;
  }
  // A refused address ends here; nothing is ever started for a link.
  if (FAILED(go(resolve_link(link.href, m_page ? m_page->url : std::string()), History::Add)))
    fm::take_error_description();
}

// ---- Tables --------------------------------------------------------------------------------------------------------

#define VV VT_VARIANT

const fm::DispatchTable& BodyElement::dispatch_table() {
  using M = fm::Members<BodyElement>;
  using C = BodyElement;
  // Built on the first call and shared by all objects of the class. The number after each name is
  // its dispatch id, which clients may have stored, so a member should keep its number.
  static const fm::DispatchTable table(fm::guid("{5B1E9D21-7C43-4A8F-B2D6-3E0F9A1C4D57}"), "HTMLBody",
                                       {M::prop<&C::get_innerHTML, &C::put_innerHTML, VT_BSTR>("innerHTML", 1)});
  return table;
}

const fm::DispatchTable& HtmlDocumentObject::dispatch_table() {
  using M = fm::Members<HtmlDocumentObject>;
  using C = HtmlDocumentObject;
  static const fm::DispatchTable table(fm::guid("{5B1E9D22-7C43-4A8F-B2D6-3E0F9A1C4D57}"), "HTMLDocument",
                                       {M::prop<&C::get_title, &C::put_title, VT_BSTR>("title", 1),
                                        M::get<&C::get_body_object, VT_DISPATCH>("body", 2)});
  return table;
}

const fm::DispatchTable& WebView::dispatch_table() {
  using M = fm::Members<WebView>;
  using C = WebView;
  // Navigate goes through NavigateByName because that one takes its variants by reference, not as
  // the interface's pointers; the four after the address may be left out.
  static const fm::DispatchTable table(
      fm::guid("{5B1E9D23-7C43-4A8F-B2D6-3E0F9A1C4D57}"), "WebBrowser",
      {
          M::method<&C::GoBack, VT_EMPTY>("GoBack", 100),
          M::method<&C::GoForward, VT_EMPTY>("GoForward", 101),
          M::method<&C::GoHome, VT_EMPTY>("GoHome", 102),
          M::method<&C::GoSearch, VT_EMPTY>("GoSearch", 103),
          M::method<&C::NavigateByName, VT_EMPTY, VT_BSTR, VV, VV, VV, VV>("Navigate", 104).optional_from(1),
          M::method<&C::Refresh, VT_EMPTY>("Refresh", -550),
          M::method<&C::Stop, VT_EMPTY>("Stop", 106),
          M::get<&C::get_Document, VT_DISPATCH>("Document", 203),
          M::get<&C::get_LocationURL, VT_BSTR>("LocationURL", 211),
          M::get<&C::get_Busy, VT_BOOL>("Busy", 212),
          M::get<&C::get_ReadyState, VT_I4>("ReadyState", -525),
          M::prop<&C::get_Offline, &C::put_Offline, VT_BOOL>("Offline", 550),
          M::prop<&C::get_Silent, &C::put_Silent, VT_BOOL>("Silent", 551),
      });
  return table;
}

const fm::EventTable& WebView::event_table() {
  constexpr VARTYPE kRefVariant = VT_VARIANT | VT_BYREF;
  // The types have to match, in number and order, what the fire() calls pass: BeforeNavigate2
  // lists the view, five variants by reference and the cancel flag, the seven values go() builds.
  static const fm::EventTable table(
      fm::guid("{5B1E9D24-7C43-4A8F-B2D6-3E0F9A1C4D57}"), "WebBrowserEvents",
      {
          {"StatusTextChange", event::StatusTextChange, {VT_BSTR}},
          {"DownloadComplete", event::DownloadComplete, {}},
          {"DownloadBegin", event::DownloadBegin, {}},
          {"ProgressChange", event::ProgressChange, {VT_I4, VT_I4}},
          {"TitleChange", event::TitleChange, {VT_BSTR}},
          {"BeforeNavigate2",
           event::BeforeNavigate2,
           {VT_DISPATCH, kRefVariant, kRefVariant, kRefVariant, kRefVariant, kRefVariant, VT_BOOL | VT_BYREF}},
          {"NewWindow2", event::NewWindow2, {VT_DISPATCH | VT_BYREF, VT_BOOL | VT_BYREF}},
          {"NavigateComplete2", event::NavigateComplete2, {VT_DISPATCH, kRefVariant}},
          {"DocumentComplete", event::DocumentComplete, {VT_DISPATCH, kRefVariant}},
      });
  return table;
}

#undef VV

const fm::ctl::ControlClass& WebView::control_class() {
  // Static, and declared before klass, because klass keeps a pointer to it for as long as the
  // program runs.
  static const fm::CoclassDesc desc{CLSID_WebView, "WebBrowser", &dispatch_table(), &event_table(), nullptr};
  // Set client site first, activate when visible, inside-out, can't link inside, recompose on resize.
  static const fm::ctl::ControlClass klass{&desc, "Web Browser", 0x20191, 0, {}};
  return klass;
}

// Describes the one class this module offers and the name it is created by. The description is a
// local static, so the reference returned stays valid after the call.
const fm::Deliverable& webview_deliverable() {
  static const fm::Deliverable d{
      .name = "FmWebView",
      .type_library = nullptr,
      .classes = {fm::ctl::control_decl<WebView>("FmWebView.WebBrowser.1")},
  };
  return d;
}

}  // namespace

}  // namespace fmweb

FM_DELIVERABLE(fmweb::webview_deliverable)
