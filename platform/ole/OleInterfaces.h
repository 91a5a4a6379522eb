// The control-hosting interfaces of the platform, slimmed to the methods our containers and controls use: the
// object and its client site, the container and its enumeration, the control site (extender), the window,
// persistence to a stream and to a property bag, and property pages.
#pragma once

#include "platform/com/ClassRegistry.h"  // the OLEMISC bits
#include "platform/com/Dispatch.h"
#include "platform/com/Unknown.h"

inline constexpr IID IID_IOleObject = fm::guid("{00000112-0000-0000-C000-000000000046}");
inline constexpr IID IID_IOleClientSite = fm::guid("{00000118-0000-0000-C000-000000000046}");
inline constexpr IID IID_IOleContainer = fm::guid("{0000011B-0000-0000-C000-000000000046}");
inline constexpr IID IID_IEnumUnknown = fm::guid("{00000100-0000-0000-C000-000000000046}");
inline constexpr IID IID_IOleWindow = fm::guid("{00000114-0000-0000-C000-000000000046}");
inline constexpr IID IID_IOleControl = fm::guid("{B196B288-BAB4-101A-B69C-00AA00341D07}");
inline constexpr IID IID_IOleControlSite = fm::guid("{B196B289-BAB4-101A-B69C-00AA00341D07}");
inline constexpr IID IID_IPersist = fm::guid("{0000010C-0000-0000-C000-000000000046}");
inline constexpr IID IID_IPersistStreamInit = fm::guid("{7FD52380-4E07-101B-AE2D-08002B2EC713}");
inline constexpr IID IID_IPersistPropertyBag = fm::guid("{37D84F60-42CB-11CE-8135-00AA004BB851}");
inline constexpr IID IID_IPropertyBag = fm::guid("{55272A00-42CB-11CE-8135-00AA004BB851}");
inline constexpr IID IID_IErrorLog = fm::guid("{3127CA40-446E-11CE-8135-00AA004BB851}");
inline constexpr IID IID_ISequentialStream = fm::guid("{0C733A30-2A1C-11CE-ADE5-00AA0044773D}");
inline constexpr IID IID_IStream = fm::guid("{0000000C-0000-0000-C000-000000000046}");
inline constexpr IID IID_ISpecifyPropertyPages = fm::guid("{B196B28B-BAB4-101A-B69C-00AA00341D07}");
inline constexpr IID IID_IPropertyPage = fm::guid("{B196B28D-BAB4-101A-B69C-00AA00341D07}");
inline constexpr IID IID_IPropertyPageSite = fm::guid("{B196B28C-BAB4-101A-B69C-00AA00341D07}");
inline constexpr IID IID_IOleInPlaceObject = fm::guid("{00000113-0000-0000-C000-000000000046}");
inline constexpr IID IID_IViewObject = fm::guid("{0000010D-0000-0000-C000-000000000046}");
inline constexpr IID IID_IAdviseSink = fm::guid("{0000010F-0000-0000-C000-000000000046}");
inline constexpr IID IID_IFontDisp = fm::guid("{BEF6E003-A874-101A-8BBA-00AA00300CAB}");
inline constexpr IID IID_IServiceProvider = fm::guid("{6D5140C1-7436-11CE-8034-00AA006009FA}");

constexpr DWORD DVASPECT_CONTENT = 1;
constexpr LONG OLEIVERB_PRIMARY = 0;
constexpr LONG OLEIVERB_SHOW = -1;
constexpr LONG OLEIVERB_HIDE = -3;
constexpr LONG OLEIVERB_INPLACEACTIVATE = -5;
constexpr LONG OLEIVERB_PROPERTIES = -7;
constexpr DWORD OLECONTF_EMBEDDINGS = 1;
constexpr DWORD OLECONTF_LINKS = 2;
constexpr DWORD OLECONTF_OTHERS = 4;
constexpr DWORD OLECONTF_ONLYUSER = 8;
constexpr DWORD OLECONTF_ONLYIFRUNNING = 16;

constexpr DWORD USERCLASSTYPE_FULL = 1;
constexpr DWORD USERCLASSTYPE_SHORT = 2;
constexpr DWORD OLECLOSE_SAVEIFDIRTY = 0;
constexpr DWORD OLECLOSE_NOSAVE = 1;

// Persistence faults.
constexpr HRESULT STG_E_READFAULT = hr_of(0x8003001E);
constexpr HRESULT STG_E_WRITEFAULT = hr_of(0x8003001D);
constexpr HRESULT STG_E_MEDIUMFULL = hr_of(0x80030070);

using OLE_COLOR = DWORD;
// 1/100 mm; a pixel is 2540/96 of them on our fixed 96-dpi display.
using SIZEL = SIZE;

struct IOleContainer;
struct IStream;
struct IPropertyBag;
struct IErrorLog;

struct IEnumUnknown : IUnknown {
  static constexpr const IID& iid = IID_IEnumUnknown;
  virtual HRESULT Next(ULONG celt, IUnknown** rgelt, ULONG* pceltFetched) = 0;
  virtual HRESULT Skip(ULONG celt) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumUnknown** ppenum) = 0;
};

struct IOleClientSite : IUnknown {
  static constexpr const IID& iid = IID_IOleClientSite;
  virtual HRESULT SaveObject() = 0;
  virtual HRESULT GetContainer(IOleContainer** ppContainer) = 0;
  virtual HRESULT ShowObject() = 0;
  virtual HRESULT OnShowWindow(BOOL fShow) = 0;
  virtual HRESULT RequestNewObjectLayout() = 0;
};

struct IOleContainer : IUnknown {
  static constexpr const IID& iid = IID_IOleContainer;
  virtual HRESULT EnumObjects(DWORD grfFlags, IEnumUnknown** ppenum) = 0;
  virtual HRESULT LockContainer(BOOL fLock) = 0;
};

struct IOleWindow : IUnknown {
  static constexpr const IID& iid = IID_IOleWindow;
  virtual HRESULT GetWindow(HWND* phwnd) = 0;
};

// The in-place active control: the container hands it keyboard messages before its own translation (S_OK when
// the control translated the message, S_FALSE when it did not).
struct MSG;
inline constexpr IID IID_IOleInPlaceActiveObject = fm::guid("{00000117-0000-0000-C000-000000000046}");
struct IOleInPlaceActiveObject : IOleWindow {
  static constexpr const IID& iid = IID_IOleInPlaceActiveObject;
  virtual HRESULT TranslateAccelerator(MSG* msg) = 0;
};

// What a site offers its control beside the site itself (the host application, selection tracking).
struct IServiceProvider : IUnknown {
  static constexpr const IID& iid = IID_IServiceProvider;
  virtual HRESULT QueryService(const GUID& guidService, const IID& riid, void** ppvObject) = 0;
};

struct IOleObject : IUnknown {
  static constexpr const IID& iid = IID_IOleObject;
  virtual HRESULT SetClientSite(IOleClientSite* pClientSite) = 0;
  virtual HRESULT GetClientSite(IOleClientSite** ppClientSite) = 0;
  virtual HRESULT Close(DWORD dwSaveOption) = 0;
  virtual HRESULT GetUserClassID(CLSID* pClsid) = 0;
  virtual HRESULT GetUserType(DWORD dwFormOfType, OLECHAR** pszUserType) = 0;  // a BSTR the caller frees
  virtual HRESULT SetExtent(DWORD dwDrawAspect, SIZEL* psizel) = 0;
  virtual HRESULT GetExtent(DWORD dwDrawAspect, SIZEL* psizel) = 0;
  virtual HRESULT GetMiscStatus(DWORD dwAspect, DWORD* pdwStatus) = 0;
  // OLEIVERB_INPLACEACTIVATE creates the control's window as a child of hwndParent at *lprcPosRect.
  virtual HRESULT DoVerb(LONG iVerb, IOleClientSite* pActiveSite, HWND hwndParent, const RECT* lprcPosRect) = 0;
};

struct IOleInPlaceObject : IOleWindow {
  static constexpr const IID& iid = IID_IOleInPlaceObject;
  using Base = IOleWindow;
  virtual HRESULT InPlaceDeactivate() = 0;  // destroys the control's window
  virtual HRESULT SetObjectRects(const RECT* lprcPosRect, const RECT* lprcClipRect) = 0;
};

// Drawing the control into a device context the container gives (a window's, a memory one, a recording one).
struct IViewObject : IUnknown {
  static constexpr const IID& iid = IID_IViewObject;
  virtual HRESULT Draw(DWORD dwDrawAspect, HDC hdcDraw, const RECT* lprcBounds) = 0;
};

// What a control tells its site about its picture: it must be drawn again.
struct IAdviseSink : IUnknown {
  static constexpr const IID& iid = IID_IAdviseSink;
  virtual void OnViewChange(DWORD dwAspect, LONG lindex) = 0;
};

struct IOleControl : IUnknown {
  static constexpr const IID& iid = IID_IOleControl;
  virtual HRESULT OnAmbientPropertyChange(DISPID dispID) = 0;
  virtual HRESULT FreezeEvents(BOOL bFreeze) = 0;
};

struct IOleControlSite : IUnknown {
  static constexpr const IID& iid = IID_IOleControlSite;
  virtual HRESULT OnControlInfoChanged() = 0;
  virtual HRESULT GetExtendedControl(IDispatch** ppDisp) = 0;
  virtual HRESULT ShowPropertyFrame() = 0;
};

struct IPersist : IUnknown {
  static constexpr const IID& iid = IID_IPersist;
  virtual HRESULT GetClassID(CLSID* pClassID) = 0;
};

struct IPersistStreamInit : IPersist {
  static constexpr const IID& iid = IID_IPersistStreamInit;
  using Base = IPersist;
  virtual HRESULT IsDirty() = 0;  // S_OK when modified, S_FALSE when not
  virtual HRESULT Load(IStream* pStm) = 0;
  virtual HRESULT Save(IStream* pStm, BOOL fClearDirty) = 0;
  virtual HRESULT InitNew() = 0;
};

struct IPersistPropertyBag : IPersist {
  static constexpr const IID& iid = IID_IPersistPropertyBag;
  using Base = IPersist;
  virtual HRESULT InitNew() = 0;
  virtual HRESULT Load(IPropertyBag* pPropBag, IErrorLog* pErrorLog) = 0;
  virtual HRESULT Save(IPropertyBag* pPropBag, BOOL fClearDirty, BOOL fSaveAllProperties) = 0;
};

struct IPropertyBag : IUnknown {
  static constexpr const IID& iid = IID_IPropertyBag;
  // A missing name: E_INVALIDARG, *pVar untouched. The caller may ask for a type in pVar->vt (VT_EMPTY: as stored).
  virtual HRESULT Read(const OLECHAR* pszPropName, VARIANT* pVar, IErrorLog* pErrorLog) = 0;
  virtual HRESULT Write(const OLECHAR* pszPropName, VARIANT* pVar) = 0;
};

struct ISequentialStream : IUnknown {
  static constexpr const IID& iid = IID_ISequentialStream;
  // Reads up to cb bytes; fewer at the end (S_OK with *pcbRead < cb).
  virtual HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) = 0;
  virtual HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) = 0;
};

constexpr DWORD STREAM_SEEK_SET = 0;
constexpr DWORD STREAM_SEEK_CUR = 1;
constexpr DWORD STREAM_SEEK_END = 2;

struct IStream : ISequentialStream {
  static constexpr const IID& iid = IID_IStream;
  using Base = ISequentialStream;
  virtual HRESULT Seek(LONGLONG dlibMove, DWORD dwOrigin, ULONGLONG* plibNewPosition) = 0;
  virtual HRESULT SetSize(ULONGLONG libNewSize) = 0;
};

struct CAUUID {
  ULONG cElems;
  GUID* pElems;  // CoTaskMemAlloc'd in the platform; here owned by the caller and freed with delete[]
};

struct ISpecifyPropertyPages : IUnknown {
  static constexpr const IID& iid = IID_ISpecifyPropertyPages;
  virtual HRESULT GetPages(CAUUID* pPages) = 0;
};

struct IPropertyPageSite : IUnknown {
  static constexpr const IID& iid = IID_IPropertyPageSite;
  virtual HRESULT OnStatusChange(DWORD dwFlags) = 0;
  virtual HRESULT GetLocaleID(LCID* pLocaleID) = 0;
};

constexpr DWORD PROPPAGESTATUS_DIRTY = 0x1;
constexpr DWORD PROPPAGESTATUS_VALIDATE = 0x2;
constexpr DWORD PROPPAGESTATUS_CLEAN = 0x4;

struct IPropertyPage : IUnknown {
  static constexpr const IID& iid = IID_IPropertyPage;
  virtual HRESULT SetPageSite(IPropertyPageSite* pPageSite) = 0;
  virtual HRESULT Activate(HWND hWndParent, const RECT* pRect, BOOL bModal) = 0;
  virtual HRESULT Deactivate() = 0;
  virtual HRESULT GetTitle(BSTR* pTitle) = 0;  // the page's caption
  virtual HRESULT SetObjects(ULONG cObjects, IUnknown** ppUnk) = 0;
  virtual HRESULT IsPageDirty() = 0;  // S_OK when dirty
  virtual HRESULT Apply() = 0;        // a refusal fails and keeps the page open
};
