// A control-hosting child window: creates a control by ProgID or "{CLSID}" as its child, sites it in a container
// of its own (the host window is the safe owner and the control's parent), and hands out its IUnknown and
// IDispatch. The control goes when the host window is destroyed.
#pragma once

#include <memory>
#include <string_view>

#include "platform/ole/Container.h"

namespace fm::ole {

class ControlHost {
 public:
  // A child of parent with the control id `id`, covering rect. Fails with the creation failure
  // (REGDB_E_CLASSNOTREG, CO_E_CLASSSTRING ...) or E_FAIL when a window cannot be made; nullptr then.
  static ControlHost* create(HWND parent, int id, std::string_view class_name, const RECT& rect, HRESULT* hr = nullptr);
  // The host behind a host window (nullptr for another window).
  static ControlHost* from_window(HWND hwnd);

  HWND window() const { return m_window; }
  IUnknown* control() const { return m_control.get(); }
  ComPtr<IDispatch> dispatch() const { return m_control.query<IDispatch>(); }
  Site* site() const { return m_site.get(); }
  Container& container() { return *m_container; }

 private:
  friend LRESULT host_window_proc(HWND, UINT, WPARAM, LPARAM);
  ControlHost() = default;
  void release();

  HWND m_window = nullptr;
  ComPtr<Container> m_container;
  ComPtr<IUnknown> m_control;
  ComPtr<Site> m_site;
};

}  // namespace fm::ole
