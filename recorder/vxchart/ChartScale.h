// The chart's vertical scale: the limits Ymin and Ymax as the container sees them, and the half range and centre
// the drawing uses. Everything is computed in 64 bits, so limits near the ends of the 32-bit range neither
// overflow nor wrap; limits derived from the centre are kept within 32 bits.
#pragma once

#include "platform/com/WinTypes.h"

#include <cstdint>

namespace vxchart {

class ChartScale {
 public:
  static constexpr std::int64_t kLeastHalfRange = 16;
  static constexpr std::int64_t kGreatestHalfRange = 262144;
  static constexpr std::int64_t kGreatestCentre = 262144;  // how far a drag moves the centre

  LONG ymin() const { return m_ymin; }
  LONG ymax() const { return m_ymax; }
  std::int64_t half_range() const { return m_half_range; }
  std::int64_t centre() const { return m_centre; }

  // The puts: the new half range, the range limits (around the centre as it was), then the centre.
  void put_min(LONG value);
  void put_max(LONG value);
  // Limits loaded from storage: half range and centre derived from them, then the range limits, so that no
  // stored pair leaves a half range of 0.
  void load(LONG ymin, LONG ymax);

  // The mouse's changes, each followed by the limits taken from the centre and the half range.
  void double_range();
  void halve_range();
  void reset_range();  // half range 32768 around 0
  // Moves the centre by half range x rows / half height (toward zero), kept within the drag's bounds.
  void drag(std::int64_t rows, int half_height);

  // The row of an analog value: the centre on the middle row, centre + half range on row 0.
  std::int64_t row_of(std::int64_t value, int half_height) const;

 private:
  // A half range whose magnitude leaves 16..262144 is brought back into it (sign kept) and the limits follow.
  void apply_range_limits();
  void limits_from_centre();
  void centre_from_limits();

  LONG m_ymin = -32768;
  LONG m_ymax = 32768;
  std::int64_t m_half_range = 32768;
  std::int64_t m_centre = 0;
};

}  // namespace vxchart
