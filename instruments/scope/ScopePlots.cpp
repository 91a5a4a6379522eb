// Reading a Data put: the array behind the value, its shape, and its elements as single-precision points.
#include "instruments/scope/ScopePlots.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <type_traits>
#include <optional>

#include "platform/com/Convert.h"
#include "platform/com/SafeArray.h"

namespace fmvi {

float to_single(double x) {
  constexpr double kMax = std::numeric_limits<float>::max();
  if (x > kMax) return std::numeric_limits<float>::infinity();
  if (x < -kMax) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(x);  // NaN stays NaN
}

namespace {

const VARIANT& looked_through(const VARIANT& v) {
  if (v.vt == (VT_BYREF | VT_VARIANT) && v.pvarVal) return looked_through(*v.pvarVal);
  return v;
}

// A value stored in an element of type vt at p; nullopt when the type is not a number.
std::optional<double> number_at(VARTYPE vt, const void* p) {
  auto load = [p]<class T>(T) {
    T x;
    std::memcpy(&x, p, sizeof x);
    return static_cast<double>(x);
  };
  switch (vt) {
    case VT_I1: return load(std::int8_t{});
    case VT_UI1: return load(std::uint8_t{});
    case VT_I2: return load(std::int16_t{});
    case VT_UI2: return load(std::uint16_t{});
    case VT_I4: case VT_INT: return load(std::int32_t{});
    case VT_UI4: case VT_UINT: return load(std::uint32_t{});
    case VT_I8: return load(std::int64_t{});
    case VT_UI8: return load(std::uint64_t{});
    case VT_R4: return load(float{});
    case VT_R8: return load(double{});
    case VT_CY: return load(std::int64_t{}) / 10000.0;
    case VT_DECIMAL: {
      VARIANT in, out;
      std::memcpy(&in, p, sizeof in);  // a DECIMAL fills the whole VARIANT; its first word is no type
      in.vt = VT_DECIMAL;
      VariantInit(&out);
      if (FAILED(VariantChangeType(&out, &in, 0, VT_R8))) return std::nullopt;
      return out.dblVal;
    }
    case VT_VARIANT: {
      const VARIANT& v = looked_through(*static_cast<const VARIANT*>(p));
      if (v.vt & (VT_ARRAY | VT_BYREF)) return std::nullopt;
      if (v.vt == VT_DECIMAL) return number_at(VT_DECIMAL, &v);
      return number_at(v.vt, &v.bVal);
    }
    default: return std::nullopt;
  }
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

// The elements converted to float, in their own order.
template <class T>
void gather(const void* data, std::size_t count, float* out) {
  const T* src = static_cast<const T*>(data);
  if constexpr (std::is_same_v<T, double>) {
    for (std::size_t k = 0; k < count; ++k) out[k] = to_single(src[k]);
  } else {
    std::copy(src, src + count, out);
  }
}

}  // namespace

DataRefusal ScopePlots::assign(const VARIANT& raw) {
  const VARIANT& value = looked_through(raw);
  if (!(value.vt & VT_ARRAY)) return DataRefusal::NotAnArray;
  SAFEARRAY* psa = (value.vt & VT_BYREF) ? (value.pparray ? *value.pparray : nullptr) : value.parray;
  const VARTYPE vt = static_cast<VARTYPE>(value.vt & VT_TYPEMASK);
  if (!psa) {
    clear();
    return DataRefusal::None;
  }
  if (psa->cDims > 2) return DataRefusal::TooManyDimensions;
  std::size_t plots = 1, points = 0;
  if (psa->cDims == 1) {
    points = psa->rgsabound[0].cElements;
  } else if (psa->cDims == 2) {
    plots = psa->rgsabound[1].cElements;  // the descriptor holds the last dimension first
    points = psa->rgsabound[0].cElements;
  }
  if (plots > kMaxPlots) return DataRefusal::TooManyPlots;
  if (plots == 0 || points == 0) {
    if (!numeric_element_type(vt)) return DataRefusal::NotNumeric;  // refused even without elements
    clear();
    return DataRefusal::None;
  }

  if (!numeric_element_type(vt)) return DataRefusal::NotNumeric;
  const void* data = psa->pvData;
  auto fast = [&]<class T>(T) {
    // These types always convert: the points go straight into place, reusing the buffer.
    m_values.resize(plots * points);
    gather<T>(data, plots * points, m_values.data());
  };
  switch (vt) {
    case VT_R4: fast(float{}); break;
    case VT_R8: fast(double{}); break;
    case VT_I2: fast(std::int16_t{}); break;
    case VT_I4: fast(std::int32_t{}); break;
    default: {
      // An element that is no number refuses the whole put, so the others are read aside first.
      std::vector<float> values(plots * points);
      const auto* bytes = static_cast<const unsigned char*>(data);
      for (std::size_t k = 0; k < values.size(); ++k) {
        const std::optional<double> x = number_at(vt, bytes + k * psa->cbElements);
        if (!x) return DataRefusal::NotNumeric;
        values[k] = to_single(*x);
      }
      m_values.swap(values);
    }
  }
  m_plots = plots;
  m_points = points;
  return DataRefusal::None;
}

void ScopePlots::clear() {
  m_values.clear();
  m_plots = 0;
  m_points = 0;
}

}  // namespace fmvi
