// IEnumVARIANT for enumerating a form's Controls, and a small enumerator over a fixed list. The platform's
// declaration is used once it exists.
#pragma once

#include <vector>

#include "platform/com/Unknown.h"
#include "platform/com/Variant.h"

#if __has_include("platform/com/EnumVariant.h")
#include "platform/com/EnumVariant.h"
#else
// Callers reach these methods by vtable slot, so their order must stay Next, Skip, Reset, Clone
// after IUnknown's three.
struct IEnumVARIANT : IUnknown {
  static constexpr const IID& iid = IID_IEnumVARIANT;
  virtual HRESULT Next(ULONG celt, VARIANT* rgVar, ULONG* pCeltFetched) = 0;
  virtual HRESULT Skip(ULONG celt) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumVARIANT** ppEnum) = 0;
};
#endif

namespace fm::wire {

// Walks its own copy of the list, so later changes to the source do not affect it. m_pos is the
// index of the next item, and equals the size at the end.
class ListEnumerator final : public ComObject<IEnumVARIANT> {
 public:
  explicit ListEnumerator(std::vector<Variant> items, std::size_t pos = 0) : m_items(std::move(items)), m_pos(pos) {}
  HRESULT Next(ULONG celt, VARIANT* out, ULONG* fetched) override {
    if (!out) return E_POINTER;
    ULONG n = 0;
    for (; n < celt && m_pos < m_items.size(); ++n, ++m_pos) {
      // The caller's slots may be uninitialised, and VariantCopy first clears its target. With two
      // items left and celt 3, two are copied, fetched becomes 2 and the result is S_FALSE.
      VariantInit(&out[n]);
      VariantCopy(&out[n], &m_items[m_pos]);
    }
    if (fetched) *fetched = n;
    return n == celt ? S_OK : S_FALSE;
  }
  HRESULT Skip(ULONG celt) override {
    m_pos = std::min(m_items.size(), m_pos + celt);
    return m_pos < m_items.size() ? S_OK : S_FALSE;
  }
  HRESULT Reset() override {
    m_pos = 0;
    return S_OK;
  }
  // The clone starts at the current position and then moves on its own. The caller owns its
  // reference.
  HRESULT Clone(IEnumVARIANT** out) override {
    if (!out) return E_POINTER;
    *out = make_object<ListEnumerator>(m_items, m_pos).detach();
    return S_OK;
  }

 private:
  std::vector<Variant> m_items;
  std::size_t m_pos;
};

}  // namespace fm::wire
