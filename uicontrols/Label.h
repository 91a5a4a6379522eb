// Label: a label as a block, around Label1. Its Caption takes any scalar and shows the runtime's text of it; a
// Caption put is no input, so only ControlIn runs it.
#pragma once

#include "platform/forms/Intrinsics.h"
#include "uicontrols/ButtonShell.h"

namespace fmui {

class Label final : public ButtonShell<Label, fm::forms::Label> {
 public:
  static constexpr ProtocolSpec kSpec{1,          0x68030014, 0,          0x68030013, 0x68030015,
                                      0x68030016, 0x68030017, 0x68030000, 0x60030027, 0x60030028,
                                      0x60030029, 2,          1200,       240,        705,
                                      "Label"};
  // A new label: the button face with the button text.
  static constexpr OLE_COLOR kButtonFace = 0x8000000F;
  static constexpr OLE_COLOR kButtonText = 0x80000012;

  Label();
  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();

  HRESULT get_Caption(VARIANT* out);
  HRESULT put_Caption(const VARIANT& value);
  HRESULT get_Alignment(SHORT* out);
  HRESULT put_Alignment(SHORT value);
  HRESULT get_BorderStyle(SHORT* out);
  HRESULT put_BorderStyle(SHORT value);
  HRESULT get_BackStyle(SHORT* out);
  HRESULT put_BackStyle(SHORT value);

  void InitProperties() override;
  void ReadProperties(fm::forms::UserPropertyBag& bag) override;
  void WriteProperties(fm::forms::UserPropertyBag& bag) override;
  void Resize() override;

  // Used by the shell.
  void OnInnerEvent(DISPID dispid, DISPPARAMS* params);
  void apply_value(bool) {}

 private:
  HRESULT ranged(SHORT& field, SHORT value, SHORT top, const char* name);
  SHORT m_back_style = 1;  // opaque
};

}  // namespace fmui
