// OptionButton: one option button on a window as a block. Its only input is ControlIn; Value (True while
// selected) is what Wires read after DataReady. The option buttons of this library in one container (a window, a
// frame, a picture box) form a group: selecting one puts False into every other member, which runs each of them.
#pragma once

#include "platform/forms/Choices.h"
#include "uicontrols/ButtonShell.h"

namespace fmui {

class OptionButton final : public ButtonShell<OptionButton, fm::forms::OptionButton> {
 public:
  static constexpr ProtocolSpec kSpec{1,          0x68030017, 0,          0x68030016, 0x68030018,
                                      0x68030019, 0x6803001A, 0x68030001, 0x6003002A, 0x6003002B,
                                      0x6003002C, 8,          1200,       480,        707,
                                      "OptionButton"};
  static constexpr DISPID kOwner = 0x68030000;
  static constexpr DISPID kValue = 0x68030003;
  static constexpr DISPID kClick = 1;

  OptionButton();
  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();

  HRESULT get_Owner(IDispatch** out);
  HRESULT get_Value(VARIANT_BOOL* out);
  HRESULT put_Value(VARIANT_BOOL value);

  void InitProperties() override;
  void ReadProperties(fm::forms::UserPropertyBag& bag) override;
  void WriteProperties(fm::forms::UserPropertyBag& bag) override;
  void Resize() override;

  // Used by the shell.
  void OnInnerEvent(DISPID dispid, DISPPARAMS* params);
  void apply_value(bool selected);

 private:
  ComPtr<IDispatch> container() const;
  // Clears the other members of the group; false when a control or a container could not be reached.
  bool clear_group();
  ComPtr<IDispatch> m_owner;
};

}  // namespace fmui
