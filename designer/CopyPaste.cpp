// Symbols copied on the diagram copy their controls to the clipboard, each control carrying its symbol name in its
// designer tag; a paste on the diagram pastes the IDE's copied controls into the last active form, or makes a
// block class available to the project.
#include <set>
#include <vector>

#include "designer/Designer.h"
#include "designer/DesignerStrings.h"
#include "designer/IdeCalls.h"
#include "platform/win/Clipboard.h"
#include "platform/win/MessageBox.h"

namespace fm::designer {

namespace {

constexpr const char* kIdeControlsFormat = "VBControls500";
constexpr LONG kDesignerTagIndex = 8;

HRESULT activate(IDispatch* component) { return ide_call(component, kComponentActivate, DISPATCH_METHOD, {}); }

HRESULT clear_selection(IDispatch* form_designer) {
  ComPtr<IDispatch> selected;
  HRESULT hr = ide_object(form_designer, kFormSelected, &selected);
  if (SUCCEEDED(hr)) hr = ide_call(selected.get(), kSelectedClear, DISPATCH_METHOD, {});
  return hr;
}

HRESULT copy_selection(IDispatch* form_designer) {
  ComPtr<IDispatch> selected;
  HRESULT hr = ide_object(form_designer, kFormSelected, &selected);
  if (SUCCEEDED(hr)) hr = ide_call(selected.get(), kSelectedCopy, DISPATCH_METHOD, {});
  return hr;
}

// The form designer pastes what the clipboard holds when it says it can.
HRESULT paste_into(IDispatch* form_designer) {
  Variant can;
  HRESULT hr = ide_get(form_designer, kFormCanPaste, &can);
  if (SUCCEEDED(hr) && can.to_bool().value_or(false)) hr = ide_call(form_designer, kFormPaste, DISPATCH_METHOD, {});
  return hr;
}

// The clipboard holds the IDE's copy of controls (a registered format of that exact name).
bool clipboard_has_controls(HWND owner) {
  if (!OpenClipboard(owner)) return false;
  bool found = false;
  for (UINT format = EnumClipboardFormats(0); format != 0 && !found; format = EnumClipboardFormats(format)) {
    if (format <= 1000) continue;
    char name[257] = {};
    if (GetClipboardFormatName(format, name, static_cast<int>(sizeof name)) > 0)
      found = std::string_view(name) == kIdeControlsFormat;
  }
  CloseClipboard();
  return found;
}

}  // namespace

HRESULT Designer::CopySymbols(const Variant& symbols) {
  LONG activation = 0;
  m_state->get_FormActivation(&activation);  // read, as the add-in expects, and not used
  if (symbols.is_empty()) {
    diagram_call(50, {});
    return S_OK;
  }
  m_state->put_Copying(1);
  m_state->put_IdeChanging(1);

  std::vector<std::pair<std::string, std::string>> list;  // (form, symbol) in array order
  std::set<std::string> forms;
  for (const std::string& symbol : array_texts(symbols)) {
    const auto dot = symbol.find('.');
    if (dot == std::string::npos) continue;
    list.emplace_back(symbol.substr(0, dot), symbol);
    forms.insert(symbol.substr(0, dot));
  }

  ComPtr<IDispatch> components, temporary, temporary_designer;
  HRESULT hr = m_project ? ide_object(m_project.get(), kProjectComponents, &components) : E_FAIL;
  if (SUCCEEDED(hr) && forms.size() > 1) {
    Variant made;
    hr = ide_call(components.get(), kComponentsAdd, DISPATCH_METHOD, {Variant(kIdeFormType)}, &made);
    if (SUCCEEDED(hr) && (made.vt != VT_DISPATCH || !made.pdispVal)) hr = E_FAIL;
    if (SUCCEEDED(hr)) temporary = ComPtr<IDispatch>(made.pdispVal);
    if (SUCCEEDED(hr)) hr = form_designer_of(temporary.get(), &temporary_designer);
  }
  if (SUCCEEDED(hr)) {
    hr = OpenClipboard(GetHwnd()) ? S_OK : E_FAIL;
    if (SUCCEEDED(hr)) {
      EmptyClipboard();
      CloseClipboard();
    }
  }
  bool tag_failed = false;
  for (auto form = forms.begin(); SUCCEEDED(hr) && !tag_failed && form != forms.end(); ++form) {
    ComPtr<IDispatch> component, designer;
    hr = ide_object(components.get(), kIdeItem, &component, {Variant(*form)});
    if (SUCCEEDED(hr)) hr = activate(component.get());
    if (SUCCEEDED(hr)) hr = form_designer_of(component.get(), &designer);
    if (SUCCEEDED(hr)) hr = clear_selection(designer.get());
    for (auto it = list.begin(); SUCCEEDED(hr) && it != list.end(); ++it) {
      if (it->first != *form) continue;
      ComPtr<IDispatch> control = FindControlForSymbol(it->second);
      if (!control) {
        hr = E_FAIL;
        break;
      }
      // The tag is written and read back before the control is selected.
      ComPtr<IDispatch> info;
      Variant tag;
      const Variant index(static_cast<std::int32_t>(kDesignerTagIndex));
      if (FAILED(ide_property(control.get(), kControlProperties, "FlowmeshInfo", &info)) ||
          FAILED(ide_put_indexed(info.get(), kPropertyIndexed, {index}, Variant(it->second))) ||
          FAILED(ide_get(info.get(), kPropertyIndexed, &tag, {index})) || tag.to_text().value_or("").empty()) {
        tag_failed = true;
        break;
      }
      hr = ide_put(control.get(), kControlSelected, Variant::boolean_raw(VARIANT_TRUE));
    }
    if (FAILED(hr) || tag_failed) break;
    hr = activate(component.get());
    if (SUCCEEDED(hr)) hr = copy_selection(designer.get());
    if (SUCCEEDED(hr) && temporary) {
      hr = activate(temporary.get());
      if (SUCCEEDED(hr)) hr = paste_into(temporary_designer.get());
    }
  }
  if (SUCCEEDED(hr) && !tag_failed && temporary) {
    Variant count;
    ComPtr<IDispatch> selected;
    hr = ide_call(temporary_designer.get(), kFormSelectAll, DISPATCH_METHOD, {});
    if (SUCCEEDED(hr)) hr = ide_object(temporary_designer.get(), kFormSelected, &selected);
    if (SUCCEEDED(hr)) hr = ide_get(selected.get(), kSelectedCount, &count);
    if (SUCCEEDED(hr)) hr = ide_call(selected.get(), kSelectedCopy, DISPATCH_METHOD, {});
  }
  // The temporary form never stays in the user's project; what reached the clipboard stays there.
  if (temporary) ide_call(components.get(), kComponentsRemove, DISPATCH_METHOD, {Variant(static_cast<IDispatch*>(temporary.get()))});
  if (tag_failed) {
    m_state->put_Copying(0);
    m_state->put_IdeChanging(0);
    ShowErrorMessage(kStrCopyInfoFailed);
    return S_FALSE;
  }
  if (SUCCEEDED(hr))
    if (ComPtr<IDispatch> own = FindDesignerComponent()) hr = activate(own.get());
  m_state->put_Copying(0);
  m_state->put_IdeChanging(0);
  if (FAILED(hr)) return S_FALSE;
  diagram_call(50, {});
  return S_OK;
}

HRESULT Designer::PasteControls(const std::string& symbol, const std::optional<std::string>& class_name) {
  if (!clipboard_has_controls(GetHwnd())) return S_OK;
  if (m_last_active_form.empty()) {
    MessageBeep(0);
    ShowErrorMessage(kStrNoOpenForms);
    return S_FALSE;
  }
  HRESULT hr = S_OK;
  bool nothing_found = false;
  if (class_name) {
    // The block's class offered to the project; the toolbox knows the text the project takes when it refuses.
    hr = m_project ? ide_call(m_project.get(), kProjectAddClass, DISPATCH_METHOD, {Variant(*class_name), Variant::missing()})
                   : E_FAIL;
    if (FAILED(hr) && m_project && m_toolbox) {
      Variant replacement;
      hr = ide_call(m_toolbox.get(), 8, DISPATCH_METHOD, {Variant(*class_name)}, &replacement);
      if (SUCCEEDED(hr))
        hr = ide_call(m_project.get(), kProjectAddClass, DISPATCH_METHOD, {replacement, Variant::missing()});
    }
  } else {
    m_state->put_Pasting(1);
    ComPtr<IDispatch> components, component, designer, window;
    hr = m_project ? ide_object(m_project.get(), kProjectComponents, &components) : E_FAIL;
    if (SUCCEEDED(hr)) hr = ide_object(components.get(), kIdeItem, &component, {Variant(m_last_active_form)});
    if (SUCCEEDED(hr)) hr = activate(component.get());
    if (SUCCEEDED(hr)) {
      hr = form_designer_of(component.get(), &designer);
      nothing_found = hr == E_NOINTERFACE;
    }
    if (SUCCEEDED(hr)) hr = paste_into(designer.get());
    if (SUCCEEDED(hr)) hr = ide_object(component.get(), kComponentWindow, &window);
    if (SUCCEEDED(hr)) hr = activate(component.get());
    if (SUCCEEDED(hr)) {
      ComPtr<IDispatch> own = FindDesignerComponent();
      nothing_found = !own;
      hr = own ? activate(own.get()) : E_FAIL;
    }
    // Left at 1, the add-in would take the user's later additions for pasted ones.
    m_state->put_Pasting(0);
  }
  if (SUCCEEDED(hr)) return S_OK;
  m_pasting = 0;
  if (nothing_found) {
    ShowErrorMessage(kStrNoOpenForms);
  } else {
    ShowErrorMessage(kStrPasteFailed);
    diagram_call(12, {Variant(symbol), Variant("")});
  }
  return hr;
}

}  // namespace fm::designer
