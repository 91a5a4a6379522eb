// Reading Data puts. Arrays are read straight from their memory (first index fastest), so a (trace, sample)
// array holds element (t, s) at t + s * traces; only the kept tail of each trace is touched.
#include "instruments/base/SampleBlock.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <type_traits>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "platform/com/SafeArray.h"

namespace fmvi {
namespace {

const VARIANT& deref(const VARIANT& v) {
  if (v.vt == (VT_BYREF | VT_VARIANT) && v.pvarVal) return deref(*v.pvarVal);
  return v;
}

template <class T>
double load(const void* p) {
  T x;
  std::memcpy(&x, p, sizeof x);
  return double(x);
}

// A number of one of the numeric element types at p.
std::optional<double> number_at(VARTYPE vt, const void* p) {
  switch (vt) {
    case VT_I1: return load<std::int8_t>(p);
    case VT_UI1: return load<std::uint8_t>(p);
    case VT_I2: return load<std::int16_t>(p);
    case VT_UI2: return load<std::uint16_t>(p);
    case VT_I4: case VT_INT: return load<std::int32_t>(p);
    case VT_UI4: case VT_UINT: return load<std::uint32_t>(p);
    case VT_I8: return load<std::int64_t>(p);
    case VT_UI8: return load<std::uint64_t>(p);
    case VT_R4: return load<float>(p);
    case VT_R8: return load<double>(p);
    case VT_CY: return load<std::int64_t>(p) / 10000.0;
    default: return std::nullopt;
  }
}

// A VARIANT holding a number (by value or by reference).
std::optional<double> number_of(const VARIANT& value) {
  const VARIANT& v = deref(value);
  const VARTYPE base = VARTYPE(v.vt & ~VT_BYREF);
  if (v.vt & VT_ARRAY) return std::nullopt;
  if (base == VT_DECIMAL) return fm::Variant::copy_of(v).to_r8();
  const void* p = (v.vt & VT_BYREF) ? v.byref : static_cast<const void*>(&v.cVal);
  if (!p) return std::nullopt;
  return number_at(base, p);
}

bool numeric_element_type(VARTYPE vt) {
  switch (vt) {
    case VT_I1: case VT_UI1: case VT_I2: case VT_UI2: case VT_I4: case VT_INT: case VT_UI4: case VT_UINT:
    case VT_I8: case VT_UI8: case VT_R4: case VT_R8: case VT_CY: case VT_DECIMAL: case VT_VARIANT:
      return true;
    default:
      return false;
  }
}

// An element of an array of type vt at p.
std::optional<double> element_number(VARTYPE vt, const void* p) {
  if (vt == VT_VARIANT) return number_of(*static_cast<const VARIANT*>(p));
  if (vt == VT_DECIMAL) {
    fm::Variant d;
    d.vt = VT_DECIMAL;
    std::memcpy(&d.decVal, p, sizeof d.decVal);
    d.vt = VT_DECIMAL;  // the copy overwrote the type word, which shares the decimal's first bytes
    return d.to_r8();
  }
  return number_at(vt, p);
}

ULONG count_of(SAFEARRAY* psa, UINT dim) {
  LONG lo = 0, hi = -1;
  if (FAILED(SafeArrayGetLBound(psa, dim, &lo)) || FAILED(SafeArrayGetUBound(psa, dim, &hi))) return 0;
  return ULONG(hi - lo + 1);
}

SAFEARRAY* array_of(const VARIANT& v) {
  if (!(v.vt & VT_ARRAY)) return nullptr;
  if (v.vt & VT_BYREF) return v.pparray ? *v.pparray : nullptr;
  return v.parray;
}

// The kept samples of each trace of a (trace, sample) array of T into rows; one trace is one straight copy.
// The source is read in its own order (the traces of one sample side by side), which keeps the loads sequential.
template <class T>
void copy_rows(const T* __restrict src, std::size_t traces, std::size_t first, std::size_t kept,
               float* __restrict rows) {
  if (traces == 1) {
#if defined(__SSE2__)
    if constexpr (std::is_same_v<T, double>) {  // the spectra: four conversions at a time
      const double* __restrict d = src + first;
      std::size_t s = 0;
      for (; s + 4 <= kept; s += 4)
        _mm_storeu_ps(rows + s, _mm_movelh_ps(_mm_cvtpd_ps(_mm_loadu_pd(d + s)), _mm_cvtpd_ps(_mm_loadu_pd(d + s + 2))));
      for (; s < kept; ++s) rows[s] = float(d[s]);
      return;
    }
#endif
    std::copy(src + first, src + first + kept, rows);
    return;
  }
  const T* __restrict p = src + first * traces;
  if (traces == 2) {  // the trends: two traces, split in one pass the compiler can vectorise
    float* __restrict a = rows;
    float* __restrict b = rows + kept;
    std::size_t s = 0;
#if defined(__SSE2__)
    if constexpr (std::is_same_v<T, float>) {
      for (; s + 8 <= kept; s += 8) {
        const __m128 lo = _mm_loadu_ps(p + 2 * s);      // a0 b0 a1 b1
        const __m128 hi = _mm_loadu_ps(p + 2 * s + 4);  // a2 b2 a3 b3
        const __m128 lo2 = _mm_loadu_ps(p + 2 * s + 8);
        const __m128 hi2 = _mm_loadu_ps(p + 2 * s + 12);
        _mm_storeu_ps(a + s, _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0)));
        _mm_storeu_ps(a + s + 4, _mm_shuffle_ps(lo2, hi2, _MM_SHUFFLE(2, 0, 2, 0)));
        _mm_storeu_ps(b + s, _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1)));
        _mm_storeu_ps(b + s + 4, _mm_shuffle_ps(lo2, hi2, _MM_SHUFFLE(3, 1, 3, 1)));
      }
    }
#endif
    for (; s < kept; ++s) {
      a[s] = float(p[2 * s]);
      b[s] = float(p[2 * s + 1]);
    }
    return;
  }
  // More traces: each row gathered on its own, four samples a step (the loads are independent).
  for (std::size_t t = 0; t < traces; ++t) {
    const T* __restrict q = p + t;
    float* __restrict out = rows + t * kept;
    std::size_t s = 0;
    for (; s + 4 <= kept; s += 4, q += 4 * traces) {
      out[s] = float(q[0]);
      out[s + 1] = float(q[traces]);
      out[s + 2] = float(q[2 * traces]);
      out[s + 3] = float(q[3 * traces]);
    }
    for (; s < kept; ++s, q += traces) out[s] = float(*q);
  }
}

}  // namespace

SampleError read_samples(const VARIANT& value, std::size_t keep, std::size_t max_traces, SampleBlock& out) {
  const VARIANT& v = deref(value);
  const VARTYPE vt = VARTYPE(v.vt & VT_TYPEMASK);
  if ((v.vt & VT_ARRAY) && !numeric_element_type(vt)) return SampleError::NotNumber;
  SAFEARRAY* psa = array_of(v);
  if (!psa && (v.vt & VT_ARRAY)) {
    out.traces = out.samples = 0;
    out.values.clear();
    return SampleError::None;
  }
  if (!psa) {
    const std::optional<double> x = number_of(v);
    if (!x) return SampleError::NotNumber;
    out.traces = out.samples = 1;
    out.values.assign(1, float(*x));
    return SampleError::None;
  }
  const UINT dims = SafeArrayGetDim(psa);
  if (dims > 2) return SampleError::TooManyDimensions;
  const std::size_t traces = dims == 2 ? count_of(psa, 1) : (dims == 1 ? 1 : 0);
  const std::size_t total = dims == 0 ? 0 : count_of(psa, dims);
  if (traces > max_traces) return SampleError::TooManyTraces;
  const std::size_t kept = std::min(total, keep);
  const std::size_t first = total - kept;
  const std::size_t elem = psa->cbElements;
  const auto* base = static_cast<const unsigned char*>(psa->pvData);

  std::vector<float>& values = out.values;
  values.resize(traces * kept);
  if (vt == VT_R4 && elem == sizeof(float)) {
    copy_rows(reinterpret_cast<const float*>(base), traces, first, kept, values.data());
  } else if (vt == VT_R8 && elem == sizeof(double)) {
    // The spectra come as doubles: read them as directly as the floats.
    copy_rows(reinterpret_cast<const double*>(base), traces, first, kept, values.data());
  } else {
    for (std::size_t t = 0; t < traces; ++t)
      for (std::size_t s = 0; s < kept; ++s) {
        const std::optional<double> x = element_number(vt, base + (t + (first + s) * traces) * elem);
        if (!x) return SampleError::NotNumber;
        values[t * kept + s] = float(*x);
      }
  }
  out.traces = traces;
  out.samples = kept;
  return SampleError::None;
}

}  // namespace fmvi
