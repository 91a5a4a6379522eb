/*
 * Turns the web view's late-bound event calls into typed calls on the block. connect hooks a
 * callback to the view, and OnEvent picks the arguments by position, unwraps by-reference variants
 * and calls the matching handler. Cancel and window arguments go through as the view's own
 * pointers, so a handler's answer reaches the view. The sink keeps a plain reference to the block,
 * which must outlive it.
 */
#include "office/flbrowser/BrowserEventSink.h"

#include "office/flbrowser/BrowserCtrl.h"

namespace fmbrowser {

namespace {

// Argument i as written (DISPPARAMS hold them last first); an empty one past the end.
const VARIANT& arg(const DISPPARAMS* p, UINT i) {
  // Static because a reference to it is returned; zeroed, it reads as VT_EMPTY.
  static const VARIANT kNone{};
  // With seven arguments, i = 6 reads rgvarg[0] and i = 0 reads rgvarg[6].
  return p && i < p->cArgs ? p->rgvarg[p->cArgs - 1 - i] : kNone;
}

// The value behind a by-reference VARIANT.
const VARIANT& deref(const VARIANT& v) { return v.vt == (VT_VARIANT | VT_BYREF) && v.pvarVal ? *v.pvarVal : v; }

std::string text(const VARIANT& v) {
  const VARIANT& x = deref(v);
  return x.vt == VT_BSTR ? fm::bstr_to_utf8(x.bstrVal) : std::string();
}

LONG number(const VARIANT& v) { return fm::Variant::copy_of(deref(v)).to_i4().value_or(0); }

}  // namespace

std::unique_ptr<BrowserEventSink> BrowserEventSink::connect(IUnknown* view, BrowserCtrl& block) {
  std::unique_ptr<BrowserEventSink> sink(new BrowserEventSink(block));
  BrowserEventSink* self = sink.get();
  // The callback holds the heap object's address, which stays the same when the unique_ptr is
  // handed to the caller.
  sink->m_connection = fm::connect_events(view, [self](DISPID dispid, DISPPARAMS* p) { self->OnEvent(dispid, p); });
  if (!sink->m_connection) return nullptr;
  return sink;
}

void BrowserEventSink::OnEvent(DISPID dispid, DISPPARAMS* p) {
  namespace e = fmweb::event;
  switch (dispid) {
    case e::DocumentComplete: m_block.OnDocumentComplete(deref(arg(p, 1))); break;
    case e::StatusTextChange: m_block.OnStatusTextChange(text(arg(p, 0))); break;
    case e::DownloadComplete: m_block.OnDownloadComplete(); break;
    case e::DownloadBegin: m_block.OnDownloadBegin(); break;
    case e::ProgressChange: m_block.OnProgressChange(number(arg(p, 0)), number(arg(p, 1))); break;
    case e::TitleChange: m_block.OnTitleChange(text(arg(p, 0))); break;
    case e::BeforeNavigate2: {
      const VARIANT& cancel = arg(p, 6);
      VARIANT_BOOL dummy = VARIANT_FALSE;
      m_block.OnBeforeNavigate(deref(arg(p, 1)), deref(arg(p, 4)), deref(arg(p, 5)),
                               cancel.vt == (VT_BOOL | VT_BYREF) && cancel.pboolVal ? cancel.pboolVal : &dummy);
      break;
    }
    case e::NewWindow2: {
      const VARIANT& window = arg(p, 0);
      const VARIANT& cancel = arg(p, 1);
      IDispatch* none = nullptr;
      VARIANT_BOOL dummy = VARIANT_FALSE;
      m_block.OnNewWindow(window.vt == (VT_DISPATCH | VT_BYREF) && window.ppdispVal ? window.ppdispVal : &none,
                          cancel.vt == (VT_BOOL | VT_BYREF) && cancel.pboolVal ? cancel.pboolVal : &dummy);
      // A window the handler put into the local has no taker, so its reference is released here.
      if (none) none->Release();
      break;
    }
    case e::NavigateComplete2: m_block.OnNavigateComplete(deref(arg(p, 1))); break;
    default: break;
  }
}

}  // namespace fmbrowser
