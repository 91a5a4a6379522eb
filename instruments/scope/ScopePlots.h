// The plots a scope holds: what a Data put becomes. One plot per first subscript of a 2-D array, or the one plot of
// a 1-D array; every plot has the same number of points.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "platform/com/Variant.h"

namespace fmvi {

// Why a Data put was refused.
enum class DataRefusal { None, NotAnArray, TooManyDimensions, TooManyPlots, NotNumeric };

class ScopePlots {
 public:
  static constexpr std::size_t kMaxPlots = 32;

  std::size_t plot_count() const { return m_plots; }
  std::size_t point_count() const { return m_points; }
  bool empty() const { return m_plots == 0 || m_points == 0; }
  // The points of plot p (p < plot_count()).
  std::span<const float> plot(std::size_t p) const { return {m_values.data() + p * m_points, m_points}; }

  // Reads a Data value (an array of any numeric element type, directly or by reference); on a refusal the plots
  // stay as they were. An array without elements clears them.
  DataRefusal assign(const VARIANT& value);
  void clear();

 private:
  std::size_t m_plots = 0;
  std::size_t m_points = 0;
  std::vector<float> m_values;  // plot after plot
};

}  // namespace fmvi
