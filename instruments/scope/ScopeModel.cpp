// The scope's state and the rules that change it.
#include "instruments/scope/ScopeModel.h"

#include <cmath>
#include <limits>

namespace fmvi {

// Accepts new data, axis settings and cursor presses, and calls changed() once the state they
// touch is complete. Data passes through the plots and, with auto-scaling on, its finite range
// goes to the scale of axis 0. The axes get a pointer to this model, so the destructor must detach
// them.
ScopeModel::ScopeModel() {
  for (int i = 0; i < kAxisCount; ++i) m_axes[static_cast<std::size_t>(i)] = fm::make_object<CAxis>(this, i);
}

ScopeModel::~ScopeModel() {
  // Callers may keep axis and scale objects; from now on they fail every call.
  for (auto& a : m_axes) a->detach();
}

DataRefusal ScopeModel::put_data(const VARIANT& value) {
  const DataRefusal refusal = m_plots.assign(value);
  if (refusal != DataRefusal::None) return refusal;
  if (m_auto_scale) apply_auto_scale();
  changed();
  return refusal;
}

CAxis* ScopeModel::axis(int index) const {
  if (index < 0 || index >= kAxisCount) return nullptr;
  return m_axes[static_cast<std::size_t>(index)].get();
}

bool ScopeModel::set_x_spacing(float spacing) {
  if (!std::isfinite(spacing) || spacing <= 0) return false;
  if (spacing != m_x_spacing) {
    m_x_spacing = spacing;
    changed();
  }
  return true;
}

bool ScopeModel::set_x_min(float xmin) {
  if (!std::isfinite(xmin)) return false;
  if (xmin != m_x_min) {
    m_x_min = xmin;
    changed();
  }
  return true;
}

bool ScopeModel::place_cursor(const RECT& area, int x, int y) {
  const std::optional<std::size_t> hit = cursor_hit(area, x_axis(), x, y);
  if (!hit) return false;
  m_cursor = hit;
  // Worked out in double and narrowed once: index 372 at spacing 0.1f and minimum 0 gives about
  // 37.2.
  const float cx = to_single(static_cast<double>(*hit) * m_x_spacing + m_x_min);
  m_cursors.clear();
  m_cursors.reserve(2 * m_plots.plot_count());
  for (std::size_t p = 0; p < m_plots.plot_count(); ++p) {
    m_cursors.push_back(cx);
    // In range for each plot, as the hit is checked against the point count they share.
    m_cursors.push_back(m_plots.plot(p)[*hit]);
  }
  changed();
  return true;
}

void ScopeModel::scale_changed(int) { changed(); }

void ScopeModel::apply_auto_scale() {
  const auto range = auto_scale_range(m_plots, m_auto_scale_percent);
  if (range) scale(0).set_range(to_single(range->first), to_single(range->second));
}

std::optional<std::pair<double, double>> auto_scale_range(const ScopePlots& plots, LONG percent) {
  double lo = std::numeric_limits<double>::infinity(), hi = -lo;
  for (float v : plots.all_points()) {
    if (!std::isfinite(v)) continue;
    lo = std::min<double>(lo, v);
    hi = std::max<double>(hi, v);
  }
  // Still inf and -inf when no finite value was seen, so the axis keeps its range.
  if (lo > hi) return std::nullopt;
  const double span = hi - lo;
  if (span == 0) return std::pair{lo - 1, hi + 1};
  // Values 2..12 at 10 percent give a margin of 1 and the range 1..13.
  const double margin = span * static_cast<double>(percent) / 100.0;
  return std::pair{lo - margin, hi + margin};
}

}  // namespace fmvi
