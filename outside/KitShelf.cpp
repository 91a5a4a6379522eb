#include "outside/KitShelf.h"

#include <algorithm>

#include "outside/OutsideClasses.h"

namespace fm::outside {

namespace {

using M = fm::Members<KitShelf>;

std::vector<KitShelf*>& live() {
  static std::vector<KitShelf*> list;
  return list;
}

}  // namespace

const fm::DispatchTable& KitShelf::dispatch_table() {
  using C = KitShelf;
  static const fm::DispatchTable table = outside_classes().dispatch_table(
      "KitShelf", {
                      M::prop<&C::get_FlatButtons, &C::put_FlatButtons, VT_BOOL>("FlatButtons", 1),
                      M::prop<&C::get_ListButtons, &C::put_ListButtons, VT_BOOL>("ListButtons", 3),
                      M::prop<&C::get_ShowLabels, &C::put_ShowLabels, VT_BOOL>("ShowLabels", 5),
                      M::prop<&C::get_ShowToolTips, &C::put_ShowToolTips, VT_BOOL>("ShowToolTips", 6),
                      M::prop<&C::get_Height, &C::put_Height, VT_I4>("Height", 7),
                      M::method<&C::PasteText, VT_BSTR, VT_BSTR>("PasteText", 8),
                      M::method<&C::ItemCaption, VT_BSTR, VT_BSTR>("ItemCaption", 9),
                  });
  return table;
}

const fm::EventTable& KitShelf::event_table() {
  static const fm::EventTable table = outside_classes().event_table("KitShelf", {});
  return table;
}

const fm::ctl::ControlClass& KitShelf::control_class() {
  static const fm::ctl::ControlClass k = outside_classes().control_class("KitShelf");
  return k;
}

KitShelf::KitShelf() { live().push_back(this); }

KitShelf::~KitShelf() {
  auto& l = live();
  l.erase(std::remove(l.begin(), l.end(), this), l.end());
}

KitShelf* KitShelf::from(IUnknown* object) {
  for (KitShelf* k : live())
    if (fm::same_object(k->unknown(), object)) return k;
  return nullptr;
}

HRESULT KitShelf::read(DISPID id, bool value, VARIANT_BOOL* out) {
  m_calls.push_back(std::to_string(id));
  if (failing(id)) return ThrowError(E_FAIL);
  *out = value ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT KitShelf::write(DISPID id, bool& value, VARIANT_BOOL v) {
  m_calls.push_back(std::to_string(id) + "=" + std::to_string(v));
  if (failing(id)) return ThrowError(E_FAIL);
  value = v != 0;
  return S_OK;
}

HRESULT KitShelf::get_Height(LONG* out) {
  m_calls.push_back("7");
  if (failing(7)) return ThrowError(E_FAIL);
  *out = m_height;
  return S_OK;
}

HRESULT KitShelf::put_Height(LONG value) {
  m_calls.push_back("7=" + std::to_string(value));
  if (failing(7)) return ThrowError(E_FAIL);
  m_height = value;
  return S_OK;
}

HRESULT KitShelf::PasteText(BSTR class_name, BSTR* out) {
  m_calls.push_back("8(" + fm::bstr_to_utf8(class_name) + ")");
  if (failing(8)) return ThrowError(E_FAIL);
  *out = fm::alloc_bstr_utf8("");
  return S_OK;
}

HRESULT KitShelf::ItemCaption(BSTR class_name, BSTR* out) {
  const std::string name = fm::bstr_to_utf8(class_name);
  m_calls.push_back("9(" + name + ")");
  if (failing(9)) return ThrowError(E_FAIL);
  *out = fm::alloc_bstr_utf8(fm::fold_name(std::string_view(name)) == "fmcorelib.user" ? "User Control" : "");
  return S_OK;
}

}  // namespace fm::outside
