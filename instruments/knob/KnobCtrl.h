// CKnobCtrl: a dial over a linear scale, its pointer turning from -135 to +135 degrees. A ValueIn put clamps into
// the scale, sets ValueOut (rounded to OutputPrecision digits), turns the pointer and runs a ready block, whose
// DataReady carries ValueOut on. No move event.
#pragma once

#include "instruments/base/ScaledInstrument.h"

namespace fmvi {

class CKnobCtrl final : public ScaledInstrument<CKnobCtrl> {
 public:
  static constexpr const char* kCoclass = "CKnob";
  enum Dispid : DISPID {
    DISPID_MinValue = 1,
    DISPID_MaxValue = 2,
    DISPID_OutputPrecision = 3,
    DISPID_Caption = 4,
    DISPID_ValueIn = 10,
    DISPID_ValueOut = 11,
  };
  static constexpr DISPID kDataReady = 1;

  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();

  CKnobCtrl() : ScaledInstrument(80, 96) {}

  // The pointer's angle in degrees, clockwise from straight up: -135 at MinValue, +135 at MaxValue.
  double pointer_degrees() const { return -135.0 + 270.0 * pointer_fraction(); }

 protected:
  void Paint(HDC dc, const RECT& bounds) override;
};

}  // namespace fmvi
