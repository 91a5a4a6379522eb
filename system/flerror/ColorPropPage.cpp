/*
 * Lets a user pick a control's foreground and background colours through two owner-drawn buttons
 * and writes the choice back through IDispatch. Colours travel from the first selected object into
 * the two colour fields, on to the buttons, and from the buttons to each selected object on apply.
 * Loading and activation may come in either order, as both end by pushing the fields into the
 * buttons.
 */
#include "system/flerror/ColorPropPage.h"

#include <cstdint>

#include "platform/com/Dispatch.h"
#include "platform/win/OwnerDraw.h"
#include "platform/win/Window.h"

namespace flerror {

namespace {

constexpr DISPID DISPID_FORECOLOR_ = -513;
constexpr DISPID DISPID_BACKCOLOR_ = -501;

// For a child window the menu parameter carries the control id. The id is widened to pointer size
// before the cast.
HWND colour_button(HWND parent, int id, const char* caption, int y) {
  return CreateWindowEx(0, WC_BUTTON, caption, WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, 10, y, 160, 24, parent,
                        reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(id)), nullptr, nullptr);
}

}  // namespace

HRESULT CColorPropPg::Activate(HWND parent, const RECT* rect, BOOL modal) {
  PropertyPage::Activate(parent, rect, modal);
  // A second activation would otherwise leak the earlier window.
  close_window();
  const RECT r = rect ? *rect : RECT{0, 0, 250, 90};
  m_window = CreateWindowEx(0, WC_STATIC, "Colors", (parent ? WS_CHILD : WS_POPUP) | WS_VISIBLE, r.left, r.top,
                            r.right - r.left, r.bottom - r.top, parent, nullptr, nullptr, nullptr);
  if (!m_window) return S_OK;  // the page still reads and writes the colours
  m_fore.Attach(colour_button(m_window, IDC_FORECOLOR, "Foreground Color...", 10), this);
  m_back.Attach(colour_button(m_window, IDC_BACKCOLOR, "Background Color...", 50), this);
  show_colours();
  return S_OK;
}

HRESULT CColorPropPg::Deactivate() {
  close_window();
  return PropertyPage::Deactivate();
}

void CColorPropPg::close_window() {
  // Detach comes first, because destroying the parent also destroys both child buttons.
  m_fore.Detach();
  m_back.Detach();
  if (m_window) DestroyWindow(m_window);
  m_window = nullptr;
}

void CColorPropPg::OnInitPage() {
  if (objects().empty()) return;
  fm::DispatchDriver control(objects().front());
  fm::Variant fore, back;
  // A failed read keeps the previous colour; a value with no number in it becomes 0.
  if (SUCCEEDED(control.get(DISPID_FORECOLOR_, &fore)))
    m_fore_color = static_cast<OLE_COLOR>(fore.to_i4().value_or(0));
  if (SUCCEEDED(control.get(DISPID_BACKCOLOR_, &back)))
    m_back_color = static_cast<OLE_COLOR>(back.to_i4().value_or(0));
  show_colours();
}

void CColorPropPg::show_colours() {
  fmvi::DDX_ColorButton(false, m_fore, m_fore_color);
  fmvi::DDX_ColorButton(false, m_back, m_back_color);
}

HRESULT CColorPropPg::OnApply() {
  OLE_COLOR fore = 0, back = 0;
  fmvi::DDX_ColorButton(true, m_fore, fore);
  fmvi::DDX_ColorButton(true, m_back, back);
  for (const fm::ComPtr<IDispatch>& object : objects()) {
    fm::DispatchDriver control(object);
    // The first failure ends the loop, so objects before it keep their new colours.
    if (FAILED(control.put(DISPID_FORECOLOR_, fm::Variant(static_cast<LONG>(fore)))) ||
        FAILED(control.put(DISPID_BACKCOLOR_, fm::Variant(static_cast<LONG>(back)))))
      return E_FAIL;
  }
  return S_OK;
}

}  // namespace flerror
