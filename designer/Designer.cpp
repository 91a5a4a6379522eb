// The designer object: its member table and construction (IFlowmesh's members are in FlowmeshAutomation.cpp).
#include "designer/Designer.h"

#include "platform/com/ClassRegistry.h"

namespace fm::designer {

namespace {

// Building this calls coclass(), so the coclass and its tables exist before the library does.
const TypeLibDesc& flowmesh_library() {
  static const TypeLibDesc lib{LIBID_FLOWMESHLib, 1, 0, "FLOWMESHLib", {&Designer::coclass()}};
  return lib;
}

}  // namespace

using M = Members<Designer>;

// The types in each entry are the result first, then the arguments in order: SaveDiagram's VT_I4
// is its trailing plRet, VT_BSTR and VT_BOOL its two inputs. LoadAddin has no result, hence
// VT_EMPTY. Keep them in step with the signatures in the header, and keep names and numbers
// stable, since late-bound callers find members by them.
const DispatchTable& Designer::dispatch_table() {
  static const DispatchTable t(IID_IFlowmesh, "IFlowmesh", {
      M::method<&Designer::AddSymboltoDiag, VT_I4, VT_BSTR, VT_BSTR, VT_BSTR>("AddSymboltoDiag", 1),
      M::method<&Designer::SaveDiagram, VT_I4, VT_BSTR, VT_BOOL>("SaveDiagram", 2),
      M::method<&Designer::LoadDiagram, VT_I4, VT_BSTR>("LoadDiagram", 3),
      M::method<&Designer::ClearDiagrammer, VT_I4>("ClearDiagrammer", 4),
      M::method<&Designer::RemoveSymbolFromDiag, VT_I4, VT_BSTR>("RemoveSymbolFromDiag", 5),
      M::method<&Designer::RenameSymbolInDiag, VT_I4, VT_BSTR, VT_BSTR>("RenameSymbolInDiag", 6),
      M::method<&Designer::RenameControlsOnForm, VT_I4, VT_BSTR, VT_BSTR>("RenameControlsOnForm", 7),
      M::method<&Designer::SelectSymbolOnDiag, VT_I4, VT_BSTR>("SelectSymbolOnDiag", 8),
      M::method<&Designer::DeSelectSymbolOnDiag, VT_I4, VT_BSTR>("DeSelectSymbolOnDiag", 9),
      M::method<&Designer::SetLastActiveVBForm, VT_I4, VT_BSTR>("SetLastActiveVBForm", 10),
      M::get<&Designer::get_Diagram, VT_DISPATCH>("Diagram", 11),
      M::method<&Designer::ValidateDiagram, VT_I4>("ValidateDiagram", 12),
      M::method<&Designer::FindSymbolOnDiag, VT_I4, VT_BSTR>("FindSymbolOnDiag", 13),
      M::method<&Designer::LoadAddin, VT_EMPTY>("LoadAddin", 14),
      M::method<&Designer::FindWireOnDiag, VT_I4, VT_BSTR>("FindWireOnDiag", 15),
      M::method<&Designer::FinishPasteOperation, VT_I4, VT_BSTR, VT_BSTR>("FinishPasteOperation", 16),
      M::method<&Designer::ExamineClipBoard, VT_I4>("ExamineClipBoard", 17),
  });
  return t;
}

const EventTable& Designer::event_table() {
  static const EventTable t(DIID_DFlowmeshEvents, "DFlowmeshEvents", {});
  return t;
}

// The library goes in as a function, not as its result. flowmesh_library() calls coclass() while
// its own static is being built, so calling it here would re-enter an unfinished initialization.
const CoclassDesc& Designer::coclass() {
  static const CoclassDesc c{CLSID_Flowmesh, "Flowmesh", &dispatch_table(), &event_table(), &flowmesh_library};
  return c;
}

const ctl::ControlClass& Designer::control_class() {
  static const ctl::ControlClass k{&coclass(), "Flowmesh ActiveX Designer", 0x20591, 1, {}};
  return k;
}

// Each base has its own vtable, so every answer is cast to the exact interface before it becomes
// void*; a plain `this` could give the caller the wrong one. An interface added to the class needs
// a line here, or the request falls through to ControlBase.
void* Designer::query_extra(const IID& riid) {
  if (riid == IID_IFlowmesh) return static_cast<IDispatch*>(this);
  if (riid == IID_IDesignerTesting) return static_cast<IDesignerTesting*>(this);
  if (riid == ide::IID_IDesignerDebugging) return static_cast<ide::IDesignerDebugging*>(this);
  if (riid == IID_IDropTarget) return static_cast<IDropTarget*>(this);
  if (riid == IID_IDesignerToolboxItems) return static_cast<IDesignerToolboxItems*>(this);
  if (riid == IID_IProvideDynamicClassInfo) return static_cast<IProvideDynamicClassInfo*>(this);
  return ControlBase::query_extra(riid);
}

// The shared state is required: without it construction fails, even when creation reports success
// but yields a null pointer. The project name is optional; if it can't be read, m_state_text stays
// empty and the result is still S_OK.
HRESULT Designer::construct() {
  const HRESULT hr = CoCreateInstance(CLSID_DiagramSharedState, nullptr,
                                      CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER,
                                      IID_IDiagramSharedState, m_state.put_void());
  if (FAILED(hr)) return hr;
  if (!m_state) return E_NOINTERFACE;
  // Starts as null so that the unconditional SysFreeString below does nothing when no text was
  // returned.
  BSTR text = nullptr;
  if (SUCCEEDED(m_state->get_ProjectName(&text))) m_state_text = bstr_to_utf8(text);
  SysFreeString(text);
  return S_OK;
}

}  // namespace fm::designer
