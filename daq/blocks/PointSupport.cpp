/*
 * Turns a host's VARIANT level into counts or volts, and a raw sample into a block's Value, for
 * which sample_value asks conversion_range which range applies.
 */
#include "daq/blocks/PointSupport.h"

#include "platform/com/Convert.h"
#include "platform/devlib/Devlib.h"

namespace fmdaq {

WORD low_word(const VARIANT& level) {
  fm::Variant i4;
  if (FAILED(VariantChangeType(&i4, &level, 0, VT_I4))) return 0;
  // Masking makes -1 come out as 65535 and 65536 as 0.
  return static_cast<WORD>(i4.lVal & 0xFFFF);
}

float as_volts(const VARIANT& level) {
  fm::Variant r4;
  if (FAILED(VariantChangeType(&r4, &level, 0, VT_R4))) return 0.0f;
  return r4.fltVal;
}

INT conversion_range(LONG board, LONG range) {
  INT own = 0;
  fmGetConfig(fm::devlib::kBoardInfo, board, 0, 6, &own);
  return own == -1 || own == 300 || own == 301 ? range : own;
}

LONG sample_value(LONG status, LONG board, LONG range, LONG data_format, WORD count, fm::Variant& value) {
  // A fatal status leaves before the clear, so the previous Value survives.
  if (status != 0 && !IsNonFatal(status)) return status;
  value.clear();
  if (data_format != 1) {
    value = fm::Variant(static_cast<std::uint16_t>(count));
    return status;
  }
  float volts = 0.0f;
  const LONG converted = fmToEngUnits(board, conversion_range(board, range), count, &volts);
  value = fm::Variant(volts);
  return converted;
}

}  // namespace fmdaq
