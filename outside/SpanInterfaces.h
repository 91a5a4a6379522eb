// The native interfaces FFTX, SortX and the cell table answer beside their dispatch members, for a caller inside the process
// (the engine) that holds its own arrays: spans, no VARIANT per call. Header only: a caller includes it and asks
// the control with QueryInterface, without linking the deliverable.
//
//   fm::ComPtr<fm::outside::IFFTXSpans> fft = control.query<fm::outside::IFFTXSpans>();
//   fft->Forward(std::span(re).first(n), std::span(im).first(n));
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "platform/com/Guid.h"
#include "platform/com/Unknown.h"

namespace fm::outside {

inline constexpr IID IID_IFFTXSpans = fm::guid("{4F1B7C20-9D3E-4A61-B8C2-7E05D1A3F601}");
inline constexpr IID IID_ISortXSpans = fm::guid("{4F1B7C21-9D3E-4A61-B8C2-7E05D1A3F601}");
inline constexpr IID IID_ICellTableText = fm::guid("{4F1B7C22-9D3E-4A61-B8C2-7E05D1A3F601}");

// In-place complex transform of re.size() points; re.size() == im.size(), a power of two from 2 to 65536, else
// E_INVALIDARG and nothing changes. Forward unscaled (e^-2 pi i jk/N), inverse x 1/N.
struct IFFTXSpans : IUnknown {
  static constexpr const IID& iid = IID_IFFTXSpans;
  using Base = IUnknown;
  virtual HRESULT Forward(std::span<double> re, std::span<double> im) = 0;
  virtual HRESULT Inverse(std::span<double> re, std::span<double> im) = 0;
  // Calls of either direction so far, refused ones included (a caller's check that it reached this control).
  virtual ULONG TransformCalls() = 0;
};

// Order: 0 ascending, any other value descending; equal values keep their order; NaN last.
struct ISortXSpans : IUnknown {
  static constexpr const IID& iid = IID_ISortXSpans;
  using Base = IUnknown;
  // Sorts the whole span.
  virtual HRESULT SortList(std::span<float> list, LONG order) = 0;
  // A table held first index fastest (row r, column c at r + c * stride): its first `rows` rows move whole,
  // ordered by column `key`. E_INVALIDARG, nothing changed, unless rows <= stride, key < columns and
  // (columns - 1) * stride + rows <= table.size().
  virtual HRESULT SortTable(std::span<double> table, std::size_t stride, std::size_t rows, std::size_t columns,
                            std::size_t key, LONG order) = 0;
};

// The cell table's texts in UTF-8, for a caller that fills many cells at a time: the TextMatrix put without a
// VARIANT or BSTR per cell; a cell outside the table is refused with the code of error 381 (0x800A017D), as a
// plain result: nothing is raised.
struct ICellTableText : IUnknown {
  static constexpr const IID& iid = IID_ICellTableText;
  using Base = IUnknown;
  virtual HRESULT PutTextMatrix(LONG row, LONG col, std::string_view text) = 0;
};

}  // namespace fm::outside
