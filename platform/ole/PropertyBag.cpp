/*
 * Keeps named variants in a vector and finds them by a linear search that ignores case. The COM
 * pair and the pair with defaults share that store: Write hands over to WriteProperty without a
 * default, while Read does its own lookup and converts to the type the caller asked for.
 * same_setting decides whether a value has to be stored at all, given a default to compare it
 * with.
 */
#include "platform/ole/PropertyBag.h"

#include "platform/com/Convert.h"

namespace fm::ole {

ComPtr<PropertyBag> PropertyBag::create() { return ComPtr<PropertyBag>::adopt(new PropertyBag()); }

// The pointer goes into m_items, so it is good only until the next write or clear.
const Variant* PropertyBag::find(std::string_view name) const {
  const std::u16string key = utf8_to_utf16(name);
  for (const auto& [n, v] : m_items)
    if (equals_ignore_case(utf8_to_utf16(n), key)) return &v;
  return nullptr;
}

bool PropertyBag::contains(std::string_view name) const { return find(name) != nullptr; }

std::vector<std::string> PropertyBag::names() const {
  std::vector<std::string> out;
  out.reserve(m_items.size());
  for (const auto& item : m_items) out.push_back(item.first);
  return out;
}

HRESULT PropertyBag::Read(const OLECHAR* name, VARIANT* pVar, IErrorLog*) {
  if (!name || !pVar) return E_POINTER;
  const Variant* stored = find(utf16_to_utf8(name));
  if (!stored) return E_INVALIDARG;
  const VARTYPE wanted = pVar->vt;
  // Copy and conversion happen in a local, so *pVar is touched only after both have succeeded.
  Variant value;
  HRESULT hr = value.copy_from(*stored);
  if (FAILED(hr)) return hr;
  if (wanted != VT_EMPTY && wanted != value.vt) {
    hr = value.change_type(wanted);
    if (FAILED(hr)) return hr;
  }
  // Releases what the caller's variant still holds before it is overwritten; pVar must therefore
  // come in initialised.
  VariantClear(pVar);
  *pVar = value.detach();
  return S_OK;
}

HRESULT PropertyBag::Write(const OLECHAR* name, VARIANT* pVar) {
  if (!name || !pVar) return E_POINTER;
  return WriteProperty(utf16_to_utf8(name), *pVar, nullptr);
}

Variant PropertyBag::ReadProperty(std::string_view name, const VARIANT* default_value) const {
  if (const Variant* stored = find(name)) return Variant::copy_of(*stored);
  if (default_value) return Variant::copy_of(*default_value);
  return Variant::missing();
}

HRESULT PropertyBag::WriteProperty(std::string_view name, const VARIANT& value, const VARIANT* default_value) {
  // Copied before the search and any erase, so a failed copy leaves the bag unchanged.
  Variant copy;
  if (const HRESULT hr = copy.copy_from(value); FAILED(hr)) return hr;
  const std::u16string key = utf8_to_utf16(name);
  auto it = m_items.begin();
  for (; it != m_items.end(); ++it)
    if (equals_ignore_case(utf8_to_utf16(it->first), key)) break;
  if (default_value && same_setting(value, *default_value)) {
    if (it != m_items.end()) m_items.erase(it);
    return S_OK;
  }
  if (it != m_items.end()) it->second = std::move(copy);
  else m_items.emplace_back(std::string(name), std::move(copy));
  return S_OK;
}

namespace {
bool is_number(VARTYPE vt) {
  switch (vt) {
    case VT_I1: case VT_UI1: case VT_I2: case VT_UI2: case VT_I4: case VT_UI4: case VT_I8: case VT_UI8:
    case VT_INT: case VT_UINT: case VT_R4: case VT_R8: case VT_CY: case VT_DATE: case VT_BOOL: case VT_DECIMAL:
      return true;
    default:
      return false;
  }
}
}  // namespace

bool same_setting(const VARIANT& a, const VARIANT& b) {
  if ((a.vt & (VT_ARRAY | VT_BYREF)) || (b.vt & (VT_ARRAY | VT_BYREF))) return false;
  if (a.vt == VT_ERROR || b.vt == VT_ERROR) return false;
  if (a.vt == VT_BSTR && b.vt == VT_BSTR) return bstr_view(a.bstrVal) == bstr_view(b.bstrVal);
  if (is_number(a.vt) && is_number(b.vt)) {
    // Both sides go through double, so VT_I2 3 equals VT_R8 3.0; a side that does not convert
    // makes them unequal.
    const auto x = Variant::copy_of(a).to_r8();
    const auto y = Variant::copy_of(b).to_r8();
    return x && y && *x == *y;
  }
  // IDispatch derives from IUnknown and both pointers share the union's slot, so punkVal serves
  // either type.
  if ((a.vt == VT_DISPATCH || a.vt == VT_UNKNOWN) && (b.vt == VT_DISPATCH || b.vt == VT_UNKNOWN))
    return same_object(a.punkVal, b.punkVal);
  return a.vt == b.vt && (a.vt == VT_EMPTY || a.vt == VT_NULL);
}

}  // namespace fm::ole
