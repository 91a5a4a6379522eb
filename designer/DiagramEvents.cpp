// The diagram's events turned into changes of the forms. The diagram is an outside control: an event with too few
// arguments, or one that does not convert, changes nothing.
#include <tuple>

#include "designer/Designer.h"
#include "designer/DesignerStrings.h"
#include "designer/IdeCalls.h"
#include "platform/com/SafeArray.h"

namespace fm::designer {

namespace {

enum DiagramEvent : DISPID {
  kEvDelete = 1,
  kEvPaste = 2,
  kEvLink = 3,
  kEvDoubleClick = 4,
  kEvPages = 5,
  kEvHelp = 6,
  kEvSelect = 7,
  kEvRemoved = 8,
  kEvChanged = 9,
  kEvCopy = 10,
  kEvCaption = 11,
};

// Argument i (0 the first) of an event, converted.
HRESULT event_arg(const DISPPARAMS* params, UINT i, VARTYPE type, Variant* out) {
  if (!params || params->cArgs <= i) return DISP_E_BADPARAMCOUNT;
  // Automation stores arguments last first: of three arguments, number 0 is rgvarg[2] and number 2
  // is rgvarg[0].
  const VARIANT& raw = params->rgvarg[params->cArgs - 1 - i];
  Variant plain;
  // Follows an argument passed by reference to its value and copies it, so the conversion below
  // never changes the sender's variable.
  if (FAILED(VariantCopyInd(&plain, &raw))) return DISP_E_TYPEMISMATCH;
  // VT_VARIANT asks for the value in whatever type it came.
  if (type == VT_VARIANT) {
    *out = std::move(plain);
    return S_OK;
  }
  if (FAILED(VariantChangeType(out, &plain, 0, type))) return DISP_E_TYPEMISMATCH;
  return S_OK;
}

// The first name of event 7's array; nullopt when the array has no elements, "" (with ok false) when the first
// element is not text.
struct FirstName {
  bool none = false;  // empty, or an array without elements
  // Set once the first element was read as text, even an empty one. With both flags false the
  // argument was something else, and the select event then changes nothing.
  bool text = false;
  std::string name;
};
FirstName first_name(const Variant& v) {
  FirstName f;
  if (v.vt == VT_EMPTY) {
    f.none = true;
    return f;
  }
  if (!(v.vt & VT_ARRAY) || !v.parray) return f;
  SAFEARRAY* a = v.parray;
  LONG lower = 0, upper = -1;
  if (SafeArrayGetDim(a) < 1 || FAILED(SafeArrayGetLBound(a, 1, &lower)) || FAILED(SafeArrayGetUBound(a, 1, &upper)))
    return f;
  if (upper < lower) {
    f.none = true;
    return f;
  }
  // The first element sits at the lower bound of each dimension, which need not be 0: an array
  // running from 1 to 3 is read at index 1.
  std::vector<LONG> at(SafeArrayGetDim(a), 0);
  at[0] = lower;
  for (UINT d = 2; d <= SafeArrayGetDim(a); ++d) SafeArrayGetLBound(a, d, &at[d - 1]);
  const VARTYPE element = static_cast<VARTYPE>(v.vt & VT_TYPEMASK);
  if (element == VT_BSTR) {
    // SafeArrayGetElement hands out a copy of the string, which has to be freed here.
    BSTR b = nullptr;
    if (SUCCEEDED(SafeArrayGetElement(a, at.data(), &b))) {
      f.text = true;
      f.name = bstr_to_utf8(b);
    }
    SysFreeString(b);
  } else if (element == VT_VARIANT) {
    Variant e;
    if (SUCCEEDED(SafeArrayGetElement(a, at.data(), &e)) && e.vt == VT_BSTR) {
      f.text = true;
      f.name = bstr_to_utf8(e.bstrVal);
    }
  }
  return f;
}

}  // namespace

// Handles an event in two steps: the first switch turns away the events that need the add-in when
// it is not connected, the second converts the arguments and acts. Selecting, pages, help, changes
// and copying go on without the add-in.
HRESULT Designer::OnDiagramEvent(DISPID dispid, DISPPARAMS* params) {
  switch (dispid) {
    case kEvDelete:
    case kEvRemoved:
    case kEvPaste:
    case kEvLink:
    case kEvDoubleClick:
    case kEvCaption:
      if (!IsAddinConnected()) {
        ShowErrorMessage(kStrAddinNotRunning);
        return E_FAIL;
      }
      break;
    default: break;
  }
  switch (dispid) {
    case kEvDelete:
    case kEvRemoved: {
      Variant symbol;
      if (const HRESULT hr = event_arg(params, 0, VT_BSTR, &symbol); FAILED(hr)) return hr;
      // RemoveSymbolFromDiag sets m_removing around its own call into the diagram. A removal
      // reported during that time came from the add-in's side, so no control is deleted for it.
      if (dispid == kEvRemoved && m_removing == 99) return S_OK;
      // Deleting the control can bring the add-in's report back through RemoveSymbolFromDiag,
      // which does nothing while this is 99. Without it the diagram would be asked to remove a
      // symbol it is already deleting.
      m_deleting = 99;
      const HRESULT hr = DeleteControlOfSymbol(bstr_to_utf8(symbol.bstrVal));
      m_deleting = 0;
      return hr;
    }
    case kEvSelect: {
      Variant names;
      if (const HRESULT hr = event_arg(params, 0, VT_VARIANT, &names); FAILED(hr)) return hr;
      const FirstName first = first_name(names);
      if (first.none) return ClearFormSelections();
      if (!first.text) return S_OK;
      LONG activate = 0;
      HRESULT hr = m_state->get_FormActivation(&activate);
      // Marks the selection changes below as the designer's own. There is no return between here
      // and the reset to 0, so a failing step cannot leave the mark set.
      m_state->put_IdeChanging(1);
      ComPtr<IDispatch> designer, control, selected, component;
      if (SUCCEEDED(hr)) control = FindControlForSymbol(first.name, &designer);
      // A symbol without a control on the forms is no error: nothing is selected or cleared, and
      // the answer stays a success.
      if (SUCCEEDED(hr) && control) {
        hr = ide_object(designer.get(), kFormSelected, &selected);
        // The old selection is cleared before the new control is selected at the end, so that
        // control alone remains selected. The form is brought forward in between, if form
        // activation is on.
        if (SUCCEEDED(hr)) hr = ide_call(selected.get(), kSelectedClear, DISPATCH_METHOD, {});
        if (SUCCEEDED(hr) && activate != 0) {
          hr = ide_object(designer.get(), 8, &component);
          if (SUCCEEDED(hr)) hr = ide_call(component.get(), kComponentActivate, DISPATCH_METHOD, {});
          if (SUCCEEDED(hr)) hr = diagram_call(48, {Variant(first.name)});
        }
        if (SUCCEEDED(hr)) hr = ide_put(control.get(), kControlSelected, Variant::boolean_raw(VARIANT_TRUE));
      }
      m_state->put_IdeChanging(0);
      return hr;
    }
    case kEvChanged: {
      ComPtr<IDispatch> own = FindDesignerComponent();
      if (!own) return E_FAIL;
      return ide_put(own.get(), kComponentModified, Variant(static_cast<std::int32_t>(1)));
    }
    case kEvCaption: {
      Variant text;
      if (const HRESULT hr = event_arg(params, 0, VT_BSTR, &text); FAILED(hr)) return hr;
      // An empty text is accepted and ignored, ahead of the test for the toolbox.
      if (SysStringLen(text.bstrVal) == 0) return S_OK;
      if (!m_toolbox) return E_FAIL;
      Variant caption;
      // The toolbox turns the text into a caption, and its answer, not the event's text, goes on
      // to the diagram.
      HRESULT hr = ide_call(m_toolbox.get(), 9, DISPATCH_METHOD, {Variant(bstr_view(text.bstrVal))}, &caption);
      if (SUCCEEDED(hr)) hr = diagram_call(51, {caption});
      return hr;
    }
    case kEvPaste: {
      Variant symbol, second;
      if (const HRESULT hr = event_arg(params, 0, VT_BSTR, &symbol); FAILED(hr)) return hr;
      std::optional<std::string> class_name;
      // The second argument is optional: if it is absent, empty or not text, class_name stays
      // without a value and PasteControls is told of no class.
      if (params->cArgs >= 2) {
        if (const HRESULT hr = event_arg(params, 1, VT_VARIANT, &second); FAILED(hr)) return hr;
        if (second.vt == VT_BSTR && SysStringLen(second.bstrVal) > 0) class_name = bstr_to_utf8(second.bstrVal);
      }
      return PasteControls(bstr_to_utf8(symbol.bstrVal), class_name);
    }
    case kEvLink: {
      Variant source, group, sink, link;
      // Argument 3 is not read, but argument 4 is, so the event needs at least five. They are
      // converted before the wire is made, so one bad argument means no wire.
      for (auto [i, type, out] : {std::tuple{0u, VARTYPE(VT_BSTR), &source}, std::tuple{1u, VARTYPE(VT_I4), &group},
                                  std::tuple{2u, VARTYPE(VT_BSTR), &sink}, std::tuple{4u, VARTYPE(VT_I4), &link}})
        if (const HRESULT hr = event_arg(params, i, type, out); FAILED(hr)) return hr;
      return CreateWireForLink(bstr_to_utf8(source.bstrVal), group.lVal, bstr_to_utf8(sink.bstrVal), link.lVal);
    }
    case kEvDoubleClick:
    case kEvPages:
    case kEvHelp: {
      Variant symbol;
      if (const HRESULT hr = event_arg(params, 0, VT_BSTR, &symbol); FAILED(hr)) return hr;
      const std::string name = bstr_to_utf8(symbol.bstrVal);
      if (dispid == kEvDoubleClick) return OpenRunBlockHandler(name);
      return dispid == kEvPages ? ShowBlockPages(name) : ShowBlockHelp(name);
    }
    case kEvCopy: {
      Variant names;
      if (const HRESULT hr = event_arg(params, 0, VT_VARIANT, &names); FAILED(hr)) return hr;
      return CopySymbols(names);
    }
    default: return DISP_E_MEMBERNOTFOUND;
  }
}

}  // namespace fm::designer
