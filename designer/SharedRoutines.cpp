// The routines the designer window's handlers share: symbols looked up on their forms, controls added and deleted
// through the IDE, the add-in test, the designer's own component and the error box.
#include <vector>

#include "designer/Designer.h"
#include "designer/DesignerStrings.h"
#include "designer/IdeCalls.h"
#include "platform/com/SafeArray.h"
#include "platform/win/MessageBox.h"

namespace fm::designer {

// Invokes one member by number on arguments copied into an array, and turns a raised error into a
// plain failure code, so callers can chain steps by testing hr alone. A null object answers
// E_POINTER before anything is invoked.
HRESULT ide_call(IDispatch* object, DISPID member, WORD kind, std::initializer_list<Variant> args, Variant* out) {
  if (!object) return E_POINTER;
  // The vector's storage is handed over as an array of VARIANT, so Variant must stay the same size
  // as VARIANT; an added data member would misplace the second and later arguments.
  std::vector<Variant> copies(args);
  DispatchFault fault;
  Variant result;
  HRESULT hr = invoke(object, member, kind,
                      std::span<const VARIANT>(static_cast<const VARIANT*>(copies.data()), copies.size()), &result,
                      &fault);
  // A raised error that carries a success code, such as 0, becomes E_FAIL; copied as it is, it
  // would make the failed call look successful.
  if (hr == DISP_E_EXCEPTION) hr = FAILED(fault.scode) ? fault.scode : E_FAIL;
  // The answer moves out only on success, so after a failure the caller's variant keeps its old
  // value.
  if (SUCCEEDED(hr) && out) *out = std::move(result);
  return hr;
}

// Passes a failed get's code through unchanged. A get that succeeds with a number, a text or a
// null object answers E_NOINTERFACE, so S_OK means that out holds a usable object.
HRESULT ide_object(IDispatch* object, DISPID member, ComPtr<IDispatch>* out, std::initializer_list<Variant> args) {
  Variant v;
  const HRESULT hr = ide_get(object, member, &v, args);
  if (FAILED(hr)) return hr;
  if (v.vt != VT_DISPATCH || !v.pdispVal) return E_NOINTERFACE;
  *out = ComPtr<IDispatch>(v.pdispVal);
  return S_OK;
}

HRESULT ide_put(IDispatch* object, DISPID member, const Variant& value) { return ide_put_indexed(object, member, {}, value); }

// The value is appended after the index arguments; with an empty index list it is the sole
// argument, which is how ide_put uses it.
HRESULT ide_put_indexed(IDispatch* object, DISPID member, std::initializer_list<Variant> index, const Variant& value) {
  if (!object) return E_POINTER;
  std::vector<Variant> args(index);
  args.push_back(value);
  DispatchFault fault;
  HRESULT hr = invoke(object, member, DISPATCH_PROPERTYPUT,
                      std::span<const VARIANT>(static_cast<const VARIANT*>(args.data()), args.size()), nullptr, &fault);
  // The same rule as in ide_call: a raised error never comes back as success.
  if (hr == DISP_E_EXCEPTION) hr = FAILED(fault.scode) ? fault.scode : E_FAIL;
  return hr;
}

HRESULT ide_property(IDispatch* owner, DISPID properties, const std::string& name, ComPtr<IDispatch>* out) {
  ComPtr<IDispatch> all;
  if (const HRESULT hr = ide_object(owner, properties, &all); FAILED(hr)) return hr;
  return ide_object(all.get(), kIdeItem, out, {Variant(name)});
}

// Fetches the property object first and then reads its member 0, which is the value there, while
// the same number on the collection is the lookup by name. It searches the collection under
// kControlProperties, so a form component, whose collection has another number, has to go through
// ide_property instead.
HRESULT property_get(IDispatch* control, const std::string& name, Variant* out) {
  ComPtr<IDispatch> p;
  if (const HRESULT hr = ide_property(control, kControlProperties, name, &p); FAILED(hr)) return hr;
  return ide_get(p.get(), kIdeItem, out);
}

HRESULT property_put(IDispatch* control, const std::string& name, const Variant& value) {
  ComPtr<IDispatch> p;
  if (const HRESULT hr = ide_property(control, kControlProperties, name, &p); FAILED(hr)) return hr;
  return ide_put(p.get(), kIdeItem, value);
}

// Answers E_NOINTERFACE when the component has a designer that is not a form designer; out is
// written only on success.
HRESULT form_designer_of(IDispatch* component, ComPtr<IDispatch>* out) {
  ComPtr<IDispatch> designer;
  if (const HRESULT hr = ide_object(component, kComponentDesigner, &designer); FAILED(hr)) return hr;
  ComPtr<IDispatch> form;
  if (FAILED(designer.query(IID_IdeFormDesigner, form.put_void())) || !form) return E_NOINTERFACE;
  *out = std::move(form);
  return S_OK;
}

// The texts of a one-dimensional array, lower to upper bound; elements that are not text are skipped.
std::vector<std::string> array_texts(const Variant& v) {
  std::vector<std::string> out;
  if (!(v.vt & VT_ARRAY) || !v.parray || SafeArrayGetDim(v.parray) < 1) return out;
  LONG lower = 0, upper = -1;
  if (FAILED(SafeArrayGetLBound(v.parray, 1, &lower)) || FAILED(SafeArrayGetUBound(v.parray, 1, &upper))) return out;
  const VARTYPE element = static_cast<VARTYPE>(v.vt & VT_TYPEMASK);
  // The dimensions after the first stay at their lower bounds. For an array of 0..2 by 1..3 the
  // loop reads (0,1), (1,1) and (2,1).
  std::vector<LONG> at(SafeArrayGetDim(v.parray), 0);
  for (UINT d = 2; d <= SafeArrayGetDim(v.parray); ++d) SafeArrayGetLBound(v.parray, d, &at[d - 1]);
  for (LONG i = lower; i <= upper; ++i) {
    at[0] = i;
    if (element == VT_BSTR) {
      BSTR b = nullptr;
      if (SUCCEEDED(SafeArrayGetElement(v.parray, at.data(), &b))) out.push_back(bstr_to_utf8(b));
      // SafeArrayGetElement hands out a copy of the string, so it is freed on each pass; freeing
      // the null left by a failed read does nothing.
      SysFreeString(b);
    } else if (element == VT_VARIANT) {
      Variant e;
      if (SUCCEEDED(SafeArrayGetElement(v.parray, at.data(), &e)) && e.vt == VT_BSTR) out.push_back(bstr_to_utf8(e.bstrVal));
    }
  }
  return out;
}

namespace {

// The name is folded before the comparison, so the literal here must stay in its folded,
// lower-case form or it would never match.
bool is_wire(const std::string& prog_id) { return fold_name(std::string_view(prog_id)) == "wirelib.wire"; }

// The project's components collection.
HRESULT components_of(IDispatch* project, ComPtr<IDispatch>* out) {
  return project ? ide_object(project, kProjectComponents, out) : E_FAIL;
}

}  // namespace

// The project is cleared before the new one is fetched: a root that is null, has no IDispatch or
// has no project leaves m_project null, and components_of then answers E_FAIL instead of reaching
// the former project.
void Designer::set_ide_root(IUnknown* root) {
  m_ide_root = root;
  m_project = nullptr;
  if (auto r = ComPtr<IUnknown>(root).query<IDispatch>()) ide_object(r.get(), kRootProject, &m_project);
}

// The box is modal, so the handler that calls this does not go on until the user closes it. An id
// without a text still shows a box, with an empty message.
void Designer::ShowErrorMessage(UINT id) {
  const char* text = designer_string(id);
  MessageBox(GetHwnd(), text ? text : "", designer_string(kStrCaption), MB_OK);
}

bool Designer::IsAddinConnected() {
  auto root = m_ide_root.query<IDispatch>();
  ComPtr<IDispatch> addins, addin;
  Variant connected;
  if (!root || FAILED(ide_object(root.get(), kRootAddins, &addins)) ||
      FAILED(ide_object(addins.get(), kIdeItem, &addin, {Variant("Flowmesh.Connect")})) ||
      FAILED(ide_get(addin.get(), kAddinConnect, &connected)))
    return false;
  Variant flag;
  // The flag is converted to a 32-bit integer first, where a VARIANT_TRUE becomes -1. A plain
  // integer 1 therefore does not count as connected.
  return SUCCEEDED(VariantChangeType(&flag, &connected, 0, VT_I4)) && flag.lVal == -1;
}

// Walks the components from 1 to the count without stopping at a match, so the last one of the
// designer type is returned. A failed call on the way gives null, even when a match was already
// found.
ComPtr<IDispatch> Designer::FindDesignerComponent() {
  ComPtr<IDispatch> components, found;
  Variant count;
  if (FAILED(components_of(m_project.get(), &components)) || FAILED(ide_get(components.get(), kComponentsCount, &count)))
    return nullptr;
  const std::int32_t n = count.to_i4().value_or(0);
  for (std::int32_t i = 1; i <= n; ++i) {
    ComPtr<IDispatch> c;
    Variant type;
    if (FAILED(ide_object(components.get(), kIdeItem, &c, {Variant(i)})) || FAILED(ide_get(c.get(), kComponentType, &type)))
      return nullptr;
    if (type.to_i4() == kIdeDesignerType) found = c;
  }
  return found;
}

// Splits at the first dot and keeps an array index with the control: "Form1.Block^2" gives "Form1"
// and "Block^2". Without a dot neither output is written; on success the caller owns both new
// strings.
HRESULT Designer::SplitSymbolName(BSTR symbol, BSTR* form, BSTR* control) {
  const std::string text = bstr_to_utf8(symbol);
  const auto dot = text.find('.');
  if (dot == std::string::npos) return E_FAIL;
  *form = alloc_bstr_utf8(text.substr(0, dot));
  *control = alloc_bstr_utf8(text.substr(dot + 1));
  return S_OK;
}

// Resolves "Form1.Block^2" by taking "Form1" from the components, then asking its controls for
// "Block" with the index "2". A missing dot or a failed step gives null without a message, which
// leaves the reporting to the caller.
ComPtr<IDispatch> Designer::FindControlForSymbol(const std::string& symbol, ComPtr<IDispatch>* form_designer) {
  const auto dot = symbol.find('.');
  if (dot == std::string::npos) return nullptr;
  const std::string form = symbol.substr(0, dot), part = symbol.substr(dot + 1);
  const auto caret = part.find('^');
  const std::string name = part.substr(0, caret);
  ComPtr<IDispatch> components, component, designer, controls, control;
  if (FAILED(components_of(m_project.get(), &components)) ||
      FAILED(ide_object(components.get(), kIdeItem, &component, {Variant(form)})) ||
      FAILED(form_designer_of(component.get(), &designer)) || FAILED(ide_object(designer.get(), kFormControls, &controls)))
    return nullptr;
  // Handed out before the control is looked up, so the caller may receive the form designer
  // together with a null control.
  if (form_designer) *form_designer = designer;
  if (caret != std::string::npos) {
    // The index goes to the collection as the text after the caret, not as a number.
    if (FAILED(ide_object(controls.get(), kIdeItem, &control, {Variant(name), Variant(part.substr(caret + 1))})))
      return nullptr;
    return control;
  }
  if (FAILED(ide_object(controls.get(), kIdeItem, &control, {Variant(name)}))) return nullptr;
  // A name alone does not name an element of a control array past the first.
  Variant value;
  if (FAILED(property_get(control.get(), "Index", &value))) return nullptr;
  // Index 0 is accepted under the bare name, and so is a value that is no number, which counts as
  // 0; index 1 or higher needs the "^index" form.
  if (value.to_i4().value_or(0) > 0) return nullptr;
  return control;
}

// Clears the selection on the project's forms and skips other components. The first failure ends
// the loop, so forms visited earlier stay cleared, and one message is shown for the whole run.
HRESULT Designer::ClearFormSelections() {
  ComPtr<IDispatch> components;
  Variant count;
  HRESULT hr = components_of(m_project.get(), &components);
  if (SUCCEEDED(hr)) hr = ide_get(components.get(), kComponentsCount, &count);
  const std::int32_t n = SUCCEEDED(hr) ? count.to_i4().value_or(0) : 0;
  for (std::int32_t i = 1; SUCCEEDED(hr) && i <= n; ++i) {
    ComPtr<IDispatch> c, designer, selected;
    Variant type;
    hr = ide_object(components.get(), kIdeItem, &c, {Variant(i)});
    if (SUCCEEDED(hr)) hr = ide_get(c.get(), kComponentType, &type);
    // After a failure, continue leads to the loop condition, which tests hr and stops; for a
    // component that is no form hr is still a success, and the walk goes on.
    if (FAILED(hr) || type.to_i4() != kIdeFormType) continue;
    hr = form_designer_of(c.get(), &designer);
    if (SUCCEEDED(hr)) hr = ide_object(designer.get(), kFormSelected, &selected);
    if (SUCCEEDED(hr)) hr = ide_call(selected.get(), kSelectedClear, DISPATCH_METHOD, {});
  }
  if (FAILED(hr)) ShowErrorMessage(kStrClearSelectionFailed);
  return hr;
}

// Returns the new control, or null once the user has been told by a beep or a message, so callers
// need not report a null again.
ComPtr<IDispatch> Designer::AddControlToForm(const std::string& prog_id) {
  if (m_last_active_form.empty()) {
    MessageBeep(0);
    return nullptr;
  }
  if (!IsAddinConnected()) {
    ShowErrorMessage(kStrAddinNotRunning);
    return nullptr;
  }
  ComPtr<IDispatch> components, last, target, designer, selected, controls, control;
  HRESULT hr = components_of(m_project.get(), &components);
  if (SUCCEEDED(hr)) hr = ide_object(components.get(), kIdeItem, &last, {Variant(m_last_active_form)});
  // The window test is left out for a wire, because a wire may go to a form other than the last
  // active one.
  if (SUCCEEDED(hr) && !is_wire(prog_id)) {
    ComPtr<IDispatch> window;
    Variant visible;
    hr = ide_object(last.get(), kComponentWindow, &window);
    if (SUCCEEDED(hr)) hr = ide_get(window.get(), kWindowVisible, &visible);
    if (SUCCEEDED(hr) && !visible.to_bool().value_or(false)) {
      MessageBeep(0);
      return nullptr;
    }
  }
  target = last;
  // A wire goes to the start-up component when the project names one as an object; otherwise it
  // stays with the last active form.
  if (SUCCEEDED(hr) && is_wire(prog_id)) {
    Variant startup;
    hr = ide_get(components.get(), kComponentsStartUp, &startup);
    if (SUCCEEDED(hr) && startup.vt == VT_DISPATCH && startup.pdispVal) target = ComPtr<IDispatch>(startup.pdispVal);
  }
  if (SUCCEEDED(hr)) hr = form_designer_of(target.get(), &designer);
  if (SUCCEEDED(hr)) {
    // IdeChanging is raised before the selection and the controls are touched and lowered after
    // the last step. The early returns stand above this line, so none of them can leave it raised.
    m_state->put_IdeChanging(1);
    hr = ide_object(designer.get(), kFormSelected, &selected);
    if (SUCCEEDED(hr)) hr = ide_call(selected.get(), kSelectedClear, DISPATCH_METHOD, {});
    if (SUCCEEDED(hr)) hr = ide_object(designer.get(), kFormControls, &controls);
    if (SUCCEEDED(hr)) {
      Variant made;
      hr = ide_call(controls.get(), kControlsAdd, DISPATCH_METHOD, {Variant(prog_id), Variant::missing(), Variant::missing()},
                    &made);
      // An Add that succeeds without returning an object counts as a failure, since there would be
      // no control to hand back.
      if (SUCCEEDED(hr) && (made.vt != VT_DISPATCH || !made.pdispVal)) hr = E_FAIL;
      if (FAILED(hr)) ShowErrorMessage(kStrIdeRefusedControl);
      else control = ComPtr<IDispatch>(made.pdispVal);
    }
    LONG activate = 0;
    if (SUCCEEDED(hr)) hr = m_state->get_FormActivation(&activate);
    if (SUCCEEDED(hr) && activate != 0) hr = ide_call(target.get(), kComponentActivate, DISPATCH_METHOD, {});
  }
  m_state->put_IdeChanging(0);
  if (FAILED(hr)) {
    ShowErrorMessage(kStrAddControlFailed);
    return nullptr;
  }
  return control;
}

// A symbol that cannot be found answers E_FAIL silently; failures after that point show a message
// as well.
HRESULT Designer::DeleteControlOfSymbol(const std::string& symbol) {
  ComPtr<IDispatch> control = FindControlForSymbol(symbol);
  if (!control) return E_FAIL;
  const auto dot = symbol.find('.');
  if (dot == std::string::npos) return E_FAIL;
  ComPtr<IDispatch> components, component, designer, selected, controls;
  HRESULT hr = components_of(m_project.get(), &components);
  if (SUCCEEDED(hr)) hr = ide_object(components.get(), kIdeItem, &component, {Variant(symbol.substr(0, dot))});
  if (SUCCEEDED(hr)) hr = form_designer_of(component.get(), &designer);
  if (SUCCEEDED(hr)) hr = m_state->put_Deleting(1);
  if (SUCCEEDED(hr)) hr = m_state->put_IdeChanging(1);
  if (SUCCEEDED(hr)) hr = ide_object(designer.get(), kFormSelected, &selected);
  if (SUCCEEDED(hr)) hr = ide_call(selected.get(), kSelectedClear, DISPATCH_METHOD, {});
  if (SUCCEEDED(hr)) hr = ide_object(designer.get(), kFormControls, &controls);
  // The control is passed as an object rather than by name, so for an element of a control array
  // exactly the element found above is removed.
  if (SUCCEEDED(hr))
    hr = ide_call(controls.get(), kControlsRemove, DISPATCH_METHOD, {Variant(static_cast<IDispatch*>(control.get()))});
  // Runs on the failure path too and comes before the message, so IdeChanging is already lowered
  // while the box is open.
  m_state->put_IdeChanging(0);
  if (FAILED(hr)) {
    ShowErrorMessage(kStrDeleteControlFailed);
    return hr;
  }
  return S_OK;
}

}  // namespace fm::designer
