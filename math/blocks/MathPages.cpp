// The math blocks' property pages.
#include "math/blocks/MathPages.h"

#include <cstdio>
#include <cstdlib>

#include "math/fir/FirFilter.h"
#include "platform/com/Dispatch.h"

namespace fmmath {

using namespace fm::ole;

// ---- FIR filter ------------------------------------------------------------------------------------------------

CFIRFilterPropPage::CFIRFilterPropPage()
    : PropertyPage("General",
                   {
                       drop_down(IDC_FILTERTYPE, "&Filter type", "FilterType",
                                 {"0 - Low pass", "1 - High pass", "2 - Band pass", "3 - Band stop"}),
                       drop_down(IDC_WINDOWTYPE, "&Window type", "WindowType",
                                 {"0 - Rectangle", "1 - Parzen", "2 - Bartlett", "3 - Hanning", "4 - Welch",
                                  "5 - Hamming", "6 - Blackman"}),
                       number_edit(IDC_LOW, "&Low", "LowFrequencyCutoff", std::nullopt, VT_R4),
                       number_edit(IDC_HIGH, "&High", "HighFrequencyCutoff", std::nullopt, VT_R4),
                       static_text(IDC_NOTE, "Must be between 0.0 and 0.5 and Low < High"),
                       integer_edit(IDC_COEFF, "Filter &coeffecients", "NumOfCoeff", std::pair<LONG, LONG>{2, 64},
                                    VT_I2),
                   }) {}

// A low pass filter (0) has only an upper cutoff and a high pass (1) only a lower one; the band
// types leave both boxes enabled.
void CFIRFilterPropPage::enable_cutoffs() {
  const int type = selection(IDC_FILTERTYPE);
  enable(IDC_LOW, type != 0);
  enable(IDC_HIGH, type != 1);
}

HRESULT CFIRFilterPropPage::OnApply() {
  // An unchanged control counts as written, so only edited values reach the objects and the &&
  // chains below stop at the first real failure. Values written before that failure are not taken
  // back.
  auto write = [this](int id) { return !changed(id) || write_control(*find(id)); };
  if (!write(IDC_FILTERTYPE) || !write(IDC_WINDOWTYPE) || !write(IDC_COEFF)) return E_FAIL;
  // The order matters only when both cutoffs changed; with one change, the other write does
  // nothing.
  bool high_first = true;
  if (changed(IDC_LOW) && changed(IDC_HIGH) && !objects().empty()) {
    float stored_low = 0.0f;
    fm::DispatchDriver driver{fm::ComPtr<IDispatch>(objects().front().get())};
    driver.get_as<VT_R4>("LowFrequencyCutoff", &stored_low);
    // The typed High is compared with the stored Low, because those two would stand side by side
    // if High went first. Going from 0.1/0.2 to 0.3/0.4 needs High first, or Low 0.3 would meet
    // High 0.2; going back needs Low first, or High 0.2 would meet Low 0.3. Only the first
    // selected object is asked for its Low.
    high_first = fm::math::writeHighCutoffFirst(stored_low, std::strtof(text(IDC_HIGH).c_str(), nullptr));
  }
  const bool ok = high_first ? write(IDC_HIGH) && write(IDC_LOW) : write(IDC_LOW) && write(IDC_HIGH);
  return ok ? S_OK : E_FAIL;
}

// ---- No properties ---------------------------------------------------------------------------------------------

CNOPPropPage::CNOPPropPage() : PropertyPage("No Properties", {static_text(1, "This control has no custom properties")}) {}

// ---- Histogram -------------------------------------------------------------------------------------------------

CFMHistogramPropPage::CFMHistogramPropPage()
    : PropertyPage("General",
                   {
                       radio_group(IDC_RANGE, "Range",
                                   {"Derive Min and Max limits from data", "Set Min and Max limits"}),
                       number_edit(IDC_MIN, "Min", "BinMinValue"),
                       number_edit(IDC_MAX, "Max", "BinMaxValue"),
                       number_edit(IDC_BININCREMENT, "Bin Increment", "BinIncrement"),
                       integer_edit(IDC_NUMBEROFBINS, "Number of Bins", "NumberOfBins"),
                       static_text(IDC_BINNOTE, "(enter either the Bin Increment or the Number of Bins)"),
                       radio_group(IDC_OUTLYING, "Outlying",
                                   {"Discard data that falls outside the min and max range values",
                                    "Count outlying data points in upper and lower Histogram values"}),
                       check_box(IDC_TRIGGER, "Out of Range data will trigger 'error-occurred' event", "TriggerError"),
                       radio_group(IDC_NORMALIZE, "Normalize", {"None", "Normalize to scale", "Normalize to 100%"}),
                       number_edit(IDC_SCALE, "", "Scale"),
                       check_box(IDC_ACCUMULATE, "Accumulate Input Data Values until clear.", "Accumulate"),
                   }) {}

// Derives the enabled state from the two radio groups alone, so it can be run at any time: the
// limits and the outlying options need "Set Min and Max limits", the scale box needs "Normalize to
// scale".
void CFMHistogramPropPage::enable_controls() {
  const bool set_range = selection(IDC_RANGE) == 1;
  for (int id : {IDC_MIN, IDC_MAX, IDC_OUTLYING, IDC_TRIGGER}) enable(id, set_range);
  enable(IDC_SCALE, selection(IDC_NORMALIZE) == 1);
}

void CFMHistogramPropPage::OnControlChanged(int id) {
  if (id == IDC_NORMALIZE) {
    // The page sets the scale box itself, also when it is about to be disabled.
    enable(IDC_SCALE, true);
    // Leaving "Normalize to scale" puts 0 in the box. Choosing it replaces a zero, blank or
    // unreadable scale with 1.0, since strtod gives 0 for all three, and keeps a scale such as
    // 2.5.
    if (selection(IDC_NORMALIZE) != 1) type(IDC_SCALE, "0");
    else if (std::strtod(text(IDC_SCALE).c_str(), nullptr) == 0.0) type(IDC_SCALE, "1.0");
  }
  // This comes after the scale text is set, because it disables the box again unless "Normalize to
  // scale" is chosen.
  if (id == IDC_RANGE || id == IDC_NORMALIZE) enable_controls();
}

// Writes the changed controls in the listed order and stops at the first failure, with the earlier
// ones already in place. The increment must stay ahead of the number of bins, so that the count
// has the last word when both were edited.
HRESULT CFMHistogramPropPage::OnApply() {
  for (int id : {IDC_BININCREMENT, IDC_NUMBEROFBINS, IDC_MIN, IDC_MAX, IDC_RANGE, IDC_NORMALIZE, IDC_SCALE,
                 IDC_OUTLYING, IDC_TRIGGER, IDC_ACCUMULATE})
    if (changed(id) && !write_control(*find(id))) return E_FAIL;
  return S_OK;
}

// Works from the texts on the page, not from the stored properties, so limits that are not applied
// yet already count. The box that was left is the source and only the other one is rewritten.
void CFMHistogramPropPage::leave(int id) {
  const double lo = std::strtod(text(IDC_MIN).c_str(), nullptr);
  const double hi = std::strtod(text(IDC_MAX).c_str(), nullptr);
  char buffer[64];
  if (id == IDC_BININCREMENT) {
    const double inc = std::strtod(text(IDC_BININCREMENT).c_str(), nullptr);
    // Zero, negative, blank or unreadable input leaves the other box alone, which also keeps the
    // division away from zero.
    if (inc > 0) {
      // The cast cuts the fraction off: limits 0 and 100 with increment 30 give 3 bins. The other
      // direction keeps six significant digits, so 3 bins give 33.3333.
      std::snprintf(buffer, sizeof buffer, "%i", static_cast<int>((hi - lo) / inc));
      type(IDC_NUMBEROFBINS, buffer);
    }
  } else if (id == IDC_NUMBEROFBINS) {
    const double bins = std::strtod(text(IDC_NUMBEROFBINS).c_str(), nullptr);
    if (bins > 0) {
      std::snprintf(buffer, sizeof buffer, "%.6g", (hi - lo) / bins);
      type(IDC_BININCREMENT, buffer);
    }
  }
}

// ---- Base ------------------------------------------------------------------------------------------------------

CFMBaseMathPropPage::CFMBaseMathPropPage()
    : PropertyPage("General", {static_text(1, "TODO: Place controls to manipulate properties of FMBaseMath Control on this dialog.")}) {}

}  // namespace fmmath
