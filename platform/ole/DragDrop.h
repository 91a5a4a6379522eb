// Drag and drop: data objects, drop targets registered on windows, and a driver that drags a data object over a
// window as the user's mouse would (DragEnter, DragOver, then Drop), since no real drag loop runs headless.
#pragma once

#include <string>
#include <vector>

#include "platform/com/Unknown.h"
#include "platform/win/Clipboard.h"

using CLIPFORMAT = WORD;

constexpr DWORD TYMED_HGLOBAL = 1;
constexpr DWORD DVASPECT_CONTENT_FORMAT = 1;

struct FORMATETC {
  CLIPFORMAT cfFormat = 0;
  void* ptd = nullptr;
  DWORD dwAspect = DVASPECT_CONTENT_FORMAT;
  LONG lindex = -1;
  DWORD tymed = TYMED_HGLOBAL;
};

struct STGMEDIUM {
  DWORD tymed = 0;
  HGLOBAL hGlobal = nullptr;
  IUnknown* pUnkForRelease = nullptr;
};
// Frees what a GetData gave (the block, or through its releaser).
void ReleaseStgMedium(STGMEDIUM* medium);

struct POINTL {
  LONG x;
  LONG y;
};

constexpr DWORD DROPEFFECT_NONE = 0;
constexpr DWORD DROPEFFECT_COPY = 1;
constexpr DWORD DROPEFFECT_MOVE = 2;

constexpr HRESULT DRAGDROP_E_NOTREGISTERED = static_cast<HRESULT>(0x80040100);
constexpr HRESULT DRAGDROP_E_ALREADYREGISTERED = static_cast<HRESULT>(0x80040101);
constexpr HRESULT DV_E_FORMATETC = static_cast<HRESULT>(0x80040064);

inline constexpr IID IID_IDataObject = fm::guid("{0000010E-0000-0000-C000-000000000046}");
inline constexpr IID IID_IDropTarget = fm::guid("{00000122-0000-0000-C000-000000000046}");

struct IDataObject : IUnknown {
  static constexpr const IID& iid = IID_IDataObject;
  virtual HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) = 0;
  virtual HRESULT GetDataHere(FORMATETC* format, STGMEDIUM* medium) = 0;
  virtual HRESULT QueryGetData(FORMATETC* format) = 0;
  virtual HRESULT GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) = 0;
  virtual HRESULT SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) = 0;
  virtual HRESULT EnumFormatEtc(DWORD direction, IUnknown** out) = 0;
  virtual HRESULT DAdvise(FORMATETC* format, DWORD flags, IUnknown* sink, DWORD* connection) = 0;
  virtual HRESULT DUnadvise(DWORD connection) = 0;
  virtual HRESULT EnumDAdvise(IUnknown** out) = 0;
};

struct IDropTarget : IUnknown {
  static constexpr const IID& iid = IID_IDropTarget;
  virtual HRESULT DragEnter(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) = 0;
  virtual HRESULT DragOver(DWORD keys, POINTL point, DWORD* effect) = 0;
  virtual HRESULT DragLeave() = 0;
  virtual HRESULT Drop(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) = 0;
};

HRESULT RegisterDragDrop(HWND window, IDropTarget* target);
HRESULT RevokeDragDrop(HWND window);

namespace fm::ole {

// A data object of texts by registered format name (HGLOBAL blocks, NUL-ended).
ComPtr<IDataObject> make_text_data(std::vector<std::pair<std::string, std::string>> formats);

// The target registered on a window (null: none).
ComPtr<IDropTarget> drop_target_of(HWND window);

// What one drag answered at each step.
struct DragResult {
  HRESULT enter = S_OK, over = S_OK, drop = S_OK;
  DWORD enter_effect = 0, over_effect = 0, drop_effect = 0;
};
// Drags data over the target registered on window (or its nearest parent with one) to a screen point and drops it
// there; E_FAIL in enter when no target is registered.
DragResult drag_and_drop(HWND window, IDataObject* data, POINT screen, DWORD allowed = DROPEFFECT_COPY | DROPEFFECT_MOVE);

void reset_drag_drop();

}  // namespace fm::ole
