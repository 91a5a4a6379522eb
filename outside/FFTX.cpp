/*
 * Runs complex transforms in place on a caller's real and imaginary arrays. Dispatch calls pass
 * through one shared check that views the two SAFEARRAYs as spans, then join the span methods,
 * whose HRESULT becomes the dispatch result value. A running call count is shared by both routes.
 */
#include "outside/FFTX.h"

#include "outside/ArrayArgument.h"
#include "outside/OutsideClasses.h"
#include "outside/Transform.h"

namespace fm::outside {

using M = fm::Members<FFTX>;

const fm::DispatchTable& FFTX::dispatch_table() {
  static const fm::DispatchTable table = outside_classes().dispatch_table(
      "FFTX", {
                  M::method<&FFTX::FFT, VT_I4, VT_VARIANT, VT_VARIANT, VT_I4>("FFT", 0x6003000A),
                  M::method<&FFTX::IFFT, VT_I4, VT_VARIANT, VT_VARIANT, VT_I4>("IFFT", 0x6003000B),
              });
  return table;
}

const fm::EventTable& FFTX::event_table() {
  static const fm::EventTable table = outside_classes().event_table("FFTX", {});
  return table;
}

const fm::ctl::ControlClass& FFTX::control_class() {
  static const fm::ctl::ControlClass k = outside_classes().control_class("FFTX");
  return k;
}

HRESULT FFTX::dispatch_transform(const VARIANT& re, const VARIANT& im, LONG n, bool forward, LONG* result) {
  SAFEARRAY* a = nullptr;
  SAFEARRAY* b = nullptr;
  HRESULT hr = array_argument(re, VT_R8, &a);
  // An argument that is not a usable R8 array fails the call itself: the HRESULT goes back, the
  // result is not written and the call is not counted.
  if (SUCCEEDED(hr)) hr = array_argument(im, VT_R8, &b);
  if (FAILED(hr)) return hr;
  // N is checked against both arrays before anything is touched.
  const auto count = static_cast<std::size_t>(n < 0 ? 0 : n);
  // With N = 8 and arrays of 8 and 4 elements the call succeeds but its result is E_INVALIDARG.
  // One array passed for both parts is refused too, since the two outputs would overwrite each
  // other.
  if (n < 0 || count > safearray_count(a) || count > safearray_count(b) || a == b) {
    // Counted here because this branch returns before Forward or Inverse, which do their own
    // counting.
    ++m_calls;
    *result = E_INVALIDARG;
    return S_OK;
  }
  const std::span<double> x(static_cast<double*>(a->pvData), count);
  const std::span<double> y(static_cast<double*>(b->pvData), count);
  *result = forward ? Forward(x, y) : Inverse(x, y);
  return S_OK;
}

HRESULT FFTX::FFT(const VARIANT& re, const VARIANT& im, LONG n, LONG* result) {
  return dispatch_transform(re, im, n, true, result);
}

HRESULT FFTX::IFFT(const VARIANT& re, const VARIANT& im, LONG n, LONG* result) {
  return dispatch_transform(re, im, n, false, result);
}

HRESULT FFTX::Forward(std::span<double> re, std::span<double> im) {
  ++m_calls;
  return transform_forward(re, im) ? S_OK : E_INVALIDARG;
}

HRESULT FFTX::Inverse(std::span<double> re, std::span<double> im) {
  ++m_calls;
  return transform_inverse(re, im) ? S_OK : E_INVALIDARG;
}

}  // namespace fm::outside
