// Type information generated from the member and event tables: ITypeInfo of a dispatch or event interface (names
// to DISPIDs, members, the library it belongs to), of a coclass (its interfaces and their flags), and ITypeLib.
#pragma once

#include <string>
#include <vector>

#include "platform/com/Dispatch.h"

struct ITypeLib;

enum TYPEKIND { TKIND_ENUM, TKIND_RECORD, TKIND_MODULE, TKIND_INTERFACE, TKIND_DISPATCH, TKIND_COCLASS, TKIND_ALIAS,
                TKIND_UNION, TKIND_MAX };
enum INVOKEKIND { INVOKE_FUNC = 1, INVOKE_PROPERTYGET = 2, INVOKE_PROPERTYPUT = 4, INVOKE_PROPERTYPUTREF = 8 };
using HREFTYPE = DWORD;

constexpr INT IMPLTYPEFLAG_FDEFAULT = 0x1;
constexpr INT IMPLTYPEFLAG_FSOURCE = 0x2;
constexpr INT IMPLTYPEFLAG_FRESTRICTED = 0x4;
constexpr INT IMPLTYPEFLAG_FDEFAULTVTABLE = 0x8;

struct TYPEATTR {
  GUID guid;
  LCID lcid;
  TYPEKIND typekind;
  WORD cFuncs;
  WORD cVars;
  WORD cImplTypes;
  WORD wMajorVerNum;
  WORD wMinorVerNum;
  WORD wTypeFlags;
};

struct TLIBATTR {
  GUID guid;
  LCID lcid;
  WORD wMajorVerNum;
  WORD wMinorVerNum;
  WORD wLibFlags;
};

// One member of an interface. A slimmed form of the platform's record: the parameter types are listed directly.
struct FUNCDESC {
  MEMBERID memid;
  INVOKEKIND invkind;
  SHORT cParams;
  SHORT cParamsOpt;
  const VARTYPE* lprgvtParams;
  VARTYPE vtReturn;
  WORD wFuncFlags;
};

struct ITypeInfo : IUnknown {
  static constexpr const IID& iid = IID_ITypeInfo;
  virtual HRESULT GetTypeAttr(TYPEATTR** ppTypeAttr) = 0;
  virtual void ReleaseTypeAttr(TYPEATTR* pTypeAttr) = 0;
  virtual HRESULT GetFuncDesc(UINT index, FUNCDESC** ppFuncDesc) = 0;
  virtual void ReleaseFuncDesc(FUNCDESC* pFuncDesc) = 0;
  virtual HRESULT GetNames(MEMBERID memid, BSTR* rgBstrNames, UINT cMaxNames, UINT* pcNames) = 0;
  virtual HRESULT GetIDsOfNames(OLECHAR** rgszNames, UINT cNames, MEMBERID* pMemId) = 0;
  virtual HRESULT GetRefTypeOfImplType(UINT index, HREFTYPE* pRefType) = 0;
  virtual HRESULT GetImplTypeFlags(UINT index, INT* pImplTypeFlags) = 0;
  virtual HRESULT GetRefTypeInfo(HREFTYPE hRefType, ITypeInfo** ppTInfo) = 0;
  virtual HRESULT GetDocumentation(MEMBERID memid, BSTR* pBstrName, BSTR* pBstrDocString, DWORD* pdwHelpContext,
                                   BSTR* pBstrHelpFile) = 0;
  virtual HRESULT GetContainingTypeLib(ITypeLib** ppTLib, UINT* pIndex) = 0;
};

struct ITypeLib : IUnknown {
  static constexpr const IID& iid = IID_ITypeLib;
  virtual UINT GetTypeInfoCount() = 0;
  virtual HRESULT GetTypeInfo(UINT index, ITypeInfo** ppTInfo) = 0;
  virtual HRESULT GetTypeInfoOfGuid(const GUID& guid, ITypeInfo** ppTInfo) = 0;
  virtual HRESULT GetLibAttr(TLIBATTR** ppTLibAttr) = 0;
  virtual void ReleaseTLibAttr(TLIBATTR* pTLibAttr) = 0;
  virtual HRESULT GetDocumentation(INT index, BSTR* pBstrName, BSTR* pBstrDocString, DWORD* pdwHelpContext,
                                   BSTR* pBstrHelpFile) = 0;
};

namespace fm {

// ---- Event tables ------------------------------------------------------------------------------------------

struct EventDecl {
  const char* name;
  DISPID dispid;
  std::vector<VARTYPE> params;  // forward order
};

// The outgoing (source) dispatch interface of a class: `{"InvalidateGroup", 4, {VT_I4}}` ...
class EventTable {
 public:
  EventTable(const IID& iid, std::string name, std::vector<EventDecl> events);
  const IID& iid() const { return m_iid; }
  const std::string& name() const { return m_name; }
  const std::vector<EventDecl>& events() const { return m_events; }
  DISPID find_name(std::u16string_view name) const;  // DISPID_UNKNOWN when missing; without case

 private:
  IID m_iid;
  std::string m_name;
  std::vector<EventDecl> m_events;
};

// ---- Library and coclass descriptions ------------------------------------------------------------------------

struct CoclassDesc;

struct TypeLibDesc {
  GUID libid;
  WORD major;
  WORD minor;
  std::string name;                          // "FMCORELib"
  std::vector<const CoclassDesc*> coclasses;  // in library order
};

struct CoclassDesc {
  CLSID clsid;
  std::string name;                             // "ForLoop"
  const DispatchTable* dispatch = nullptr;      // [default] interface
  const EventTable* events = nullptr;           // [default, source] interface, may be none
  const TypeLibDesc& (*library)() = nullptr;    // the library that holds it (a function: the two refer to each other)
};

ComPtr<ITypeInfo> dispatch_type_info(const DispatchTable& table, const TypeLibDesc* library);
ComPtr<ITypeInfo> event_type_info(const EventTable& table, const TypeLibDesc* library);
ComPtr<ITypeInfo> coclass_type_info(const CoclassDesc& coclass);
ComPtr<ITypeLib> type_library(const TypeLibDesc& library);

// The library's identifier behind any type info; GUID_NULL when it tells none.
GUID owning_library(ITypeInfo* info);

}  // namespace fm
