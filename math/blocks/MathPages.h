// The property pages of the FIR filter, FFT/Statistics (no properties), Histogram and the base.
#pragma once

#include "platform/ole/PropertyFrame.h"

namespace fmmath {

// "General": filter type, window type, the two cutoffs, the number of coefficients.
class CFIRFilterPropPage final : public fm::ole::PropertyPage {
 public:
  enum Control : int { IDC_FILTERTYPE = 1, IDC_WINDOWTYPE, IDC_LOW, IDC_HIGH, IDC_NOTE, IDC_COEFF };
  CFIRFilterPropPage();

 protected:
  void OnInitPage() override { enable_cutoffs(); }
  void OnControlChanged(int id) override {
    if (id == IDC_FILTERTYPE) enable_cutoffs();
  }
  // Filter type, window type, coefficients, then the cutoffs in the order that keeps Low below High at every
  // step, so a valid band typed in one Apply is never refused half-way.
  HRESULT OnApply() override;

 private:
  void enable_cutoffs();
};

// "No Properties": shared by the FFT and Statistics blocks.
class CNOPPropPage final : public fm::ole::PropertyPage {
 public:
  CNOPPropPage();
};

// "General" of the Histogram.
class CFMHistogramPropPage final : public fm::ole::PropertyPage {
 public:
  enum Control : int {
    IDC_RANGE = 1, IDC_MIN, IDC_MAX, IDC_BININCREMENT, IDC_NUMBEROFBINS, IDC_BINNOTE, IDC_OUTLYING, IDC_TRIGGER,
    IDC_NORMALIZE, IDC_SCALE, IDC_ACCUMULATE,
  };
  CFMHistogramPropPage();

  // Leaving the "Bin Increment" or "Number of Bins" box fills the other one.
  void leave(int id);

 protected:
  void OnInitPage() override { enable_controls(); }
  void OnControlChanged(int id) override;
  // BinIncrement, NumberOfBins, BinMinValue, BinMaxValue, Range, Normalize, Scale, Outlying, TriggerError,
  // Accumulate: when both bin boxes changed, NumberOfBins is written last and clears the increment.
  HRESULT OnApply() override;

 private:
  void enable_controls();
};

// The base's placeholder page.
class CFMBaseMathPropPage final : public fm::ole::PropertyPage {
 public:
  CFMBaseMathPropPage();
};

}  // namespace fmmath
