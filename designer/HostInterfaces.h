// What the designer offers its host beside its window and IFlowmesh: the designer-host interface of toolbox
// items {48D36F85-...} and dynamic class information {468CFB80-...}. The designer's own toolbox-item table is
// empty, so no data object is ever one of its items.
#pragma once

#include "platform/com/Events.h"
#include "platform/ole/DragDrop.h"

struct ITypeInfo;

namespace fm::designer {

inline constexpr IID IID_IDesignerToolboxItems = guid("{48D36F85-E8C2-11D0-94C4-00A0C91110ED}");
struct IDesignerToolboxItems : IUnknown {
  static constexpr const IID& iid = IID_IDesignerToolboxItems;
  // S_OK when the data object carries one of the designer's own items, else S_FALSE.
  virtual HRESULT IsToolboxItem(IDataObject* data) = 0;
  // Places a dropped own item at a point of the window's client area.
  virtual HRESULT PlaceToolboxItem(IDataObject* data, POINT at) = 0;
  // The two-value answer: both 0.
  virtual HRESULT GetItemCounts(LONG* first, LONG* second) = 0;
};

inline constexpr IID IID_IProvideDynamicClassInfo = guid("{468CFB80-B4F9-11CF-80DD-00AA00614895}");
struct IProvideDynamicClassInfo : IProvideClassInfo {
  static constexpr const IID& iid = IID_IProvideDynamicClassInfo;
  virtual HRESULT GetDynamicClassInfo(ITypeInfo** info, DWORD* cookie) = 0;
  virtual HRESULT FreezeShape() = 0;
};

// The two clipboard formats of the designer's toolbox items.
inline constexpr const char* kToolboxItemFormat = "DesignerToolboxItem";
inline constexpr const char* kToolboxClsidFormat = "CLSID";

}  // namespace fm::designer
