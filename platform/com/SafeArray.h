// SAFEARRAY: arrays of any dimension count with any lower bounds, the first index varying fastest in memory, the
// SafeArray* calls, and fm::SafeArray, the owning wrapper.
#pragma once

#include <initializer_list>
#include <span>
#include <utility>

#include "platform/com/Variant.h"

struct SAFEARRAYBOUND {
  ULONG cElements;
  LONG lLbound;
};

// rgsabound holds the bounds last dimension first: rgsabound[0] is the last (slowest) index. Only the raw
// descriptor shows this; every call takes dimensions and indexes in index order (dimension 1 first).
struct SAFEARRAY {
  USHORT cDims;
  USHORT fFeatures;
  ULONG cbElements;
  ULONG cLocks;
  void* pvData;
  SAFEARRAYBOUND rgsabound[1];
};
using LPSAFEARRAY = SAFEARRAY*;

constexpr USHORT FADF_AUTO = 0x0001;
constexpr USHORT FADF_STATIC = 0x0002;
constexpr USHORT FADF_EMBEDDED = 0x0004;
constexpr USHORT FADF_FIXEDSIZE = 0x0010;
constexpr USHORT FADF_HAVEVARTYPE = 0x0080;
constexpr USHORT FADF_BSTR = 0x0100;
constexpr USHORT FADF_UNKNOWN = 0x0200;
constexpr USHORT FADF_DISPATCH = 0x0400;
constexpr USHORT FADF_VARIANT = 0x0800;

// rgsabound in index order (rgsabound[0] is dimension 1). cDims 0 gives an array without dimensions.
SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, const SAFEARRAYBOUND* rgsabound);
SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements);
HRESULT SafeArrayAllocDescriptorEx(VARTYPE vt, UINT cDims, SAFEARRAY** ppsaOut);  // bounds left 0
HRESULT SafeArrayAllocData(SAFEARRAY* psa);  // after the caller has filled the descriptor's bounds
HRESULT SafeArrayDestroy(SAFEARRAY* psa);
HRESULT SafeArrayDestroyData(SAFEARRAY* psa);

UINT SafeArrayGetDim(SAFEARRAY* psa);
UINT SafeArrayGetElemsize(SAFEARRAY* psa);
HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt);
// nDim counts from 1 in index order; a dimension the array lacks gives DISP_E_BADINDEX.
HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound);
HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound);

// rgIndices in index order. Get copies out (BSTR copied, VARIANT copied, interface AddRef'd); put copies in: pv
// points at the value, except for BSTR and interface elements, where pv is the BSTR or the interface itself.
HRESULT SafeArrayGetElement(SAFEARRAY* psa, const LONG* rgIndices, void* pv);
HRESULT SafeArrayPutElement(SAFEARRAY* psa, const LONG* rgIndices, const void* pv);
HRESULT SafeArrayPtrOfIndex(SAFEARRAY* psa, const LONG* rgIndices, void** ppvData);

HRESULT SafeArrayLock(SAFEARRAY* psa);
HRESULT SafeArrayUnlock(SAFEARRAY* psa);
HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData);
HRESULT SafeArrayUnaccessData(SAFEARRAY* psa);

// A deep, independent copy; a null source gives a null copy.
HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut);
// Copies the elements into an array of the same type and shape.
HRESULT SafeArrayCopyData(SAFEARRAY* psaSource, SAFEARRAY* psaTarget);
// New bounds for the last dimension; contents kept, the cut tail released, a grown tail zeroed.
HRESULT SafeArrayRedim(SAFEARRAY* psa, const SAFEARRAYBOUND* psaboundNew);

namespace fm {

// Elements in the whole array (0 for an array without dimensions).
ULONG safearray_count(const SAFEARRAY* psa);

// Copies src's elements over target's when target is what SafeArrayCopy of src would make (same element type,
// features, bounds and size), its elements own nothing (numbers, not texts, variants or objects) and nobody has
// it locked; false, with target untouched, otherwise.
bool copy_plain_array_over(const SAFEARRAY* src, SAFEARRAY* target);

// ---- SafeArray: owns one SAFEARRAY --------------------------------------------------------------------------

class SafeArray {
 public:
  struct Bound { ULONG count; LONG lbound = 0; };

  SafeArray() = default;
  SafeArray(const SafeArray&) = delete;  // copies go through copy(), which can fail
  SafeArray& operator=(const SafeArray&) = delete;
  SafeArray(SafeArray&& o) noexcept : m_psa(std::exchange(o.m_psa, nullptr)) {}
  SafeArray& operator=(SafeArray&& o) noexcept { SafeArray(std::move(o)).swap(*this); return *this; }
  ~SafeArray() { reset(); }

  // Bounds in index order. A failed allocation gives a null SafeArray.
  static SafeArray create(VARTYPE vt, std::initializer_list<Bound> bounds);
  static SafeArray create_vector(VARTYPE vt, ULONG count, LONG lbound = 0);
  static SafeArray adopt(SAFEARRAY* psa) { SafeArray r; r.m_psa = psa; return r; }
  // A deep copy; null when the source is null or allocation fails (hr tells which).
  static SafeArray copy_of(SAFEARRAY* psa, HRESULT* hr = nullptr);

  SAFEARRAY* get() const { return m_psa; }
  [[nodiscard]] SAFEARRAY* detach() { return std::exchange(m_psa, nullptr); }
  SAFEARRAY** put() { reset(); return &m_psa; }
  void reset() { if (m_psa) SafeArrayDestroy(std::exchange(m_psa, nullptr)); }
  void swap(SafeArray& o) noexcept { std::swap(m_psa, o.m_psa); }
  explicit operator bool() const { return m_psa != nullptr; }

  VARTYPE vartype() const;
  UINT dims() const { return m_psa ? m_psa->cDims : 0; }
  // Dimension d counts from 1 in index order; 0 for a dimension the array lacks.
  ULONG count(UINT d) const;
  LONG lbound(UINT d) const;
  LONG ubound(UINT d) const { return lbound(d) + static_cast<LONG>(count(d)) - 1; }
  ULONG size() const { return safearray_count(m_psa); }

  // The elements in memory order (first index fastest). T must match the element size.
  template <class T>
  std::span<T> elements() const {
    if (!m_psa || m_psa->cbElements != sizeof(T)) return {};
    return {static_cast<T*>(m_psa->pvData), size()};
  }
  // Pointer to one element by index vector (index order); nullptr out of range.
  template <class T>
  T* at(std::initializer_list<LONG> indexes) const {
    void* p = nullptr;
    if (!m_psa || m_psa->cbElements != sizeof(T) || indexes.size() != dims()) return nullptr;
    if (FAILED(SafeArrayPtrOfIndex(m_psa, indexes.begin(), &p))) return nullptr;
    return static_cast<T*>(p);
  }

  HRESULT redim_last(ULONG count, LONG lbound);

 private:
  SAFEARRAY* m_psa = nullptr;
};

}  // namespace fm
