// The development environment's shared state object, which among other things names the project's diagram file.
// Callers reach it by vtable slot, so the interface lists every slot after IDispatch's seven in order (7 is the
// first); the slots no caller uses answer E_NOTIMPL. Every instance of the process works on one record
// (platform/ide/SharedStateRecord.h). Header only for callers: include it, create the class by CLSID, no link.
#pragma once

#include <string>

#include "platform/com/ClassRegistry.h"
#include "platform/com/Dispatch.h"

inline constexpr CLSID CLSID_DiagramSharedState = fm::guid("{A1D280AD-757F-11D3-B497-00105AC75884}");
inline constexpr IID IID_IDiagramSharedState = fm::guid("{A1D280AC-757F-11D3-B497-00105AC75884}");

struct IDiagramSharedState : IDispatch {
  static constexpr const IID& iid = IID_IDiagramSharedState;
  using Base = IDispatch;
  virtual HRESULT Slot7() = 0;
  virtual HRESULT put_RunState(LONG value) = 0;                // 8: 99 before a run, 0 after
  virtual HRESULT get_FormActivation(LONG* out) = 0;           // 9: non-zero: activate a form after selecting there
  virtual HRESULT Slot10() = 0;
  virtual HRESULT get_ProjectName(BSTR* out) = 0;              // 11: the project's name, the diagram's start text
  virtual HRESULT Slot12() = 0;
  virtual HRESULT Slot13() = 0;
  virtual HRESULT Slot14() = 0;
  virtual HRESULT put_IdeChanging(VARIANT_BOOL value) = 0;     // 15: 1 while the designer changes forms
  virtual HRESULT Slot16() = 0;
  virtual HRESULT put_Deleting(LONG value) = 0;                // 17: 1 before a delete
  virtual HRESULT get_DiagramFile(BSTR* out) = 0;              // 18: the path of the project's diagram file
  virtual HRESULT Slot19() = 0;
  virtual HRESULT Slot20() = 0;
  virtual HRESULT Slot21() = 0;
  virtual HRESULT Slot22() = 0;
  virtual HRESULT Slot23() = 0;
  virtual HRESULT Slot24() = 0;
  virtual HRESULT put_Copying(LONG value) = 0;                 // 25: 1 during a copy
  virtual HRESULT get_Copying(LONG* out) = 0;                  // 26
  virtual HRESULT put_Pasting(VARIANT_BOOL value) = 0;         // 27
};

namespace fm::outside {

// The diagram file path (a Windows name) answered while no IDE is open; empty: none.
void set_shared_diagram_file(std::string path);
// The stand-in's class declaration (an in-process server without a window or a ProgID).
fm::ClassDecl shared_state_class();

}  // namespace fm::outside
