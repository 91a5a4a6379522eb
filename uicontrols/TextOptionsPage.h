// NumericTextPpg: the "General" property page of the text controls. It works on the first selected control
// alone, late-bound by member name; a NumericText is told from a TextBox by whether it answers _NumericText.
#pragma once

#include "platform/ole/PropertyFrame.h"

namespace fmui {

inline constexpr CLSID CLSID_NumericTextPpg = fm::guid("{6B2D3E41-7C85-4F0A-9D1E-2A3B4C5D6E7F}");

class NumericTextPpg final : public fm::ole::PropertyPage {
 public:
  enum Field { lblInputText = 1, txtInputText, chkTabOnEnter, Text1, chkOutputOnEnter, chkSelectAllOnFocus,
               chkBeepOnError, Text2 };
  NumericTextPpg();
  // Whether the Beep On Error box shows (only for a NumericText).
  bool beep_visible() const { return m_beep_visible; }

 protected:
  // The selection changed: the fields from the first control, each fill a change of the page.
  void OnInitPage() override;
  HRESULT OnApply() override;

 private:
  bool numeric() const;
  bool multi_line() const;
  bool m_beep_visible = false;
};

}  // namespace fmui
