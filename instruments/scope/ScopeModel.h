// What a scope holds apart from its control: the plots, the eight Y axes, the X axis, auto-scaling and the
// cursor. The control forwards its members here and repaints when told.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "instruments/scope/AxisObjects.h"
#include "instruments/scope/ScopeGeometry.h"
#include "instruments/scope/ScopePlots.h"

namespace fmvi {

class ScopeModel final : public ScaleOwner {
 public:
  static constexpr int kAxisCount = 8;

  ScopeModel();
  ~ScopeModel();
  ScopeModel(const ScopeModel&) = delete;
  ScopeModel& operator=(const ScopeModel&) = delete;

  // Called after every change that shows in the picture.
  void on_change(std::function<void()> changed) { m_changed = std::move(changed); }

  // Data: replaces every plot; with AutoScale on, the first axis follows the data. A refusal changes nothing.
  DataRefusal put_data(const VARIANT& value);
  const ScopePlots& plots() const { return m_plots; }

  // YAxis(index): the same object on every call; nullptr for an index outside 0..7.
  CAxis* axis(int index) const;
  CLinearScale& scale(int index) const { return m_axes[static_cast<std::size_t>(index)]->scale(); }

  float x_spacing() const { return m_x_spacing; }
  float x_min() const { return m_x_min; }
  // Both refuse a value that is not finite; the spacing also one of 0 or less (it divides the X axis).
  bool set_x_spacing(float spacing);
  bool set_x_min(float xmin);
  XAxisMap x_axis() const { return {m_x_min, m_x_spacing, m_plots.point_count()}; }

  bool auto_scale() const { return m_auto_scale; }
  void set_auto_scale(bool on) { m_auto_scale = on; }
  LONG auto_scale_percent() const { return m_auto_scale_percent; }
  void set_auto_scale_percent(LONG percent) { m_auto_scale_percent = percent; }

  // A left-button press or drag at (x, y) of a control whose plot area is area: places the cursor on the nearest
  // drawn point and fills Cursors; false (nothing changed) when the press hits no drawn point.
  bool place_cursor(const RECT& area, int x, int y);
  std::optional<std::size_t> cursor() const { return m_cursor; }
  // X, then each plot's Y at the cursor; empty before the first placement.
  const std::vector<float>& cursors() const { return m_cursors; }

  void scale_changed(int axis) override;

 private:
  void changed() {
    if (m_changed) m_changed();
  }
  void apply_auto_scale();

  ScopePlots m_plots;
  std::array<fm::ComPtr<CAxis>, kAxisCount> m_axes;
  float m_x_spacing = 1;
  float m_x_min = 0;
  bool m_auto_scale = false;
  LONG m_auto_scale_percent = 10;
  std::optional<std::size_t> m_cursor;
  std::vector<float> m_cursors;
  std::function<void()> m_changed;
};

// The range that auto-scaling gives plots: [min - p * span, max + p * span] of the finite values with p = percent
// / 100, value - 1 .. value + 1 for a flat set; nullopt when no value is finite.
std::optional<std::pair<double, double>> auto_scale_range(const ScopePlots& plots, LONG percent);

}  // namespace fmvi
