// Drop targets by window, a data object of texts, and the drag driver.
#include "platform/ole/DragDrop.h"

#include <cstring>
#include <map>
#include <mutex>

#include "platform/win/Window.h"

namespace {

// Maps each window to its one drop target. The mutex guards the map, and each entry holds a
// reference that keeps its target alive until it is revoked or reset.
struct Targets {
  std::mutex mu;
  std::map<HWND, fm::ComPtr<IDropTarget>> by_window;
};
Targets& targets() {
  static Targets t;
  return t;
}

// The formats and texts are fixed at construction, and GetData hands out a fresh copy each time,
// so a receiver can change or free its block without affecting this object.
class TextData final : public fm::ComObject<IDataObject> {
 public:
  explicit TextData(std::vector<std::pair<std::string, std::string>> formats) {
    // RegisterClipboardFormat returns the same number for the same name, so a target that
    // registers the name itself asks for a matching cfFormat. A failed registration gives 0, which
    // find() skips.
    for (auto& [name, text] : formats) m_items.emplace_back(static_cast<CLIPFORMAT>(RegisterClipboardFormat(name.c_str())), std::move(text));
  }
  HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) override {
    if (!format || !medium) return E_POINTER;
    const std::string* text = find(*format);
    if (!text) return DV_E_FORMATETC;
    // The extra byte carries the terminating NUL, so "abc" takes 4 bytes. A movable block is a
    // handle, not an address, hence the lock around the copy.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text->size() + 1);
    if (!block) return E_OUTOFMEMORY;
    std::memcpy(GlobalLock(block), text->c_str(), text->size() + 1);
    GlobalUnlock(block);
    *medium = STGMEDIUM{TYMED_HGLOBAL, block, nullptr};
    return S_OK;
  }
  HRESULT GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT QueryGetData(FORMATETC* format) override {
    if (!format) return E_POINTER;
    return find(*format) ? S_OK : DV_E_FORMATETC;
  }
  HRESULT GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
  HRESULT SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT EnumFormatEtc(DWORD, IUnknown**) override { return E_NOTIMPL; }
  HRESULT DAdvise(FORMATETC*, DWORD, IUnknown*, DWORD*) override { return E_NOTIMPL; }
  HRESULT DUnadvise(DWORD) override { return E_NOTIMPL; }
  HRESULT EnumDAdvise(IUnknown**) override { return E_NOTIMPL; }

 private:
  const std::string* find(const FORMATETC& f) const {
    // tymed is a bit mask, so a request that lists other media beside HGLOBAL still matches. With
    // duplicate formats the first one wins.
    if (!(f.tymed & TYMED_HGLOBAL)) return nullptr;
    for (const auto& [format, text] : m_items)
      if (format && format == f.cfFormat) return &text;
    return nullptr;
  }
  std::vector<std::pair<CLIPFORMAT, std::string>> m_items;
};

}  // namespace

// When pUnkForRelease is set, that object owns the block and freeing it here as well would be
// wrong. Clearing the medium at the end makes a second call harmless.
void ReleaseStgMedium(STGMEDIUM* medium) {
  if (!medium) return;
  if (medium->pUnkForRelease) medium->pUnkForRelease->Release();
  else if (medium->tymed == TYMED_HGLOBAL && medium->hGlobal) GlobalFree(medium->hGlobal);
  *medium = STGMEDIUM{};
}

HRESULT RegisterDragDrop(HWND window, IDropTarget* target) {
  if (!target) return E_INVALIDARG;
  if (!IsWindow(window)) return DRAGDROP_E_NOTREGISTERED;
  Targets& t = targets();
  std::lock_guard lk(t.mu);
  // operator[] adds an empty slot for a new window, which is filled under the same lock. A window
  // that already has a target keeps it and the call is refused.
  auto& slot = t.by_window[window];
  if (slot) return DRAGDROP_E_ALREADYREGISTERED;
  slot = fm::ComPtr<IDropTarget>(target);
  return S_OK;
}

HRESULT RevokeDragDrop(HWND window) {
  // Declared before the lock so that it is destroyed after it. Dropping the last reference can run
  // the target's destructor, and if that called back into this registry with the non-recursive
  // mutex held, it would deadlock.
  fm::ComPtr<IDropTarget> gone;
  Targets& t = targets();
  {
    std::lock_guard lk(t.mu);
    auto it = t.by_window.find(window);
    if (it == t.by_window.end()) return DRAGDROP_E_NOTREGISTERED;
    gone = std::move(it->second);
    t.by_window.erase(it);
  }
  return S_OK;  // the target is let go outside the lock
}

namespace fm::ole {

ComPtr<IDataObject> make_text_data(std::vector<std::pair<std::string, std::string>> formats) {
  return make_object<TextData>(std::move(formats));
}

ComPtr<IDropTarget> drop_target_of(HWND window) {
  Targets& t = targets();
  std::lock_guard lk(t.mu);
  auto it = t.by_window.find(window);
  // The copy adds a reference under the lock, so the caller's target outlives a revoke that
  // happens meanwhile.
  return it == t.by_window.end() ? nullptr : it->second;
}

DragResult drag_and_drop(HWND window, IDataObject* data, POINT screen, DWORD allowed) {
  DragResult r;
  ComPtr<IDropTarget> target;
  for (HWND w = window; w && !target; w = GetParent(w)) target = drop_target_of(w);
  if (!target) {
    r.enter = E_FAIL;
    return r;
  }
  const POINTL at{screen.x, screen.y};
  // The effect is in and out: each step starts again from allowed, and the target overwrites it
  // with its choice. A failed DragEnter ends the drag, leaving the later fields at their defaults.
  r.enter_effect = allowed;
  r.enter = target->DragEnter(data, 0, at, &r.enter_effect);
  if (FAILED(r.enter)) return r;
  r.over_effect = allowed;
  r.over = target->DragOver(0, at, &r.over_effect);
  r.drop_effect = allowed;
  r.drop = target->Drop(data, 0, at, &r.drop_effect);
  return r;
}

void reset_drag_drop() {
  // Takes the whole map out under the lock and releases the targets after it, for the same reason
  // as in RevokeDragDrop.
  std::map<HWND, ComPtr<IDropTarget>> gone;
  Targets& t = targets();
  {
    std::lock_guard lk(t.mu);
    gone.swap(t.by_window);
  }
}

}  // namespace fm::ole
