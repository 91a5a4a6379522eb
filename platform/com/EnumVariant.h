// IEnumVARIANT, what a collection's _NewEnum (DISPID -4) answers, and an enumerator over a fixed list of values.
#pragma once

#include <utility>
#include <vector>

#include "platform/com/Unknown.h"
#include "platform/com/Variant.h"

struct IEnumVARIANT : IUnknown {
  static constexpr const IID& iid = IID_IEnumVARIANT;
  virtual HRESULT Next(ULONG celt, VARIANT* rgVar, ULONG* pCeltFetched) = 0;  // copies; S_FALSE when fewer
  virtual HRESULT Skip(ULONG celt) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumVARIANT** ppEnum) = 0;
};

namespace fm {

// Hands out copies of the values in order (interfaces AddRef'd); the list is fixed when the enumerator is made.
class VariantEnum final : public ComObject<IEnumVARIANT> {
 public:
  explicit VariantEnum(std::vector<Variant> items, std::size_t pos = 0) : m_items(std::move(items)), m_pos(pos) {}

  HRESULT Next(ULONG celt, VARIANT* out, ULONG* fetched) override {
    if (!out) return E_POINTER;
    ULONG n = 0;
    while (n < celt && m_pos < m_items.size()) {
      VariantInit(&out[n]);
      const HRESULT hr = VariantCopy(&out[n], &m_items[m_pos]);
      if (FAILED(hr)) {
        for (ULONG i = 0; i < n; ++i) VariantClear(&out[i]);
        if (fetched) *fetched = 0;
        return hr;
      }
      ++m_pos;
      ++n;
    }
    if (fetched) *fetched = n;
    return n == celt ? S_OK : S_FALSE;
  }
  HRESULT Skip(ULONG celt) override {
    const std::size_t left = m_items.size() - m_pos;
    const bool all = celt <= left;
    m_pos += all ? celt : left;
    return all ? S_OK : S_FALSE;
  }
  HRESULT Reset() override {
    m_pos = 0;
    return S_OK;
  }
  HRESULT Clone(IEnumVARIANT** out) override {
    if (!out) return E_POINTER;
    *out = make_object<VariantEnum>(m_items, m_pos).detach();
    return S_OK;
  }

 private:
  std::vector<Variant> m_items;
  std::size_t m_pos;
};

}  // namespace fm
