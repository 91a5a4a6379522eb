// The complex transform control: in place, double precision, forward unscaled, inverse x 1/N. The engine calls
// it through IFFTXSpans on its own arrays; the dispatch members take whole arrays (by reference) and N.
#pragma once

#include "outside/NativeControl.h"
#include "outside/SpanInterfaces.h"

namespace fm::outside {

class FFTX final : public NativeControl<FFTX, IFFTXSpans> {
 public:
  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();

  // Dispatch: the real and imaginary arrays of R8 (VT_ARRAY, by reference or not) and N; the result is 0, or
  // E_INVALIDARG's value when N is no transform size or either array is shorter, and nothing changes.
  HRESULT FFT(const VARIANT& re, const VARIANT& im, LONG n, LONG* result);
  HRESULT IFFT(const VARIANT& re, const VARIANT& im, LONG n, LONG* result);

  // IFFTXSpans
  HRESULT Forward(std::span<double> re, std::span<double> im) override;
  HRESULT Inverse(std::span<double> re, std::span<double> im) override;
  ULONG TransformCalls() override { return m_calls; }

 private:
  HRESULT dispatch_transform(const VARIANT& re, const VARIANT& im, LONG n, bool forward, LONG* result);
  ULONG m_calls = 0;
};

}  // namespace fm::outside
