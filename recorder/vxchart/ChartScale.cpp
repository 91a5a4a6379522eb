/*
 * Maps sample values to pixel rows and keeps the vertical range in two forms, the limits and a
 * centre with a half range. Setting a limit works out the half range and centre; zooming and
 * dragging go the other way. A half range outside its bounds is pulled back, which rewrites the
 * limits too. A minimum above the maximum gives a negative half range, which turns the chart
 * upside down.
 */
#include "recorder/vxchart/ChartScale.h"

#include <algorithm>
#include <limits>

namespace vxchart {

namespace {

LONG clamp_long(std::int64_t v) {
  return static_cast<LONG>(std::clamp<std::int64_t>(v, std::numeric_limits<LONG>::min(),
                                                    std::numeric_limits<LONG>::max()));
}

}  // namespace

void ChartScale::put_min(LONG value) {
  m_ymin = value;
  m_half_range = (std::int64_t{m_ymax} - value) / 2;
  apply_range_limits();
  centre_from_limits();
}

void ChartScale::put_max(LONG value) {
  m_ymax = value;
  m_half_range = (std::int64_t{value} - m_ymin) / 2;
  apply_range_limits();
  centre_from_limits();
}

void ChartScale::load(LONG ymin, LONG ymax) {
  m_ymin = ymin;
  m_ymax = ymax;
  m_half_range = (std::int64_t{m_ymax} - m_ymin) / 2;
  // Needed before the range check, which may rebuild the limits around the centre: 100 to 104 has
  // centre 102 and, with a least half range of 16, becomes 86 to 118.
  centre_from_limits();
  apply_range_limits();
  centre_from_limits();
}

void ChartScale::double_range() {
  m_half_range *= 2;
  apply_range_limits();
  limits_from_centre();
}

void ChartScale::halve_range() {
  m_half_range /= 2;
  apply_range_limits();
  limits_from_centre();
}

void ChartScale::reset_range() {
  m_half_range = 32768;
  m_centre = 0;
  apply_range_limits();
  limits_from_centre();
}

void ChartScale::drag(std::int64_t rows, int half_height) {
  if (half_height <= 0) return;
  // The centre moves by the value of that many rows: half range 32768, half height 100 and 10 rows
  // give 3276.
  m_centre = std::clamp(m_centre + m_half_range * rows / half_height, -kGreatestCentre, kGreatestCentre);
  limits_from_centre();
}

std::int64_t ChartScale::row_of(std::int64_t value, int half_height) const {
  // The range limits keep the half range away from 0 (16 at the least).
  return half_height - (value - m_centre) * half_height / m_half_range;
}

void ChartScale::apply_range_limits() {
  const std::int64_t magnitude = m_half_range < 0 ? -m_half_range : m_half_range;
  const std::int64_t sign = m_half_range < 0 ? -1 : 1;
  if (magnitude >= kLeastHalfRange && magnitude <= kGreatestHalfRange) return;
  m_half_range = sign * (magnitude < kLeastHalfRange ? kLeastHalfRange : kGreatestHalfRange);
  limits_from_centre();
}

void ChartScale::limits_from_centre() {
  m_ymax = clamp_long(m_centre + m_half_range);
  m_ymin = clamp_long(m_centre - m_half_range);
}

void ChartScale::centre_from_limits() { m_centre = (std::int64_t{m_ymax} + m_ymin) / 2; }

}  // namespace vxchart
