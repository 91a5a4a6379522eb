// CSliderCtrl: a vertical slider over a linear scale. A ValueIn put clamps into the scale, sets ValueOut (the
// value rounded to OutputPrecision digits) at once, moves the pointer, fires SliderMove and runs a ready block,
// whose DataReady carries ValueOut on. The user's drag sets ValueOut and runs the block the same way.
#pragma once

#include "instruments/base/ScaledInstrument.h"

namespace fmvi {

class CSliderCtrl final : public ScaledInstrument<CSliderCtrl> {
 public:
  static constexpr const char* kCoclass = "CSlider";
  enum Dispid : DISPID {
    DISPID_MinValue = 1,
    DISPID_MaxValue = 2,
    DISPID_OutputPrecision = 3,
    DISPID_Caption = 4,
    DISPID_ValueIn = 9,
    DISPID_ValueOut = 10,
  };
  static constexpr DISPID kDataReady = 1;
  static constexpr DISPID kSliderMove = 2;

  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();

  CSliderCtrl() : ScaledInstrument(60, 160) {}

  // The track's extent in client pixels for a control of this size: y of MaxValue and of MinValue.
  static int track_top(const RECT& bounds);
  static int track_bottom(const RECT& bounds);

 protected:
  void OnValueSet() override { FireEvent(kSliderMove, m_value_out); }
  // A disabled slider does not run.
  bool ReadyToRun() override { return GetEnabled(); }
  void Paint(HDC dc, const RECT& bounds) override;
  bool OnWindowMessage(UINT msg, WPARAM w, LPARAM l, LRESULT& result) override;

 private:
  void drag_to(int y);
  bool m_dragging = false;
};

}  // namespace fmvi
