// Thread error information: IErrorInfo objects a call leaves behind (SetErrorInfo/GetErrorInfo), and
// ISupportErrorInfo, by which an object says which of its interfaces set it.
#pragma once

#include <string>
#include <string_view>

#include "platform/com/Dispatch.h"

inline constexpr IID IID_ICreateErrorInfo = fm::guid("{22F03340-547D-101B-8E65-08002B2BD119}");

struct IErrorInfo : IUnknown {
  static constexpr const IID& iid = IID_IErrorInfo;
  virtual HRESULT GetGUID(GUID* pGUID) = 0;
  virtual HRESULT GetSource(BSTR* pBstrSource) = 0;
  virtual HRESULT GetDescription(BSTR* pBstrDescription) = 0;
  virtual HRESULT GetHelpFile(BSTR* pBstrHelpFile) = 0;
  virtual HRESULT GetHelpContext(DWORD* pdwHelpContext) = 0;
};

struct ICreateErrorInfo : IUnknown {
  static constexpr const IID& iid = IID_ICreateErrorInfo;
  virtual HRESULT SetGUID(const GUID& rguid) = 0;
  virtual HRESULT SetSource(const OLECHAR* szSource) = 0;
  virtual HRESULT SetDescription(const OLECHAR* szDescription) = 0;
  virtual HRESULT SetHelpFile(const OLECHAR* szHelpFile) = 0;
  virtual HRESULT SetHelpContext(DWORD dwHelpContext) = 0;
};

struct ISupportErrorInfo : IUnknown {
  static constexpr const IID& iid = IID_ISupportErrorInfo;
  virtual HRESULT InterfaceSupportsErrorInfo(const IID& riid) = 0;
};

// A new error object; QueryInterface it for IErrorInfo to hand it to SetErrorInfo.
HRESULT CreateErrorInfo(ICreateErrorInfo** pperrinfo);
// The thread's error object: SetErrorInfo replaces it (null clears); GetErrorInfo hands it over and clears it,
// S_FALSE with null when there is none.
HRESULT SetErrorInfo(ULONG dwReserved, IErrorInfo* perrinfo);
HRESULT GetErrorInfo(ULONG dwReserved, IErrorInfo** pperrinfo);

namespace fm {

// Sets the thread's error object in one call and answers hr, so a method can `return fm::set_error_info(...)`.
HRESULT set_error_info(HRESULT hr, std::string_view description, std::string_view source = {},
                       const IID& iid = IID_NULL);
// Takes the thread's error description ("" when there is none).
std::string take_error_description();

}  // namespace fm
