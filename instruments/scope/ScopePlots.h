// The plots a scope holds: what a Data put becomes. One plot per first subscript of a 2-D array, or the one plot of
// a 1-D array; every plot has the same number of points. The points keep the array's own order (the first
// subscript fastest), so a put is a plain copy.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "platform/com/Variant.h"

namespace fmvi {

// A value in single precision; beyond its range it becomes an infinity (the conversion alone would be undefined).
float to_single(double x);

// Why a Data put was refused.
enum class DataRefusal { None, NotAnArray, TooManyDimensions, TooManyPlots, NotNumeric };

// The points of one plot, as a view into the points of all plots.
class PlotView {
 public:
  PlotView(const float* first, std::size_t stride, std::size_t size) : m_first(first), m_stride(stride), m_size(size) {}
  std::size_t size() const { return m_size; }
  float operator[](std::size_t i) const { return m_first[i * m_stride]; }

 private:
  const float* m_first;
  std::size_t m_stride;
  std::size_t m_size;
};

class ScopePlots {
 public:
  static constexpr std::size_t kMaxPlots = 32;

  std::size_t plot_count() const { return m_plots; }
  std::size_t point_count() const { return m_points; }
  bool empty() const { return m_plots == 0 || m_points == 0; }
  // The points of plot p (p < plot_count()).
  PlotView plot(std::size_t p) const { return {m_values.data() + p, m_plots, m_points}; }
  // Every point of every plot, in no particular order.
  std::span<const float> all_points() const { return m_values; }

  // Reads a Data value (an array of any numeric element type, directly or by reference); on a refusal the plots
  // stay as they were. An array without elements clears them.
  DataRefusal assign(const VARIANT& value);
  void clear();

 private:
  std::size_t m_plots = 0;
  std::size_t m_points = 0;
  std::vector<float> m_values;  // point after point, the plots of each point together
};

}  // namespace fmvi
