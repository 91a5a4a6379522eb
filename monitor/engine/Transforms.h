// The transform and the sorts every stage calls, on the engine's own arrays, through the engine window's outside
// controls FFTX1 and SortX1 (their native span interfaces, no VARIANT per call). No stage transforms or sorts on
// its own.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "outside/SpanInterfaces.h"
#include "platform/com/Unknown.h"

namespace pulsara {

// A table of 64-bit floats held column by column (row r, column c at r + c * rows), as the sort control takes a
// two-dimensional array.
class ColumnTable {
 public:
  ColumnTable(std::size_t rows, std::size_t columns) : m_rows(rows), m_columns(columns), m_values(rows * columns) {}
  double& at(std::size_t row, std::size_t column) { return m_values[row + column * m_rows]; }
  double at(std::size_t row, std::size_t column) const { return m_values[row + column * m_rows]; }
  std::size_t rows() const { return m_rows; }
  std::size_t columns() const { return m_columns; }
  std::span<double> values() { return m_values; }

 private:
  std::size_t m_rows, m_columns;
  std::vector<double> m_values;
};

class Transforms {
 public:
  Transforms() = default;
  Transforms(fm::ComPtr<fm::outside::IFFTXSpans> fft, fm::ComPtr<fm::outside::ISortXSpans> sort)
      : m_fft(std::move(fft)), m_sort(std::move(sort)) {}
  // The native interfaces of the two controls (null when either answers none: the calls then fail).
  static Transforms of_controls(IUnknown* fftx, IUnknown* sortx);
  // Fresh controls made by class, for a stage run outside the windows.
  static Transforms created();

  // In place over elements 0..n-1 of arrays that may be longer (the engine's arrays have n + 1 elements; the
  // last is no point of the transform). Forward unscaled, inverse x 1/n. A refused call (n no power of two, an
  // array shorter than n, no control) throws a DispatchException: a stage must not go on with an untransformed
  // array.
  void forward(std::span<double> re, std::span<double> im, std::size_t n) const;
  void inverse(std::span<double> re, std::span<double> im, std::size_t n) const;
  // The first count entries, largest first (the rest stays where it is).
  void sort_descending(std::span<float> list, std::size_t count) const;
  // Rows 0..last_row move whole by column 0: largest first for order 1, smallest first for order 0.
  void sort_rows(ColumnTable& table, std::size_t last_row, long order) const;

 private:
  void transform(std::span<double> re, std::span<double> im, std::size_t n, bool forward) const;

  fm::ComPtr<fm::outside::IFFTXSpans> m_fft;
  fm::ComPtr<fm::outside::ISortXSpans> m_sort;
};

}  // namespace pulsara
