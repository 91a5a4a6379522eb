// A property bag: named settings of a control, as the container keeps them in its layout. IPropertyBag for the
// controls, and the ReadProperty/WriteProperty pair with defaults the forms runtime's user controls use.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/com/Variant.h"
#include "platform/ole/OleInterfaces.h"

namespace fm::ole {

class PropertyBag final : public ComObject<IPropertyBag> {
 public:
  static ComPtr<PropertyBag> create();

  // IPropertyBag. Read asks for pVar->vt (VT_EMPTY: the value as stored) and converts; a missing name answers
  // E_INVALIDARG and leaves *pVar as it was. Write replaces an earlier value of the name.
  HRESULT Read(const OLECHAR* name, VARIANT* pVar, IErrorLog* log) override;
  HRESULT Write(const OLECHAR* name, VARIANT* pVar) override;

  // The stored value, else a copy of the default, else VT_ERROR DISP_E_PARAMNOTFOUND ("missing").
  Variant ReadProperty(std::string_view name, const VARIANT* default_value = nullptr) const;
  // Not written when the value equals the default (an earlier value of the name is dropped then, so a read
  // answers the default); otherwise replaces an earlier value of the name.
  HRESULT WriteProperty(std::string_view name, const VARIANT& value, const VARIANT* default_value = nullptr);

  // Names match without ASCII case; the first write of a name fixes its place and spelling.
  bool contains(std::string_view name) const;
  std::vector<std::string> names() const;
  std::size_t size() const { return m_items.size(); }
  void clear() { m_items.clear(); }

 private:
  PropertyBag() = default;
  const Variant* find(std::string_view name) const;
  std::vector<std::pair<std::string, Variant>> m_items;
};

// Whether two values are the same setting: numbers (and Booleans) by value whatever their width, texts by
// their characters, interfaces by identity. Arrays and errors are never equal to a default.
bool same_setting(const VARIANT& a, const VARIANT& b);

}  // namespace fm::ole
