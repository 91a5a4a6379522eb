/*
 * Builds the profiles of the system and dialog blocks through one function, so they differ only in
 * the number of ErrorOccurred. Each is made on first use and then shared by reference.
 */
#include "system/base/SystemBlock.h"

namespace fmsystem {

namespace {

fmmath::BaseProfile make_profile(DISPID error_occurred) {
  fmmath::BaseProfile p;
  p.numbering.ValidateGroup = 6;
  p.numbering.ErrorOccurred = error_occurred;
  p.cancel_groups = {2, 1, 999};
  p.order = fmmath::ReportOrder::ErrorOutFirst;
  p.no_memory_code = 14;
  p.divide_by_zero_text = false;
  return p;
}

}  // namespace

const fmmath::BaseProfile& system_profile() {
  static const fmmath::BaseProfile profile = make_profile(7);
  return profile;
}

const fmmath::BaseProfile& dialog_profile() {
  static const fmmath::BaseProfile profile = make_profile(0x64);
  return profile;
}

}  // namespace fmsystem
