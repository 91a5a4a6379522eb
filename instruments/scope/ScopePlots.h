// The plots a scope holds: what a Data put becomes. One plot per first subscript of a 2-D array, or the one plot of
// a 1-D array; every plot has the same number of points.
#pragma once

#include <cstddef>
#include <span>

#include "instruments/base/SampleBlock.h"
#include "platform/com/Variant.h"

namespace fmvi {

// A value in single precision; beyond its range it becomes an infinity (the conversion alone would be undefined).
float to_single(double x);

// Why a Data put was refused.
enum class DataRefusal { None, NotAnArray, TooManyDimensions, TooManyPlots, NotNumeric };

class ScopePlots {
 public:
  static constexpr std::size_t kMaxPlots = 32;

  std::size_t plot_count() const { return m_plots.traces; }
  std::size_t point_count() const { return m_plots.samples; }
  bool empty() const { return m_plots.traces == 0 || m_plots.samples == 0; }
  // The points of plot p (p < plot_count()).
  std::span<const float> plot(std::size_t p) const { return m_plots.trace(p); }
  // Every point of every plot.
  std::span<const float> all_points() const { return m_plots.values; }

  // Reads a Data value (an array of any numeric element type, directly or by reference); on a refusal the plots
  // stay as they were. An array without elements clears them.
  DataRefusal assign(const VARIANT& value);
  void clear();

 private:
  SampleBlock m_plots;
  SampleBlock m_incoming;  // read aside first, so a refusal changes nothing; its storage is reused
};

}  // namespace fmvi
