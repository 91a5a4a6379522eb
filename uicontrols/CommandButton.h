// CommandButton: the push button as a block, around Command1. Its shell: a new instance's caption from its name,
// the kept picture, the stored settings and the page-less message box. A click of Command1 sets ButtonClicked,
// raises Click and arrives as the button's input: it runs the block unless a wired ControlIn has not come yet.
// Without a click the block does not run.
#pragma once

#include "platform/forms/Intrinsics.h"
#include "uicontrols/ButtonShell.h"

namespace fmui {

class CommandButton final : public ButtonShell<CommandButton, fm::forms::CommandButton> {
 public:
  // The help methods and ShowPropertyPages are the button's published DISPIDs; the others are ours.
  static constexpr ProtocolSpec kSpec{1,          0x68030015, 0,          0x68030014, 0x68030016,
                                      0x68030017, 0x68030018, 0x68030000, 0x60030026, 0x60030027,
                                      0x60030028, 7,          1200,       480,        703,
                                      "CommandButton"};
  static constexpr DISPID kClick = 1;

  CommandButton();
  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();

  HRESULT get_Picture(IDispatch** out);
  HRESULT put_Picture(IDispatch* picture);
  HRESULT get_Default(VARIANT_BOOL* out) { return inner().get_Default(out); }
  HRESULT put_Default(VARIANT_BOOL v);
  HRESULT get_Cancel(VARIANT_BOOL* out) { return inner().get_Cancel(out); }
  HRESULT put_Cancel(VARIANT_BOOL v);

  void InitProperties() override;
  void ReadProperties(fm::forms::UserPropertyBag& bag) override;
  void WriteProperties(fm::forms::UserPropertyBag& bag) override;
  void Resize() override;

  // Used by the shell.
  void OnInnerEvent(DISPID dispid, DISPPARAMS* params);
  void apply_value(bool) {}
  bool button_clicked() const { return m_button_clicked; }
  IDispatch* kept_picture() const { return m_picture.get(); }

 protected:
  bool CanRun() const override { return m_button_clicked; }
  void AfterRun() override { m_button_clicked = false; }

 private:
  bool m_button_clicked = false;
  ComPtr<IDispatch> m_picture;
};

}  // namespace fmui
