/*
 * Builds the controls of three property pages and checks the alarm limits typed into one of them.
 * Each page hands PropertyPage a list that ties control ids to labels and property names, and the
 * Mux and Demux index fields are limited to 0 to 7. Only the alarm page adds checks: it parses the
 * limits straight from the field texts, and a false result comes with a message box.
 */
#include "math/blocks/SelectionPages.h"

#include <cstdio>
#include <cstdlib>

namespace fmmath {

using namespace fm::ole;

namespace {

// Input n gets id IDC_INPUT0 + n, so the eight inputs take ids 1 to 8 and end just below IDC_INDEX
// at 9. Another input would collide with the index field.
std::vector<PageControl> mux_controls() {
  std::vector<PageControl> c;
  for (int n = 0; n < 8; ++n)
    c.push_back(edit(CFMMuxPropPage::IDC_INPUT0 + n, "Input " + std::to_string(n), "Input" + std::to_string(n)));
  c.push_back(integer_edit(CFMMuxPropPage::IDC_INDEX, "Index", "InputIndex", std::pair<LONG, LONG>{0, 7}));
  c.push_back(spin(CFMMuxPropPage::IDC_SPIN, CFMMuxPropPage::IDC_INDEX));
  return c;
}

// Formats with up to 15 significant digits and no trailing zeros, so 0.1 shows as 0.1 and not with
// its binary rounding error.
std::string g15(double x) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*g", 15, x);
  return buffer;
}

}  // namespace

CFMMuxPropPage::CFMMuxPropPage() : PropertyPage("General", mux_controls()) {}

CFMDemuxPropPage::CFMDemuxPropPage()
    : PropertyPage("General", {
                                  edit(IDC_VALUE, "Input Value", "Value"),
                                  integer_edit(IDC_INDEX, "Output Index", "OutputIndex", std::pair<LONG, LONG>{0, 7}),
                                  fm::ole::spin(IDC_SPIN, IDC_INDEX),
                              }) {}

CFMAlarmPropPage::CFMAlarmPropPage()
    : PropertyPage("General", {
                                  number_edit(IDC_VERYHIGH, "Very High Alarm", "VeryHigh"),
                                  number_edit(IDC_HIGH, "High Alarm", "High"),
                                  number_edit(IDC_VERYLOW, "Very Low Alarm", "VeryLow"),
                                  number_edit(IDC_LOW, "Low Alarm", "Low"),
                                  number_edit(IDC_VALUE, "Input Value", "Value"),
                                  drop_down(IDC_OPTIONS, "Alarm Options:", "AlarmOptions",
                                            {"0 - Fire alarms on each data update",
                                             "1 - Fire alarms once on each alarm transition",
                                             "2 - Fire alarms once on first alarm transition"}),
                              }) {}

// strtod gives 0 for text that holds no number, so a blank Very High counts as 0 and a High of 5
// is refused.
bool CFMAlarmPropPage::high_below_very_high() {
  const double very_high = std::strtod(text(IDC_VERYHIGH).c_str(), nullptr);
  const double high = std::strtod(text(IDC_HIGH).c_str(), nullptr);
  if (high <= very_high) return true;
  message_box("Please enter a number < " + g15(very_high));
  return false;
}

// High is checked against Very High first, because it then serves as the upper bound for Low.
bool CFMAlarmPropPage::OnValidate() {
  if (!high_below_very_high()) return false;
  const double very_low = std::strtod(text(IDC_VERYLOW).c_str(), nullptr);
  const double high = std::strtod(text(IDC_HIGH).c_str(), nullptr);
  char* end = nullptr;
  const std::string low_text = text(IDC_LOW);
  const double low = std::strtod(low_text.c_str(), &end);
  // When strtod reads no number it leaves end at the start of the text, which tells a blank Low
  // from a typed 0. Both bounds are allowed values.
  if (end == low_text.c_str() || low < very_low || low > high) {
    message_box("Please enter a number between " + g15(very_low) + " and " + g15(high) + ".");
    return false;
  }
  return true;
}

}  // namespace fmmath
