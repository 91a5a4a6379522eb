// IFlowmesh: the add-in's reports passed on to the hosted diagram, each member answering an HRESULT and plRet; the
// diagram's file, clearing, checks and lookups, and the clipboard test.
#include "designer/Designer.h"
#include "designer/DesignerStrings.h"
#include "designer/IdeCalls.h"
#include "platform/win/Clipboard.h"
#include "platform/win/MessageBox.h"

namespace fm::designer {

namespace {

// A name as it passes through the system's ANSI code page: what it cannot hold (a lone surrogate) becomes "?".
Variant ansi(BSTR text) { return Variant(bstr_to_utf8(text)); }

}  // namespace

// ---- Calls into the diagram ------------------------------------------------------------------------------------

HRESULT Designer::diagram_call(DISPID dispid, std::initializer_list<Variant> args, Variant* out) {
  // The copies lie side by side so that they can be passed as an array of VARIANT. The cast below
  // relies on Variant adding no data members to VARIANT.
  std::vector<Variant> copies(args);
  Variant result;
  const HRESULT hr = invoke(m_diagram.get(), dispid, DISPATCH_METHOD,
                            std::span<const VARIANT>(static_cast<const VARIANT*>(copies.data()), copies.size()),
                            &result);
  // On failure out keeps what the caller had in it.
  if (SUCCEEDED(hr) && out) *out = std::move(result);
  return hr;
}

// Shared by saving and loading. Once the diagram has done the work its property 1 is set to false,
// and a failure of either step gives E_FAIL.
HRESULT Designer::file_call(DISPID dispid, BSTR file, LONG* plRet) {
  *plRet = 0;
  if (!m_diagram) return S_OK;
  Variant answer;
  Variant modified(false);
  if (FAILED(diagram_call(dispid, {ansi(file)}, &answer)) ||
      FAILED(invoke(m_diagram.get(), 1, DISPATCH_PROPERTYPUT, std::span<const VARIANT>(static_cast<const VARIANT*>(&modified), 1), nullptr))) {
    *plRet = E_FAIL;
    return E_FAIL;
  }
  Variant i2;
  // An answer of -1 gives -1 in plRet and a failing HRESULT, while 1 gives 1 and counts as a
  // success. An answer that does not fit 16 bits, such as 70000, does not convert and becomes 0.
  const SHORT r = SUCCEEDED(VariantChangeType(&i2, &answer, 0, VT_I2)) ? i2.iVal : 0;
  *plRet = r;  // sign-extended
  return static_cast<HRESULT>(r);
}

// No diagram and no such symbol give the same answer, OUT_OF_SYNC in both places. A call that
// fails gives E_FAIL and leaves plRet alone, so the caller must look at the HRESULT first.
HRESULT Designer::find_call(DISPID dispid, BSTR symbol, LONG* plRet) {
  if (!m_diagram) {
    *plRet = OUT_OF_SYNC;
    return OUT_OF_SYNC;
  }
  Variant found;
  if (FAILED(diagram_call(dispid, {Variant(bstr_view(symbol))}, &found))) return E_FAIL;  // plRet as it was
  if (found.to_bool().value_or(false)) {
    *plRet = 0;
    return S_OK;
  }
  *plRet = OUT_OF_SYNC;
  return OUT_OF_SYNC;
}

// ---- IFlowmesh -------------------------------------------------------------------------------------------------

HRESULT Designer::AddSymboltoDiag(BSTR wSym, BSTR wForm, BSTR wProgID, LONG* plRet) {
  // While m_pasting is 99 the report is dropped, and plRet is left as the caller set it.
  if (m_pasting == 99) return S_OK;
  *plRet = 0;
  if (!m_diagram) return S_OK;
  Variant answer;
  if (FAILED(diagram_call(2, {Variant(bstr_view(wSym)), Variant(bstr_view(wForm)), Variant(bstr_view(wProgID))},
                          &answer))) {
    ShowErrorMessage(kStrAddSymbolFailed);
    *plRet = E_FAIL;
    return E_FAIL;
  }
  const LONG r = answer.to_i4().value_or(0);
  // An answer of -1 counts as success with plRet 0. Other numbers are returned both in plRet and
  // as the HRESULT, where a negative one reads as failure.
  if (r == -1) return S_OK;
  *plRet = r;
  return static_cast<HRESULT>(r);
}

HRESULT Designer::SaveDiagram(BSTR wFileName, VARIANT_BOOL, LONG* plRet) { return file_call(8, wFileName, plRet); }

HRESULT Designer::LoadDiagram(BSTR wFileName, LONG* plRet) { return file_call(7, wFileName, plRet); }

HRESULT Designer::ClearDiagrammer(LONG* plRet) {
  *plRet = 0;
  if (m_diagram && FAILED(diagram_call(9, {}))) {
    *plRet = E_FAIL;
    return E_FAIL;
  }
  return S_OK;
}

HRESULT Designer::RemoveSymbolFromDiag(BSTR wSym, LONG* plRet) {
  // The deletion began in the diagram: OnDiagramEvent holds m_deleting at 99 while it deletes the
  // control, and the symbol must not be removed a second time.
  if (m_deleting == 99) return S_OK;
  *plRet = 0;
  if (!m_diagram) return S_OK;
  Variant answer;
  // Covers just the call, during which the diagram may report the removal back as an event. It is
  // reset before the result is tested, so a failure does not leave later removals ignored.
  m_removing = 99;
  const HRESULT hr = diagram_call(3, {ansi(wSym)}, &answer);
  m_removing = 0;
  if (FAILED(hr)) {
    *plRet = E_FAIL;
    return E_FAIL;
  }
  const LONG r = answer.to_i4().value_or(0);
  if (r == -1) return S_OK;
  *plRet = r;
  return static_cast<HRESULT>(r);
}

// The calls whose answer is success unless the diagram refuses.
#define FM_PLAIN_CALL(dispid, ...)                           \
  *plRet = 0;                                                \
  if (m_diagram && FAILED(diagram_call(dispid, {__VA_ARGS__}))) { \
    *plRet = E_FAIL;                                         \
    return E_FAIL;                                           \
  }                                                          \
  return S_OK;

// The macro uses the name plRet and contains the return statements, so it has to be the whole body
// of a method with a parameter of that name.
HRESULT Designer::RenameSymbolInDiag(BSTR wOldSym, BSTR wNewSym, LONG* plRet) {
  FM_PLAIN_CALL(44, Variant(bstr_view(wOldSym)), Variant(bstr_view(wNewSym)))
}
HRESULT Designer::RenameControlsOnForm(BSTR wNewFormName, BSTR wOldFormName, LONG* plRet) {
  // The new name goes first here, whereas RenameSymbolInDiag passes the old one first.
  FM_PLAIN_CALL(15, ansi(wNewFormName), ansi(wOldFormName))
}
HRESULT Designer::SelectSymbolOnDiag(BSTR wSym, LONG* plRet) { FM_PLAIN_CALL(41, Variant(bstr_view(wSym))) }
HRESULT Designer::DeSelectSymbolOnDiag(BSTR wSym, LONG* plRet) { FM_PLAIN_CALL(43, Variant(bstr_view(wSym))) }
#undef FM_PLAIN_CALL

HRESULT Designer::SetLastActiveVBForm(BSTR wForm, LONG* plRet) {
  // Only remembered in the designer; the diagram is not told.
  m_last_active_form = bstr_to_utf8(wForm);
  *plRet = 0;
  return S_OK;
}

HRESULT Designer::get_Diagram(IDispatch** pDDragram) { return m_diagram.copy_to(pDDragram); }

HRESULT Designer::ValidateDiagram(LONG* plRet) {
  *plRet = 0;
  LONG copying = 0;
  // Nothing is checked while a copy is under way, and the answer is success.
  if (m_state && SUCCEEDED(m_state->get_Copying(&copying)) && copying != 0) return S_OK;
  if (!m_diagram) return S_OK;
  Variant names;
  if (FAILED(diagram_call(47, {}, &names))) {
    *plRet = 1;
    return 1;
  }
  // Anything but an array of texts counts as empty.
  for (const std::string& text : array_texts(names)) {
    // The loop does not stop at the first missing control: the user gets one box for each, and a
    // single one is enough to make the answer OUT_OF_SYNC.
    if (FindControlForSymbol(text)) continue;
    MessageBox(GetHwnd(), text.c_str(), "Out of Sync, VBControl missing", MB_OK);
    *plRet = OUT_OF_SYNC;
  }
  return static_cast<HRESULT>(*plRet);
}

HRESULT Designer::FindSymbolOnDiag(BSTR wSym, LONG* plRet) { return find_call(46, wSym, plRet); }

HRESULT Designer::LoadAddin() {
  // A root already known ends the work here, without a look at the add-in's connection.
  if (m_ide_root) return S_OK;
  ComPtr<IDispatch> root;
  // The root's CLSID serves as its interface id too, as it does in create_parts.
  if (FAILED(CoCreateInstance(CLSID_IdeRoot, nullptr, CLSCTX_INPROC_SERVER, CLSID_IdeRoot, root.put_void())) || !root)
    return E_FAIL;
  // Every object taken here, the root too, is let go again.
  DispatchDriver r(root);
  Variant addins;
  if (FAILED(r.get("Addins", &addins)) || addins.vt != VT_DISPATCH || !addins.pdispVal) return E_FAIL;
  Variant name("Flowmesh.Connect"), addin;
  if (FAILED(DispatchDriver(ComPtr<IDispatch>(addins.pdispVal)).get("Item", &addin, std::span<const VARIANT>(static_cast<const VARIANT*>(&name), 1))) ||
      addin.vt != VT_DISPATCH || !addin.pdispVal)
    return E_FAIL;
  DispatchDriver a{ComPtr<IDispatch>(addin.pdispVal)};
  Variant connected;
  if (FAILED(a.get("Connect", &connected))) return E_FAIL;
  // Connect is written only when it does not already read as true; a value that does not convert
  // counts as not connected.
  if (!connected.to_bool().value_or(false) && FAILED(a.put("Connect", Variant::boolean_raw(VARIANT_TRUE))))
    return E_FAIL;
  return S_OK;
}

HRESULT Designer::FindWireOnDiag(BSTR wSym, LONG* plRet) { return find_call(49, wSym, plRet); }

HRESULT Designer::FinishPasteOperation(BSTR wOldSym, BSTR wNewSym, LONG* plRet) {
  *plRet = 0;
  // The diagram's answer is dropped, so finishing a paste reports success even when the diagram
  // refuses.
  if (m_diagram) diagram_call(12, {Variant(bstr_view(wOldSym)), Variant(bstr_view(wNewSym))});
  return S_OK;
}

HRESULT Designer::ExamineClipBoard(LONG* plRet) {
  *plRet = 0;
  // A clipboard that cannot be opened, for instance because another program holds it, is answered
  // like one without the format.
  if (!OpenClipboard(GetHwnd())) return S_OK;
  // Starting from 0 gives the first format, and 0 comes back after the last.
  for (UINT format = EnumClipboardFormats(0); format != 0; format = EnumClipboardFormats(format)) {
    if (format <= 1000) continue;
    char name[257] = {};
    // Windows gives names only for registered formats, so a predefined one yields 0 here and is
    // passed over.
    if (GetClipboardFormatName(format, name, static_cast<int>(sizeof name)) <= 0) continue;
    if (std::string_view(name) == "Objective Views") {
      // The clipboard has to be closed on this early way out as well, or other programs could not
      // open it.
      CloseClipboard();
      *plRet = VB_FAIL;
      return VB_FAIL;
    }
  }
  CloseClipboard();
  return S_OK;
}

}  // namespace fm::designer
