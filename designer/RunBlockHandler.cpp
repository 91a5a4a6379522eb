// A double click on a symbol opens its block's RunBlock handler in the form's code, made when it is missing, with
// the comment line that invites the user's code.
#include "designer/Designer.h"
#include "designer/DesignerStrings.h"
#include "designer/IdeCalls.h"

namespace fm::designer {

namespace {

constexpr const char* kCustomCodeComment = "'Add your custom code here";

// Find(target, start line, start column, end line, end column, whole word, match case, pattern).
HRESULT find_text(IDispatch* module, const std::string& target, LONG from_line, LONG from_column, LONG to_line,
                  bool* found) {
  Variant answer;
  const HRESULT hr = ide_call(module, kModuleFind, DISPATCH_METHOD,
                              {Variant(target), Variant(static_cast<std::int32_t>(from_line)),
                               Variant(static_cast<std::int32_t>(from_column)), Variant(static_cast<std::int32_t>(to_line)),
                               Variant(static_cast<std::int32_t>(-1)), Variant::boolean_raw(VARIANT_TRUE),
                               Variant::boolean_raw(VARIANT_TRUE), Variant::boolean_raw(VARIANT_FALSE)},
                              &answer);
  if (SUCCEEDED(hr)) *found = answer.to_bool().value_or(false);
  return hr;
}

}  // namespace

HRESULT Designer::OpenRunBlockHandler(const std::string& symbol) {
  const auto dot = symbol.find('.');
  if (dot == std::string::npos || !FindControlForSymbol(symbol)) return E_FAIL;
  const std::string form = symbol.substr(0, dot);
  // An element of a control array shares the array's one handler, which takes its Index: the object is the
  // array's name without "^index".
  std::string object = symbol.substr(dot + 1);
  object = object.substr(0, object.find('^'));
  const std::string procedure = object + "_RunBlock";

  ComPtr<IDispatch> components, component, module, pane;
  HRESULT hr = m_project ? ide_object(m_project.get(), kProjectComponents, &components) : E_FAIL;
  if (SUCCEEDED(hr)) hr = ide_object(components.get(), kIdeItem, &component, {Variant(form)});
  if (SUCCEEDED(hr)) hr = ide_object(component.get(), kComponentCodeModule, &module);
  bool found = false;
  if (SUCCEEDED(hr)) hr = find_text(module.get(), procedure, 1, 1, -1, &found);
  if (SUCCEEDED(hr) && !found)
    hr = ide_call(module.get(), kModuleCreateEventProc, DISPATCH_METHOD, {Variant("RunBlock"), Variant(object)});
  if (SUCCEEDED(hr)) hr = ide_object(module.get(), kModuleCodePane, &pane);
  if (SUCCEEDED(hr) && found) hr = ide_call(pane.get(), kPaneShow, DISPATCH_METHOD, {});
  Variant body;
  if (SUCCEEDED(hr))
    hr = ide_get(module.get(), kModuleProcBodyLine, &body, {Variant(procedure), Variant(static_cast<std::int32_t>(0))});
  const LONG line = SUCCEEDED(hr) ? body.to_i4().value_or(0) : 0;
  if (SUCCEEDED(hr) && line != 0) {
    bool commented = false;
    hr = find_text(module.get(), kCustomCodeComment, line + 1, 0, line + 2, &commented);
    if (SUCCEEDED(hr) && !commented)
      hr = ide_call(module.get(), kModuleInsertLines, DISPATCH_METHOD,
                    {Variant(static_cast<std::int32_t>(line + 1)), Variant(kCustomCodeComment)});
    const Variant at(static_cast<std::int32_t>(line + 2)), column(static_cast<std::int32_t>(1));
    if (SUCCEEDED(hr)) hr = ide_call(pane.get(), kPaneSetSelection, DISPATCH_METHOD, {at, column, at, column});
  }
  if (FAILED(hr)) ShowErrorMessage(kStrDoubleClickFailed);
  return hr;
}

}  // namespace fm::designer
