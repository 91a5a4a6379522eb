// The designer-host operations: toolbox formats, the window as a drop target, the designer's own toolbox items
// (there are none), and dynamic class information. Each first asks the container whether it runs.
#include "designer/Designer.h"
#include "designer/IdeCalls.h"
#include "platform/win/Window.h"

namespace fm::designer {

namespace {

constexpr GUID SID_SelectionTracking = guid("{06D1E0A0-FC81-11D0-94DD-00A0C91110ED}");
constexpr DWORD kCopyOrMove = DROPEFFECT_COPY | DROPEFFECT_MOVE;

}  // namespace

#define FM_DESIGN_TIME_ONLY() \
  if (AmbientUserMode()) return E_FAIL

HRESULT Designer::RegisterToolboxFormats() {
  FM_DESIGN_TIME_ONLY();
  const UINT item = RegisterClipboardFormat(kToolboxItemFormat);
  const UINT clsid = RegisterClipboardFormat(kToolboxClsidFormat);
  return item && clsid ? S_OK : E_FAIL;
}

HRESULT Designer::RegisterDropTarget() {
  FM_DESIGN_TIME_ONLY();
  if (!GetHwnd()) return E_FAIL;
  HRESULT hr = RegisterDragDrop(GetHwnd(), static_cast<IDropTarget*>(this));
  if (FAILED(hr)) return hr;
  auto services = ComPtr<IOleClientSite>(client_site()).query<IServiceProvider>();
  ComPtr<IDispatch> tracking;
  hr = services ? services->QueryService(SID_SelectionTracking, IID_IDispatch, tracking.put_void()) : E_FAIL;
  return SUCCEEDED(hr) && tracking ? S_OK : E_FAIL;
}

HRESULT Designer::RevokeDropTarget() {
  FM_DESIGN_TIME_ONLY();
  return RevokeDragDrop(GetHwnd());
}

// An own item is a "DesignerToolboxItem" or "CLSID" text that the toolbox-item table holds; the table is empty.
HRESULT Designer::IsToolboxItem(IDataObject* data) {
  FM_DESIGN_TIME_ONLY();
  if (!data) return E_POINTER;
  return S_FALSE;
}

HRESULT Designer::PlaceToolboxItem(IDataObject* data, POINT) {
  FM_DESIGN_TIME_ONLY();
  if (!data) return E_POINTER;
  return E_POINTER;  // no own item is ever found
}

HRESULT Designer::GetItemCounts(LONG* first, LONG* second) {
  FM_DESIGN_TIME_ONLY();
  if (!first || !second) return E_POINTER;
  *first = 0;
  *second = 0;
  return S_OK;
}

HRESULT Designer::DragEnter(IDataObject* data, DWORD, POINTL, DWORD* effect) {
  FM_DESIGN_TIME_ONLY();
  if (!effect) return E_POINTER;
  const HRESULT hr = IsToolboxItem(data);
  if (FAILED(hr)) return hr;
  *effect = kCopyOrMove;
  return S_OK;
}

HRESULT Designer::DragOver(DWORD, POINTL, DWORD* effect) {
  FM_DESIGN_TIME_ONLY();
  if (!effect) return E_POINTER;
  *effect = kCopyOrMove;
  return S_OK;
}

HRESULT Designer::DragLeave() {
  FM_DESIGN_TIME_ONLY();
  return S_OK;
}

HRESULT Designer::Drop(IDataObject* data, DWORD, POINTL point, DWORD* effect) {
  FM_DESIGN_TIME_ONLY();
  if (!effect) return E_POINTER;
  POINT at{point.x, point.y};
  if (!ScreenToClient(GetHwnd(), &at)) return E_FAIL;
  const HRESULT hr = PlaceToolboxItem(data, at);
  *effect = DROPEFFECT_COPY;
  return hr;
}

HRESULT Designer::GetDynamicClassInfo(ITypeInfo** info, DWORD* cookie) {
  if (!cookie) return E_POINTER;
  *cookie = 0;
  if (info) return GetClassInfo(info);
  return S_OK;
}

#undef FM_DESIGN_TIME_ONLY

}  // namespace fm::designer
