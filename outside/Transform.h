// The transform and sort routines behind FFTX and SortX, over plain spans (the engine's arrays and the controls'
// SAFEARRAYs alike).
#pragma once

#include <cstddef>
#include <span>

namespace fm::outside {

// A power of two from 2 to 65536.
bool is_transform_size(std::size_t n);

// In place over the n = re.size() complex points (re.size() == im.size(), a transform size; false otherwise,
// and nothing changes). Forward: X[k] = sum_j x[j] e^(-2 pi i jk/n), unscaled; inverse: the other sign, x 1/n.
bool transform_forward(std::span<double> re, std::span<double> im);
bool transform_inverse(std::span<double> re, std::span<double> im);

// Stable sorts by value, NaN last in either order; descending when `descending`, else ascending.
void sort_list(std::span<float> values, bool descending);
// Rows of a table held first index fastest: row r's column c at r + c * stride. The first `rows` rows move
// whole, ordered by column `key`. The caller has checked rows <= stride and the span's size.
void sort_rows(double* table, std::size_t stride, std::size_t rows, std::size_t columns, std::size_t key,
               bool descending);

}  // namespace fm::outside
