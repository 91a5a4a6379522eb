// The host window owns its ControlHost: WM_NCDESTROY takes the control out and frees the host.
#include "platform/ole/ControlHost.h"

#include "platform/com/ClassRegistry.h"
#include "platform/win/Window.h"

namespace fm::ole {

namespace {
constexpr const char* kHostClass = "FlowmeshControlHost";
}

// Windows sends WM_NCCREATE with the pointer that create() passed as the last CreateWindowEx
// argument. Storing it in GWLP_USERDATA lets later messages and from_window() find the host; a
// message that comes earlier reads null and falls through to DefWindowProc.
LRESULT host_window_proc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_NCCREATE) {
    const auto* cs = reinterpret_cast<const CREATESTRUCT*>(l);
    SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
  }
  auto* host = reinterpret_cast<ControlHost*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  // m_site stays null until create() has placed the control, so the WM_SIZE sent while the window
  // is being made is skipped.
  if (host && msg == WM_SIZE && host->m_site) {
    if (auto ip = ComPtr<IUnknown>(host->m_control).query<IOleInPlaceObject>()) {
      // The low word of l is the client width and the high word the height: 0x00C80140 gives a
      // rectangle 320 wide and 200 high.
      const RECT r{0, 0, static_cast<LONG>(LOWORD(static_cast<std::uintptr_t>(l))),
                   static_cast<LONG>(HIWORD(static_cast<std::uintptr_t>(l)))};
      ip->SetObjectRects(&r, &r);
    }
  }
  // WM_DESTROY reaches a parent before its child windows are destroyed, so the control is let go
  // while its own window can still exist.
  if (host && msg == WM_DESTROY) host->release();
  if (host && msg == WM_NCDESTROY) {
    SetWindowLongPtr(hwnd, GWLP_USERDATA, 0);
    delete host;
    return 0;
  }
  return DefWindowProc(hwnd, msg, w, l);
}

// Runs in a fixed order: object, window, container, placing, init_new, then activation. The caller
// gets a pointer it must not delete, since the window frees it.
ControlHost* ControlHost::create(HWND parent, int id, std::string_view class_name, const RECT& rect, HRESULT* hr) {
  HRESULT local = S_OK;
  HRESULT& result = hr ? *hr : local;
  CLSID clsid{};
  const std::u16string name = utf8_to_utf16(class_name);
  result = CLSIDFromString(name.c_str(), &clsid);
  if (FAILED(result)) return nullptr;
  ComPtr<IUnknown> control;
  result = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, control.put_void());
  if (FAILED(result)) return nullptr;

  WNDCLASS wc{};
  if (!::GetClassInfo(nullptr, kHostClass, &wc)) {
    wc = WNDCLASS{};
    wc.lpfnWndProc = &host_window_proc;
    wc.lpszClassName = kHostClass;
    RegisterClass(&wc);
  }
  auto* host = new ControlHost();
  host->m_control = control;
  HWND hwnd = CreateWindowEx(0, kHostClass, "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, rect.left, rect.top,
                             rect.right - rect.left, rect.bottom - rect.top, parent,
                             reinterpret_cast<HMENU>(static_cast<std::intptr_t>(id)), nullptr, host);
  if (!hwnd) {
    delete host;
    result = E_FAIL;
    return nullptr;
  }
  host->m_window = hwnd;
  host->m_container = Container::create(hwnd);
  Placement placement;
  placement.name = std::string(class_name);
  result = host->m_container->place(control.get(), placement, &host->m_site);
  if (SUCCEEDED(result)) result = host->m_site->init_new();
  if (SUCCEEDED(result) && control.query<IOleObject>()) {
    const RECT inner{0, 0, rect.right - rect.left, rect.bottom - rect.top};
    // A control without a window of its own (or one that refuses it) still serves through its interfaces.
    host->m_site->activate(inner);
  }
  // The host is already gone when DestroyWindow returns, so nothing after it may touch or delete
  // host.
  if (FAILED(result)) {
    DestroyWindow(hwnd);  // frees the host
    return nullptr;
  }
  return host;
}

ControlHost* ControlHost::from_window(HWND hwnd) {
  char name[64] = {};
  // Other window classes keep their own data in GWLP_USERDATA, so the class name must match before
  // the value is cast.
  if (!hwnd || !GetClassName(hwnd, name, sizeof name) || std::string_view(name) != kHostClass) return nullptr;
  return reinterpret_cast<ControlHost*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
}

// The container empties itself while m_control still holds a reference. Afterwards container()
// must not be called, because m_container is null.
void ControlHost::release() {
  if (m_container) m_container->remove_all();
  m_site = nullptr;
  m_control = nullptr;
  m_container = nullptr;
}

}  // namespace fm::ole
