// SAFEARRAY storage: a descriptor with the element type kept in a hidden header before it, and one data block.
#include "platform/com/SafeArray.h"

#include <cstddef>
#include <cstring>
#include <limits>

#include "platform/com/Memory.h"
#include "platform/com/Unknown.h"

namespace {

// Lies just before the descriptor, as the platform keeps the element type there.
struct alignas(16) Header {
  VARTYPE vt;
};

// Descriptor size without its bounds. sizeof(SAFEARRAY) already counts one bound, so
// alloc_descriptor starts from this offset and adds the bounds itself.
constexpr std::size_t kBoundsOffset = offsetof(SAFEARRAY, rgsabound);

// Holds only for descriptors that alloc_descriptor laid out, where the header and descriptor share
// one block. The result is also the address that was allocated, which is why free_descriptor frees
// through it.
Header* header_of(SAFEARRAY* psa) {
  return reinterpret_cast<Header*>(reinterpret_cast<unsigned char*>(psa) - sizeof(Header));
}

// Bound of dimension d, 0-based in index order (the descriptor keeps them last dimension first).
SAFEARRAYBOUND& bound(SAFEARRAY* psa, UINT d) {
  SAFEARRAYBOUND* b = psa->rgsabound;
  // With three dimensions, d 0 reads b[2] and d 2 reads b[0]. d must be below cDims, since the
  // unsigned index would wrap otherwise.
  return b[psa->cDims - 1 - d];
}
const SAFEARRAYBOUND& bound(const SAFEARRAY* psa, UINT d) {
  const SAFEARRAYBOUND* b = psa->rgsabound;
  return b[psa->cDims - 1 - d];
}

// Gate for creating and copying arrays. VT_EMPTY falls to the default, so a type that vartype_of
// could not tell is refused here too.
bool element_type_ok(VARTYPE vt) {
  switch (vt) {
    case VT_I1: case VT_UI1: case VT_I2: case VT_UI2: case VT_I4: case VT_UI4: case VT_INT: case VT_UINT:
    case VT_I8: case VT_UI8: case VT_R4: case VT_R8: case VT_CY: case VT_DATE: case VT_BSTR: case VT_DISPATCH:
    case VT_ERROR: case VT_BOOL: case VT_VARIANT: case VT_UNKNOWN: case VT_DECIMAL:
      return true;
    default:
      return false;
  }
}

// The ownership flags set here, not the VARTYPE, decide how the rest of the code releases, copies,
// reads and writes elements. A number type gets FADF_HAVEVARTYPE alone and is handled as raw
// bytes.
USHORT features_of(VARTYPE vt) {
  USHORT f = FADF_HAVEVARTYPE;
  if (vt == VT_BSTR) f |= FADF_BSTR;
  if (vt == VT_VARIANT) f |= FADF_VARIANT;
  if (vt == VT_UNKNOWN) f |= FADF_UNKNOWN;
  if (vt == VT_DISPATCH) f |= FADF_DISPATCH;
  return f;
}

// Reads the header only when the flag says there is one. Without it, the ownership flags still
// name the type; an array with none of them gives VT_EMPTY, meaning unknown.
VARTYPE vartype_of(SAFEARRAY* psa) {
  if (psa->fFeatures & FADF_HAVEVARTYPE) return header_of(psa)->vt;
  if (psa->fFeatures & FADF_BSTR) return VT_BSTR;
  if (psa->fFeatures & FADF_VARIANT) return VT_VARIANT;
  if (psa->fFeatures & FADF_DISPATCH) return VT_DISPATCH;
  if (psa->fFeatures & FADF_UNKNOWN) return VT_UNKNOWN;
  return VT_EMPTY;
}

// Elements the bounds describe; false when the count or its byte size overflows.
bool element_count(const SAFEARRAY* psa, std::size_t& count) {
  // Without this the empty product would be 1, and an array without dimensions would seem to hold
  // an element.
  if (psa->cDims == 0) { count = 0; return true; }
  std::size_t n = 1;
  for (UINT d = 0; d < psa->cDims; ++d) {
    const std::size_t c = bound(psa, d).cElements;
    // Divides before multiplying, so the product is never formed when it would wrap. A zero bound
    // skips the division and makes the count 0.
    if (c != 0 && n > std::numeric_limits<std::size_t>::max() / c) return false;
    n *= c;
  }
  // Caps the data at 2^40 bytes: with 8-byte elements, 2^37 elements pass and one more fails.
  // Callers can then multiply count by element size without overflow on a 64-bit size_t.
  if (psa->cbElements != 0 && n > (std::size_t(1) << 40) / psa->cbElements) return false;
  count = n;
  return true;
}

// Releases what elements [from, to) own and leaves each slot empty, so a second release does
// nothing. Number arrays pass through untouched. The range must lie inside the data block.
void release_elements(SAFEARRAY* psa, std::size_t from, std::size_t to) {
  if (!psa->pvData) return;
  auto* base = static_cast<unsigned char*>(psa->pvData);
  if (psa->fFeatures & FADF_BSTR) {
    for (std::size_t i = from; i < to; ++i) {
      auto* slot = reinterpret_cast<BSTR*>(base + i * psa->cbElements);
      SysFreeString(*slot);
      *slot = nullptr;
    }
  } else if (psa->fFeatures & FADF_VARIANT) {
    for (std::size_t i = from; i < to; ++i) VariantClear(reinterpret_cast<VARIANT*>(base + i * psa->cbElements));
  } else if (psa->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
    for (std::size_t i = from; i < to; ++i) {
      auto* slot = reinterpret_cast<IUnknown**>(base + i * psa->cbElements);
      if (*slot) (*slot)->Release();
      *slot = nullptr;
    }
  }
}

// Copies by byte length, so embedded zeros and odd lengths survive. Null stays null, which is why
// callers test both the source and the copy to tell a failed allocation from a null string.
BSTR copy_bstr(BSTR b) { return b ? SysAllocStringByteLen(reinterpret_cast<const char*>(b), SysStringByteLen(b)) : nullptr; }

// Copies elements [0, n) from src into the zeroed data of dst (same type). On failure dst keeps what was copied,
// which the caller releases.
HRESULT copy_elements(SAFEARRAY* src, SAFEARRAY* dst, std::size_t n) {
  // Comes before the data pointers are used, because an empty array has no block.
  if (n == 0) return S_OK;
  const auto* from = static_cast<const unsigned char*>(src->pvData);
  auto* to = static_cast<unsigned char*>(dst->pvData);
  const std::size_t cb = src->cbElements;
  if (src->fFeatures & FADF_BSTR) {
    for (std::size_t i = 0; i < n; ++i) {
      BSTR s = *reinterpret_cast<const BSTR*>(from + i * cb);
      BSTR c = copy_bstr(s);
      // The slot has not been written yet and is still zero, so releasing dst after this return
      // frees only the strings already copied.
      if (s && !c) return E_OUTOFMEMORY;
      *reinterpret_cast<BSTR*>(to + i * cb) = c;
    }
  } else if (src->fFeatures & FADF_VARIANT) {
    for (std::size_t i = 0; i < n; ++i) {
      // VariantCopy clears its destination first, so the slot must already be a valid VARIANT;
      // zeroed memory reads as VT_EMPTY.
      const HRESULT hr = VariantCopy(reinterpret_cast<VARIANT*>(to + i * cb),
                                     reinterpret_cast<const VARIANT*>(from + i * cb));
      if (FAILED(hr)) return hr;
    }
  } else if (src->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
    // Copies the pointers in bulk, then takes one reference for each non-null one. Neither step
    // can fail, so this branch has no partial state to undo.
    std::memcpy(to, from, n * cb);
    for (std::size_t i = 0; i < n; ++i)
      if (IUnknown* p = *reinterpret_cast<IUnknown* const*>(to + i * cb)) p->AddRef();
  } else {
    std::memcpy(to, from, n * cb);
  }
  return S_OK;
}

// Puts header, descriptor and bounds in one zeroed block and returns the address past the header.
// Lock count, data pointer and bounds therefore start at 0, and the block has to be freed through
// free_descriptor, not by the returned pointer.
HRESULT alloc_descriptor(VARTYPE vt, UINT cDims, SAFEARRAY** out) {
  *out = nullptr;
  // cDims is stored in 16 bits; a larger count would be cut by the cast below.
  if (cDims > 0xFFFF) return E_INVALIDARG;
  // Room for one bound is kept even with no dimensions, so the declared rgsabound[1] lies inside
  // the block.
  const std::size_t bytes = sizeof(Header) + kBoundsOffset + sizeof(SAFEARRAYBOUND) * (cDims ? cDims : 1);
  void* block = fm::com_alloc(bytes);
  if (!block) return E_OUTOFMEMORY;
  std::memset(block, 0, bytes);
  static_cast<Header*>(block)->vt = vt;
  auto* psa = reinterpret_cast<SAFEARRAY*>(static_cast<unsigned char*>(block) + sizeof(Header));
  psa->cDims = static_cast<USHORT>(cDims);
  psa->fFeatures = features_of(vt);
  psa->cbElements = static_cast<ULONG>(fm::vartype_size(vt));
  *out = psa;
  return S_OK;
}

// Frees the descriptor block only. The data block must be released first, as its pointer is lost
// here.
void free_descriptor(SAFEARRAY* psa) { fm::com_free(header_of(psa)); }

}  // namespace

// ---- Creation and destruction -------------------------------------------------------------------------------

HRESULT SafeArrayAllocDescriptorEx(VARTYPE vt, UINT cDims, SAFEARRAY** ppsaOut) {
  if (!ppsaOut) return E_POINTER;
  *ppsaOut = nullptr;
  // Checked before allocating, so a refused type leaves the caller with a null output and nothing
  // to free.
  if (!element_type_ok(vt)) return E_INVALIDARG;
  return alloc_descriptor(vt, cDims, ppsaOut);
}

namespace {
// Data for the bounds the descriptor holds; zeroed unless the caller overwrites it all at once.
HRESULT alloc_data(SAFEARRAY* psa, bool zero) {
  if (!psa) return E_INVALIDARG;
  std::size_t n;
  if (!element_count(psa, n)) return E_OUTOFMEMORY;
  // Refuses to replace an existing block, which would lose its pointer and whatever its elements
  // own.
  if (psa->pvData) return E_INVALIDARG;
  // An empty array succeeds with pvData left null. Other calls rely on this and test the count or
  // the pointer before touching data.
  if (n == 0) return S_OK;
  void* data = fm::com_alloc(n * psa->cbElements);
  if (!data) return E_OUTOFMEMORY;
  if (zero) std::memset(data, 0, n * psa->cbElements);
  psa->pvData = data;
  return S_OK;
}
}  // namespace

HRESULT SafeArrayAllocData(SAFEARRAY* psa) { return alloc_data(psa, true); }

// Failure of any kind comes back as null, with nothing left allocated. A zero cDims may come with
// a null bounds pointer, since the loop then reads no bounds.
SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, const SAFEARRAYBOUND* rgsabound) {
  if (!element_type_ok(vt) || (cDims > 0 && !rgsabound)) return nullptr;
  SAFEARRAY* psa = nullptr;
  if (FAILED(alloc_descriptor(vt, cDims, &psa))) return nullptr;
  // bound() turns the order round: counts {2, 3} are stored as rgsabound[0] = 3 and rgsabound[1] =
  // 2.
  for (UINT d = 0; d < cDims; ++d) bound(psa, d) = rgsabound[d];
  if (FAILED(SafeArrayAllocData(psa))) {
    free_descriptor(psa);
    return nullptr;
  }
  return psa;
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements) {
  const SAFEARRAYBOUND b{cElements, lLbound};
  return SafeArrayCreate(vt, 1, &b);
}

// Leaves the descriptor and its bounds in place, so SafeArrayAllocData can give the array fresh
// data afterwards. A locked array is refused because someone may hold a pointer into the block.
HRESULT SafeArrayDestroyData(SAFEARRAY* psa) {
  if (!psa) return E_INVALIDARG;
  if (psa->cLocks) return DISP_E_ARRAYISLOCKED;
  std::size_t n = 0;
  element_count(psa, n);
  // Must precede the free, because the strings and references to release are found through the
  // block.
  release_elements(psa, 0, n);
  fm::com_free(psa->pvData);
  psa->pvData = nullptr;
  return S_OK;
}

// A locked array is returned to the caller whole: the failure from SafeArrayDestroyData stops the
// descriptor from being freed. Null counts as success.
HRESULT SafeArrayDestroy(SAFEARRAY* psa) {
  if (!psa) return S_OK;
  const HRESULT hr = SafeArrayDestroyData(psa);
  if (FAILED(hr)) return hr;
  free_descriptor(psa);
  return S_OK;
}

// ---- Shape ----------------------------------------------------------------------------------------------------

UINT SafeArrayGetDim(SAFEARRAY* psa) { return psa ? psa->cDims : 0; }
UINT SafeArrayGetElemsize(SAFEARRAY* psa) { return psa ? psa->cbElements : 0; }

HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt) {
  if (!psa || !pvt) return E_INVALIDARG;
  const VARTYPE vt = vartype_of(psa);
  // An unknown type becomes an error and *pvt keeps its old value; SafeArray::vartype depends on
  // that to report VT_EMPTY.
  if (vt == VT_EMPTY) return E_INVALIDARG;
  *pvt = vt;
  return S_OK;
}

HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound) {
  if (!psa || !plLbound) return E_INVALIDARG;
  if (nDim < 1 || nDim > psa->cDims) return DISP_E_BADINDEX;
  *plLbound = bound(psa, nDim - 1).lLbound;
  return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound) {
  if (!psa || !plUbound) return E_INVALIDARG;
  if (nDim < 1 || nDim > psa->cDims) return DISP_E_BADINDEX;
  // The sum is done in 64 bits to avoid overflow on the way. Lower bound 1 with 5 elements gives
  // 5; with 0 elements it gives 0, one below the lower bound.
  const auto& b = bound(psa, nDim - 1);
  *plUbound = static_cast<LONG>(std::int64_t(b.lLbound) + b.cElements - 1);
  return S_OK;
}

// ---- Elements -------------------------------------------------------------------------------------------------

HRESULT SafeArrayPtrOfIndex(SAFEARRAY* psa, const LONG* rgIndices, void** ppvData) {
  if (!psa || !ppvData || (psa->cDims && !rgIndices)) return E_INVALIDARG;
  *ppvData = nullptr;
  if (psa->cDims == 0 || !psa->pvData) return DISP_E_BADINDEX;
  // The stride grows by each dimension's count, so the first index moves fastest. For counts 2 and
  // 3 with lower bounds 0, indexes {1, 2} give 1*1 + 2*2 = 5, the last of six elements.
  std::size_t offset = 0, stride = 1;
  for (UINT d = 0; d < psa->cDims; ++d) {
    const auto& b = bound(psa, d);
    // Widened to 64 bits, as a large index minus a negative lower bound can exceed a LONG.
    const std::int64_t i = std::int64_t(rgIndices[d]) - b.lLbound;
    if (i < 0 || i >= std::int64_t(b.cElements)) return DISP_E_BADINDEX;
    offset += static_cast<std::size_t>(i) * stride;
    stride *= b.cElements;
  }
  *ppvData = static_cast<unsigned char*>(psa->pvData) + offset * psa->cbElements;
  return S_OK;
}

// Whatever pv held is overwritten, not released, and the caller owns the string, variant or
// reference it receives. Each branch writes pv only once its copy has succeeded.
HRESULT SafeArrayGetElement(SAFEARRAY* psa, const LONG* rgIndices, void* pv) {
  if (!pv) return E_INVALIDARG;
  void* slot = nullptr;
  const HRESULT hr = SafeArrayPtrOfIndex(psa, rgIndices, &slot);
  if (FAILED(hr)) return hr;
  if (psa->fFeatures & FADF_BSTR) {
    BSTR s = *static_cast<BSTR*>(slot);
    BSTR c = copy_bstr(s);
    if (s && !c) return E_OUTOFMEMORY;
    *static_cast<BSTR*>(pv) = c;
  } else if (psa->fFeatures & FADF_VARIANT) {
    // pv is the caller's uninitialised VARIANT: fill it without clearing whatever garbage it holds.
    VARIANT tmp;
    VariantInit(&tmp);
    const HRESULT chr = VariantCopy(&tmp, static_cast<const VARIANT*>(slot));
    if (FAILED(chr)) return chr;
    *static_cast<VARIANT*>(pv) = tmp;
  } else if (psa->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
    IUnknown* p = *static_cast<IUnknown**>(slot);
    if (p) p->AddRef();
    *static_cast<IUnknown**>(pv) = p;
  } else {
    std::memcpy(pv, slot, psa->cbElements);
  }
  return S_OK;
}

HRESULT SafeArrayPutElement(SAFEARRAY* psa, const LONG* rgIndices, const void* pv) {
  void* slot = nullptr;
  const HRESULT hr = SafeArrayPtrOfIndex(psa, rgIndices, &slot);
  if (FAILED(hr)) return hr;
  if (psa->fFeatures & FADF_BSTR) {
    auto s = static_cast<BSTR>(const_cast<void*>(pv));
    // The new string is made before the old one is freed, so running out of memory leaves the
    // element as it was, and storing an element's own string back into it works.
    BSTR c = copy_bstr(s);
    if (s && !c) return E_OUTOFMEMORY;
    SysFreeString(*static_cast<BSTR*>(slot));
    *static_cast<BSTR*>(slot) = c;
  } else if (psa->fFeatures & FADF_VARIANT) {
    // Null is refused for variants and numbers, where pv is an address to read from. For strings
    // and interfaces pv is the value itself, so null there stores an empty element.
    if (!pv) return E_INVALIDARG;
    return VariantCopy(static_cast<VARIANT*>(slot), static_cast<const VARIANT*>(pv));
  } else if (psa->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
    auto* p = static_cast<IUnknown*>(const_cast<void*>(pv));
    // AddRef comes before Release: if the same object is put back and the slot held its last
    // reference, the other order would destroy it.
    if (p) p->AddRef();
    if (IUnknown* old = *static_cast<IUnknown**>(slot)) old->Release();
    *static_cast<IUnknown**>(slot) = p;
  } else {
    if (!pv) return E_INVALIDARG;
    std::memcpy(slot, pv, psa->cbElements);
  }
  return S_OK;
}

// ---- Locks and data access -----------------------------------------------------------------------------------

HRESULT SafeArrayLock(SAFEARRAY* psa) {
  if (!psa) return E_INVALIDARG;
  // Another lock would wrap the counter to 0 and make a locked array look free.
  if (psa->cLocks == 0xFFFFFFFFu) return E_UNEXPECTED;
  ++psa->cLocks;
  return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* psa) {
  if (!psa) return E_INVALIDARG;
  // Going below 0 would wrap to the largest count and leave the array locked.
  if (psa->cLocks == 0) return E_UNEXPECTED;
  --psa->cLocks;
  return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData) {
  if (!psa || !ppvData) return E_INVALIDARG;
  // The lock is taken before the pointer is handed out, because it makes SafeArrayRedim and
  // SafeArrayDestroyData refuse to move or free the block. Each success needs one
  // SafeArrayUnaccessData. An empty array succeeds with a null pointer.
  const HRESULT hr = SafeArrayLock(psa);
  if (FAILED(hr)) return hr;
  *ppvData = psa->pvData;
  return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* psa) { return SafeArrayUnlock(psa); }

// ---- Copy and redim ------------------------------------------------------------------------------------------

HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut) {
  if (!ppsaOut) return E_INVALIDARG;
  *ppsaOut = nullptr;
  if (!psa) return S_OK;
  const VARTYPE vt = vartype_of(psa);
  if (!element_type_ok(vt)) return E_INVALIDARG;
  SAFEARRAY* copy = nullptr;
  HRESULT hr = alloc_descriptor(vt, psa->cDims, &copy);
  if (FAILED(hr)) return hr;
  // The dropped flags tell where the source's memory lives; the copy has its own allocated blocks.
  // The type flag is added because alloc_descriptor has written a header, even if the source had
  // none. The lock count is not carried over.
  copy->fFeatures = static_cast<USHORT>(psa->fFeatures & ~(FADF_AUTO | FADF_STATIC | FADF_EMBEDDED));
  copy->fFeatures |= FADF_HAVEVARTYPE;
  // Takes the source's element size over the one derived from the type, so both arrays step
  // through memory alike.
  copy->cbElements = psa->cbElements;
  for (UINT d = 0; d < psa->cDims; ++d) bound(copy, d) = bound(psa, d);
  // Elements that own something start zeroed, so a copy that fails half-way can be released.
  const bool plain = !(psa->fFeatures & (FADF_BSTR | FADF_VARIANT | FADF_UNKNOWN | FADF_DISPATCH));
  // A number array skips the zeroing since copy_elements overwrites it all, unless the source has
  // no data and nothing would be copied.
  hr = alloc_data(copy, !plain || !psa->pvData);
  std::size_t n = 0;
  if (SUCCEEDED(hr) && !element_count(psa, n)) hr = E_OUTOFMEMORY;
  if (SUCCEEDED(hr) && psa->pvData) hr = copy_elements(psa, copy, n);
  if (FAILED(hr)) {
    SafeArrayDestroy(copy);
    return hr;
  }
  *ppsaOut = copy;
  return S_OK;
}

HRESULT SafeArrayCopyData(SAFEARRAY* psaSource, SAFEARRAY* psaTarget) {
  if (!psaSource || !psaTarget) return E_INVALIDARG;
  if (psaSource->cDims != psaTarget->cDims || psaSource->cbElements != psaTarget->cbElements ||
      vartype_of(psaSource) != vartype_of(psaTarget))
    return E_INVALIDARG;
  // Compares counts only, so a source indexed 1 to 3 can fill a target indexed 0 to 2. The target
  // keeps its own lower bounds.
  for (UINT d = 0; d < psaSource->cDims; ++d)
    if (bound(psaSource, d).cElements != bound(psaTarget, d).cElements) return E_INVALIDARG;
  std::size_t n = 0;
  if (!element_count(psaSource, n)) return E_INVALIDARG;
  if (n == 0) return S_OK;
  // Copy into a scratch array first, so a failed copy leaves the target as it was.
  SAFEARRAY* scratch = nullptr;
  HRESULT hr = SafeArrayCopy(psaSource, &scratch);
  if (FAILED(hr)) return hr;
  // The target gives up its old elements only now that the scratch copy is complete. The bytes
  // then move across without new references or strings.
  release_elements(psaTarget, 0, n);
  std::memcpy(psaTarget->pvData, scratch->pvData, n * psaSource->cbElements);
  std::memset(scratch->pvData, 0, n * psaSource->cbElements);  // ownership moved to the target
  SafeArrayDestroy(scratch);
  return S_OK;
}

HRESULT SafeArrayRedim(SAFEARRAY* psa, const SAFEARRAYBOUND* psaboundNew) {
  if (!psa || !psaboundNew || psa->cDims == 0) return E_INVALIDARG;
  if (psa->cLocks || (psa->fFeatures & FADF_FIXEDSIZE)) return DISP_E_ARRAYISLOCKED;
  std::size_t old_count = 0;
  if (!element_count(psa, old_count)) return E_INVALIDARG;
  // The last dimension is the slowest in memory, so changing it only cuts or extends the tail and
  // no kept element moves. Going from 2 by 3 to 2 by 4 keeps elements 0 to 5 and adds 6 and 7.
  SAFEARRAYBOUND& last = bound(psa, psa->cDims - 1);
  const SAFEARRAYBOUND saved = last;
  // Written through the reference before counting, because element_count reads the bounds from the
  // descriptor. Each failure below puts the saved bound back. With an equal count, this is the
  // whole change.
  last = *psaboundNew;
  std::size_t new_count = 0;
  if (!element_count(psa, new_count)) {
    last = saved;
    return E_OUTOFMEMORY;
  }
  const std::size_t cb = psa->cbElements;
  if (new_count < old_count) {
    // Done before the block shrinks, while the tail can still be read.
    release_elements(psa, new_count, old_count);
    // Frees the block outright, so an emptied array has a null pvData just like one created empty.
    if (new_count == 0) {
      fm::com_free(psa->pvData);
      psa->pvData = nullptr;
    } else if (void* smaller = fm::com_realloc(psa->pvData, new_count * cb)) {
      psa->pvData = smaller;
    }  // a refused shrink keeps the larger block, which is harmless
  } else if (new_count > old_count) {
    void* bigger = fm::com_realloc(psa->pvData, new_count * cb);
    if (!bigger) {
      last = saved;
      return E_OUTOFMEMORY;
    }
    // Zero bytes are a null string, a null interface or an empty variant, so the new slots can be
    // read and released like any other.
    std::memset(static_cast<unsigned char*>(bigger) + old_count * cb, 0, (new_count - old_count) * cb);
    psa->pvData = bigger;
  }
  return S_OK;
}

// ---- fm helpers ------------------------------------------------------------------------------------------------

namespace fm {

bool copy_plain_array_over(const SAFEARRAY* src, SAFEARRAY* target) {
  if (!src || !target || src == target || target->cLocks != 0) return false;
  constexpr USHORT owners = FADF_BSTR | FADF_VARIANT | FADF_UNKNOWN | FADF_DISPATCH;
  // Applies the same flag changes as SafeArrayCopy, so the comparison below accepts just the
  // features such a copy would have.
  const USHORT copied = static_cast<USHORT>((src->fFeatures & ~(FADF_AUTO | FADF_STATIC | FADF_EMBEDDED)) | FADF_HAVEVARTYPE);
  if ((src->fFeatures & owners) || target->fFeatures != copied) return false;
  if (vartype_of(const_cast<SAFEARRAY*>(src)) != vartype_of(target)) return false;
  if (src->cDims != target->cDims || src->cbElements != target->cbElements) return false;
  for (UINT d = 0; d < src->cDims; ++d) {
    const SAFEARRAYBOUND &a = bound(src, d), &b = bound(target, d);
    // Lower bounds must match as well, unlike in SafeArrayCopyData, since the target has to equal
    // a fresh copy in shape.
    if (a.cElements != b.cElements || a.lLbound != b.lLbound) return false;
  }
  std::size_t n = 0;
  if (!element_count(src, n)) return false;
  // Comes before the pointer test because empty arrays have no data; there is nothing to copy, so
  // it counts as done.
  if (n == 0) return true;
  if (!src->pvData || !target->pvData) return false;
  std::memcpy(target->pvData, src->pvData, n * src->cbElements);
  return true;
}

ULONG safearray_count(const SAFEARRAY* psa) {
  std::size_t n = 0;
  if (!psa || !element_count(psa, n)) return 0;
  return static_cast<ULONG>(n);
}

SafeArray SafeArray::create(VARTYPE vt, std::initializer_list<Bound> bounds) {
  SAFEARRAYBOUND b[16];
  // Checked before the fixed buffer is filled; more than 16 dimensions give a null SafeArray.
  if (bounds.size() > 16) return {};
  UINT n = 0;
  for (const auto& x : bounds) b[n++] = SAFEARRAYBOUND{x.count, x.lbound};
  return adopt(SafeArrayCreate(vt, n, b));
}

SafeArray SafeArray::create_vector(VARTYPE vt, ULONG count, LONG lbound) {
  return adopt(SafeArrayCreateVector(vt, lbound, count));
}

SafeArray SafeArray::copy_of(SAFEARRAY* psa, HRESULT* hr) {
  SafeArray r;
  // A null source leaves r null with S_OK, while a failed copy leaves it null with an error, so
  // only hr separates the two.
  const HRESULT h = SafeArrayCopy(psa, r.put());
  if (hr) *hr = h;
  return r;
}

VARTYPE SafeArray::vartype() const {
  VARTYPE vt = VT_EMPTY;
  if (m_psa) SafeArrayGetVartype(m_psa, &vt);
  return vt;
}

ULONG SafeArray::count(UINT d) const {
  if (!m_psa || d < 1 || d > m_psa->cDims) return 0;
  return bound(m_psa, d - 1).cElements;
}

LONG SafeArray::lbound(UINT d) const {
  if (!m_psa || d < 1 || d > m_psa->cDims) return 0;
  return bound(m_psa, d - 1).lLbound;
}

HRESULT SafeArray::redim_last(ULONG count, LONG lbound) {
  const SAFEARRAYBOUND b{count, lbound};
  // A null wrapper needs no check of its own: SafeArrayRedim answers E_INVALIDARG for it.
  return SafeArrayRedim(m_psa, &b);
}

}  // namespace fm
