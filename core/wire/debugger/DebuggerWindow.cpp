// The plain debugger window and the factory seam.
#include "core/wire/debugger/DebuggerWindow.h"

#include "core/wire/debugger/DiagramDebugger.h"
#include "platform/gdi/Gdi.h"
#include "platform/win/Cursor.h"
#include "platform/win/Input.h"
#include "platform/win/Messages.h"
#include "platform/win/Window.h"

namespace fm::wire {

namespace {

constexpr const char* kWindowClass = "FlowmeshDebugWndClass";
constexpr const char* kCaption = "Flowmesh Diagram Debugger";

DebuggerWindowFactory& factory() {
  static DebuggerWindowFactory f;
  return f;
}

HINSTANCE module_instance() {
  static char anchor;
  return reinterpret_cast<HINSTANCE>(&anchor);
}

LRESULT plain_window_proc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_NCCREATE) {
    const auto* cs = reinterpret_cast<const CREATESTRUCT*>(l);
    SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
  }
  auto* d = reinterpret_cast<DiagramDebugger*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  if (d) {
    // The debugger outlives its window, but a handler may tear it down: hold it for the call.
    std::shared_ptr<DiagramDebugger> keep = d->shared_from_this();
    switch (msg) {
      case WM_COMMAND: d->OnCommand(LOWORD(w)); return 0;
      case WM_KEYDOWN:
        if (d->OnKey(static_cast<UINT>(w))) return 0;
        break;
      case WM_CLOSE: d->OnClose(); return 0;
      case WM_NCDESTROY: SetWindowLongPtr(hwnd, GWLP_USERDATA, 0); break;
      default: break;
    }
  }
  return DefWindowProc(hwnd, msg, w, l);
}

class PlainDebuggerWindow final : public DebuggerWindow {
 public:
  explicit PlainDebuggerWindow(HWND hwnd) : m_hwnd(hwnd) {}
  ~PlainDebuggerWindow() override {
    if (IsWindow(m_hwnd)) DestroyWindow(m_hwnd);
  }
  HWND handle() const override { return m_hwnd; }
  RECT display_area() const override {
    RECT r{};
    GetClientRect(m_hwnd, &r);
    return r;
  }

 private:
  HWND m_hwnd;
};

}  // namespace

void set_debugger_window_factory(DebuggerWindowFactory f) { factory() = std::move(f); }

std::unique_ptr<DebuggerWindow> make_debugger_window(DiagramDebugger& debugger) {
  return factory() ? factory()(debugger) : make_plain_debugger_window(debugger);
}

std::unique_ptr<DebuggerWindow> make_plain_debugger_window(DiagramDebugger& debugger) {
  WNDCLASS wc{};
  if (!GetClassInfo(module_instance(), kWindowClass, &wc)) {
    wc = WNDCLASS{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = &plain_window_proc;
    wc.hInstance = module_instance();
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(COLOR_WINDOW + 1));
    wc.lpszClassName = kWindowClass;
    if (!RegisterClass(&wc)) return nullptr;
  }
  const DebuggerSettings& s = debugger.settings();
  HWND hwnd = CreateWindowEx(0, kWindowClass, kCaption, WS_OVERLAPPEDWINDOW, s.left, s.top, s.width, s.height,
                             nullptr, nullptr, module_instance(), &debugger);
  if (!hwnd) return nullptr;
  return std::make_unique<PlainDebuggerWindow>(hwnd);
}

}  // namespace fm::wire
