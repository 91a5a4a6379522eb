// The catcher's "Colors" page: two colour buttons bound to ForeColor (207) and BackColor (206). Loading shows the
// control's colours as RGB; applying writes the buttons' colours back to every object.
#pragma once

#include "instruments/colorbutton/ColorButton.h"
#include "platform/ole/PropertyFrame.h"

namespace flerror {

class CColorPropPg final : public fm::ole::PropertyPage {
 public:
  enum : int { IDC_BACKCOLOR = 206, IDC_FORECOLOR = 207 };

  CColorPropPg() : PropertyPage("Colors", {}) {}
  ~CColorPropPg() override { close_window(); }

  HRESULT Activate(HWND parent, const RECT* rect, BOOL modal) override;
  HRESULT Deactivate() override;

  // The buttons (their windows exist while the page is active).
  fmvi::CColorButton& fore() { return m_fore; }
  fmvi::CColorButton& back() { return m_back; }

 protected:
  void OnInitPage() override;
  HRESULT OnApply() override;

 private:
  void show_colours();
  void close_window();

  HWND m_window = nullptr;
  fmvi::CColorButton m_fore;
  fmvi::CColorButton m_back;
  OLE_COLOR m_fore_color = 0;  // as read from the control
  OLE_COLOR m_back_color = 0;
};

}  // namespace flerror
