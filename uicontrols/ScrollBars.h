// HScrollBar and VScrollBar: one scroll bar on a window as a block. Value is the position; a change by the user
// or a put runs the block, and Value reports the position that started the run until the run ends.
#pragma once

#include "platform/forms/Choices.h"
#include "uicontrols/UIProtocol.h"

namespace fmui {

// Declares the shell that turns a constituent scroll bar into a block, and the two controls built
// on it. T is the final control itself, which supplies kSpec and kChangeForgetsControlIn at
// compile time, and C is the type of the constituent. Properties of the look are kept in the
// constituent's looks, while range, steps and position are asked of the constituent and put
// through it. Value is the exception: it is read from a copy held by the shell, which AfterRun
// brings up to date when a run ends.
template <class T, class C>
class ScrollShell : public Protocol<T> {
  using Looks = fm::forms::ControlLooks;

 public:
  static constexpr DISPID kChange = 1;
  static constexpr DISPID kScroll = 8;

  // Dereferences without a test, so it is valid only once the constructor has made the
  // constituent.
  C& inner() { return *m_inner; }
  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();

  HRESULT get_Visible(VARIANT_BOOL* out) { *out = vbool(inner().looks().visible); return S_OK; }
  HRESULT put_Visible(VARIANT_BOOL v) { return set_flag(&Looks::visible, v, "Visible"); }
  // Answers with the held copy, which can lag behind the bar during a run; current_value gives the
  // newer one.
  HRESULT get_Value(SHORT* out) { *out = m_reported; return S_OK; }
  HRESULT put_Value(SHORT v);
  HRESULT get_SmallChange(SHORT* out) { return inner().get_SmallChange(out); }
  // Goes through forward like Min, Max and LargeChange, so a put the constituent refuses returns
  // its error and raises no notification.
  HRESULT put_SmallChange(SHORT v) { return forward(&C::put_SmallChange, v, "SmallChange"); }
  HRESULT get_RightToLeft(VARIANT_BOOL* out) { *out = vbool(inner().looks().right_to_left); return S_OK; }
  HRESULT put_RightToLeft(VARIANT_BOOL v) { return set_flag(&Looks::right_to_left, v, "RightToLeft"); }
  HRESULT get_MousePointer(SHORT* out) { *out = inner().looks().mouse_pointer; return S_OK; }
  HRESULT put_MousePointer(SHORT v);
  HRESULT get_Min(SHORT* out) { return inner().get_Min(out); }
  HRESULT put_Min(SHORT v) { return forward(&C::put_Min, v, "Min"); }
  HRESULT get_Max(SHORT* out) { return inner().get_Max(out); }
  HRESULT put_Max(SHORT v) { return forward(&C::put_Max, v, "Max"); }
  HRESULT get_LargeChange(SHORT* out) { return inner().get_LargeChange(out); }
  HRESULT put_LargeChange(SHORT v) { return forward(&C::put_LargeChange, v, "LargeChange"); }
  HRESULT get_Enabled(VARIANT_BOOL* out) { return inner().get_Enabled(out); }
  HRESULT put_Enabled(VARIANT_BOOL v);
  HRESULT get_CausesValidation(VARIANT_BOOL* out) { *out = vbool(inner().looks().causes_validation); return S_OK; }
  HRESULT put_CausesValidation(VARIANT_BOOL v) { return set_flag(&Looks::causes_validation, v, "CausesValidation"); }
  HRESULT Refresh(VARIANT* out);

  // For a newly placed control only; range, steps and position stay as the constituent was made.
  void InitProperties() override { this->m_designer_tag = Variant(""); }
  void ReadProperties(fm::forms::UserPropertyBag& bag) override;
  void WriteProperties(fm::forms::UserPropertyBag& bag) override;
  // The constituent fills the whole control, so it has to be moved again whenever the control's
  // size changes.
  void Resize() override { this->Move(inner(), 0, 0, this->ScaleWidth(), this->ScaleHeight()); }

  // The position last taken from the constituent, whether or not a run is under way.
  SHORT current_value() const { return m_current; }

 protected:
  ScrollShell(const char* constituent, LONG width_px, LONG height_px);
  // The run takes the current position over as the reported one, cancelled or not.
  void AfterRun() override { m_reported = m_current; }

 private:
  void OnInnerEvent(DISPID dispid, DISPPARAMS* params);
  // Copies the constituent's position into m_current, and into m_reported only outside a run. Call
  // it after anything that may have moved the bar.
  void take_position();
  HRESULT set_flag(bool Looks::*f, VARIANT_BOOL v, const char* name);
  HRESULT forward(HRESULT (fm::forms::ScrollBar::*put)(SHORT), SHORT v, const char* name);

  // Keeps the constituent alive for as long as the shell exists.
  ComPtr<C> m_inner;
  // Refreshed on each change event, after successful puts of position, range or steps, and at the
  // end of a load.
  SHORT m_current = 0;
  // What get_Value returns. It equals m_current outside a run and keeps the earlier position
  // during one.
  SHORT m_reported = 0;
};

// The horizontal bar: it adds only its spec, its ControlIn rule and its starting size to the
// shell.
class HScrollBar final : public ScrollShell<HScrollBar, fm::forms::HScrollBar> {
 public:
  // 0x68030002 is the dispid of Value in the shared table, so the two must change together. The
  // size 1200 by 240 is in twips and matches the constructor's 80 by 16 pixels at 15 twips each.
  static constexpr ProtocolSpec kSpec{2,          0x6803000C, 0x68030002, 0x6803000B, 0x6803000D,
                                      0x6803000E, 0x6803000F, 0x68030000, 0x6003001C, 0x6003001D,
                                      0x6003001E, 8,          1200,       240,        704,
                                      "HScrollBar"};
  // A change keeps a ControlIn that came before it.
  static constexpr bool kChangeForgetsControlIn = false;
  HScrollBar() : ScrollShell("HScroll1", 80, 16) {}
  static const fm::ctl::ControlClass& control_class();
};

// The vertical bar differs from the horizontal one in its swapped sides, its names, one number of
// the spec and its treatment of an earlier ControlIn.
class VScrollBar final : public ScrollShell<VScrollBar, fm::forms::VScrollBar> {
 public:
  static constexpr ProtocolSpec kSpec{2,          0x6803000C, 0x68030002, 0x6803000B, 0x6803000D,
                                      0x6803000E, 0x6803000F, 0x68030000, 0x6003001C, 0x6003001D,
                                      0x6003001E, 8,          240,        1200,       709,
                                      "VScrollBar"};
  // A change makes a wired block wait for the next ControlIn.
  static constexpr bool kChangeForgetsControlIn = true;
  // 16 by 80 pixels is the 240 by 1200 twips of the spec, at 15 twips to the pixel.
  VScrollBar() : ScrollShell("VScroll1", 16, 80) {}
  static const fm::ctl::ControlClass& control_class();
};

}  // namespace fmui
