// Late-bound calls into the host IDE's object model by member number (platform/ide/README.md lists them). A call
// that the IDE refuses answers the raised error's own code.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "platform/com/Dispatch.h"

namespace fm::designer {

inline constexpr CLSID CLSID_IdeRoot = guid("{0002E100-0000-0000-C000-000000000046}");  // class and interface
inline constexpr IID IID_IdeFormDesigner = guid("{0002E11B-0000-0000-C000-000000000046}");
inline constexpr GUID SID_IdeHostApplication = guid("{0C539790-12E4-11CF-B661-00AA004CD6D8}");

enum IdeMember : DISPID {
  kIdeItem = 0,  // Item of every collection, Value of a property
  kRootAddins = 1,
  kRootProject = 20,
  kAddinConnect = 2,
  kProjectComponents = 2,
  kProjectAddClass = 9,
  kComponentsCount = 1,
  kComponentsStartUp = 2,
  kComponentName = 1,
  kComponentType = 2,
  kComponentDesigner = 3,
  kComponentActivate = 4,
  kComponentCodeModule = 5,
  kComponentProperties = 6,
  kComponentModified = 8,
  kComponentWindow = 9,
  kWindowVisible = 1,
  kFormControls = 1,
  kFormSelected = 2,
  kControlsAdd = 2,
  kControlsRemove = 3,
  kSelectedClear = 1,
  kControlProperties = 1,
  kControlSelected = 3,
  kControlObject = 4,
  kPropertyIndexed = 2,
  kControlsCount = 1,
  kSelectedCount = 10,
  kSelectedCopy = 14,
  kFormCanPaste = 11,
  kFormPaste = 12,
  kFormSelectAll = 13,
  kComponentsRemove = 11,
  kComponentsAdd = 12,
  kModuleFind = 1,
  kModuleCreateEventProc = 2,
  kModuleProcBodyLine = 3,
  kModuleInsertLines = 4,
  kModuleCodePane = 5,
  kPaneShow = 1,
  kPaneSetSelection = 2,
};

inline constexpr LONG kIdeFormType = 5;
inline constexpr LONG kIdeDesignerType = 11;

// A get (or, with DISPATCH_METHOD, a call) whose answer goes to out.
HRESULT ide_call(IDispatch* object, DISPID member, WORD kind, std::initializer_list<Variant> args,
                 Variant* out = nullptr);
inline HRESULT ide_get(IDispatch* object, DISPID member, Variant* out, std::initializer_list<Variant> args = {}) {
  return ide_call(object, member, DISPATCH_PROPERTYGET, args, out);
}
// A get whose answer must be an object (E_NOINTERFACE when it is none).
HRESULT ide_object(IDispatch* object, DISPID member, ComPtr<IDispatch>* out, std::initializer_list<Variant> args = {});
HRESULT ide_put(IDispatch* object, DISPID member, const Variant& value);
// A put with index arguments before the value.
HRESULT ide_put_indexed(IDispatch* object, DISPID member, std::initializer_list<Variant> index, const Variant& value);

// A control's (or a form component's) property by name, from its properties collection; its value.
HRESULT ide_property(IDispatch* owner, DISPID properties, const std::string& name, ComPtr<IDispatch>* out);
HRESULT property_get(IDispatch* control, const std::string& name, Variant* out);
HRESULT property_put(IDispatch* control, const std::string& name, const Variant& value);

// The texts of a one-dimensional array (the first dimension of any), lower to upper bound; elements that are not
// text are skipped; nothing for a value that is no array.
std::vector<std::string> array_texts(const Variant& v);

// A component's form designer: its Designer member queried for {0002E11B-...}.
HRESULT form_designer_of(IDispatch* component, ComPtr<IDispatch>* out);

}  // namespace fm::designer
