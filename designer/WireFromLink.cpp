// A link drawn on the diagram becomes a Wire: on the start-up form when that is a form, else on the last active
// one, its texts set from the link, and the link tied to the Wire's symbol.
#include "designer/Designer.h"
#include "designer/DesignerStrings.h"
#include "designer/IdeCalls.h"

namespace fm::designer {

HRESULT Designer::CreateWireForLink(const std::string& source, LONG group, const std::string& sink, LONG link) {
  // The form the wire symbol is named after: the start-up form, else the last active one.
  ComPtr<IDispatch> components;
  Variant startup;
  HRESULT hr = m_project ? ide_object(m_project.get(), kProjectComponents, &components) : E_FAIL;
  if (SUCCEEDED(hr)) hr = ide_get(components.get(), kComponentsStartUp, &startup);
  std::string form = m_last_active_form;
  if (SUCCEEDED(hr) && startup.vt == VT_DISPATCH && startup.pdispVal) {
    Variant name;
    hr = ide_get(startup.pdispVal, kComponentName, &name);
    if (SUCCEEDED(hr)) form = name.to_text().value_or("");
  }
  if (FAILED(hr)) {
    ShowErrorMessage(kStrWireAddFailed);
    return hr;
  }
  // AddControlToForm has told the user why when it makes nothing.
  ComPtr<IDispatch> wire = AddControlToForm("WireLib.Wire");
  if (!wire) return E_FAIL;

  Variant name, index, echo;
  hr = property_get(wire.get(), "Name", &name);
  if (SUCCEEDED(hr)) hr = property_get(wire.get(), "Index", &index);
  std::string symbol = form + "." + name.to_text().value_or("");
  const std::int32_t element = index.to_i4().value_or(-1);
  if (element != -1) symbol += "^" + std::to_string(element);
  if (SUCCEEDED(hr)) hr = property_put(wire.get(), "Source", Variant(source));
  if (SUCCEEDED(hr)) hr = property_get(wire.get(), "Source", &echo);
  if (SUCCEEDED(hr)) hr = property_put(wire.get(), "Sink", Variant(sink));
  if (SUCCEEDED(hr)) hr = property_get(wire.get(), "Sink", &echo);
  if (SUCCEEDED(hr)) hr = property_put(wire.get(), "SourceGroup", Variant(static_cast<std::int32_t>(group)));
  if (SUCCEEDED(hr) && m_diagram) {
    Variant tied;
    hr = diagram_call(5, {Variant(static_cast<std::int32_t>(link)), Variant(symbol)}, &tied);
    if (SUCCEEDED(hr) && tied.to_i4().value_or(0) == 0) hr = E_FAIL;
  }
  // The Wire stays on its form whatever failed after it was added.
  if (FAILED(hr)) ShowErrorMessage(kStrWireAddFailed);
  return hr;
}

}  // namespace fm::designer
