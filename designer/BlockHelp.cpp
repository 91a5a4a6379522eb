// A symbol's help and property pages: the block's own "ShowHelp" and "ShowPropertyPages", asked by name. The
// designer's help serves empty space; failures end quietly.
#include "designer/Designer.h"
#include "designer/IdeCalls.h"

namespace fm::designer {

namespace {

// A method of the block without arguments, by name in the user default locale; nothing when it has none.
void call_by_name(IDispatch* control, const char* name) {
  ComPtr<IDispatch> object;
  if (FAILED(ide_object(control, kControlObject, &object))) return;
  std::u16string wide = utf8_to_utf16(name);
  OLECHAR* names[] = {wide.data()};
  DISPID id = DISPID_UNKNOWN;
  if (FAILED(object->GetIDsOfNames(IID_NULL, names, 1, 0x400, &id))) return;
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  Variant ignored;
  object->Invoke(id, IID_NULL, 0x400, DISPATCH_METHOD, &none, &ignored, nullptr, nullptr);
}

}  // namespace

HRESULT Designer::ShowBlockHelp(const std::string& symbol) {
  if (symbol.empty()) {
    OnCommand(110);
    return S_OK;
  }
  if (ComPtr<IDispatch> control = FindControlForSymbol(symbol)) call_by_name(control.get(), "ShowHelp");
  return S_OK;
}

HRESULT Designer::ShowBlockPages(const std::string& symbol) {
  ComPtr<IDispatch> designer;
  ComPtr<IDispatch> control = FindControlForSymbol(symbol, &designer);
  ComPtr<IDispatch> component;
  if (!control || FAILED(ide_object(designer.get(), 8, &component)) ||
      FAILED(ide_call(component.get(), kComponentActivate, DISPATCH_METHOD, {})))
    return S_OK;
  call_by_name(control.get(), "ShowPropertyPages");
  if (ComPtr<IDispatch> own = FindDesignerComponent()) ide_call(own.get(), kComponentActivate, DISPATCH_METHOD, {});
  return S_OK;
}

}  // namespace fm::designer
