// CheckBox: one check box on a window as a block. Its value is Value, a Boolean; a click or a put that changes
// the box runs the block, and DataReady tells the Wires to read Value.
#pragma once

#include "platform/forms/Intrinsics.h"
#include "uicontrols/ButtonShell.h"

namespace fmui {

class CheckBox final : public ButtonShell<CheckBox, fm::forms::CheckBox> {
 public:
  static constexpr ProtocolSpec kSpec{2,          0x68030016, 0x68030002, 0x68030015, 0x68030017,
                                      0x68030018, 0x68030019, 0x68030000, 0x60030028, 0x60030029,
                                      0x6003002A, 7,          1200,       480,        701,
                                      "CheckBox"};
  static constexpr DISPID kValue = 0x68030002;
  static constexpr DISPID kClick = 1;

  CheckBox();
  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();

  HRESULT get_Value(VARIANT_BOOL* out);
  HRESULT put_Value(VARIANT_BOOL value);

  void InitProperties() override;
  void ReadProperties(fm::forms::UserPropertyBag& bag) override;
  void WriteProperties(fm::forms::UserPropertyBag& bag) override;
  void Resize() override;

  // Used by the shell.
  void OnInnerEvent(DISPID dispid, DISPPARAMS* params);
  void apply_value(bool checked);
};

}  // namespace fmui
