// A table of 32-bit floats (row, column), held column by column as the charts and scopes take a two-dimensional
// array; columns can be added or dropped, keeping the contents of those that stay.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/com/Variant.h"

namespace pulsara {

class FloatTable {
 public:
  FloatTable() = default;
  FloatTable(std::size_t rows, std::size_t columns) : m_rows(rows), m_values(rows * columns) {}
  float& at(std::size_t row, std::size_t column) { return m_values[row + column * m_rows]; }
  float at(std::size_t row, std::size_t column) const { return m_values[row + column * m_rows]; }
  std::size_t rows() const { return m_rows; }
  std::size_t columns() const { return m_rows == 0 ? 0 : m_values.size() / m_rows; }
  void resize_columns(std::size_t columns) { m_values.resize(m_rows * columns); }
  // A (row, column) array of R4, both bounds from 0.
  fm::Variant variant() const;

 private:
  std::size_t m_rows = 0;
  std::vector<float> m_values;
};

}  // namespace pulsara
