// The error object and the thread's slot for it.
#include "platform/com/ErrorInfo.h"

namespace fm {

namespace {

// Passes error details between calls through one slot per thread. set_error_info fills an object
// and parks it in the slot, and GetErrorInfo moves it out, so an error is read once and a second
// read finds nothing until another is set. take_error_description reads the slot the same way but
// keeps only the text. CreateErrorInfo leaves the slot alone: its caller fills the object and
// passes it to SetErrorInfo.
class ErrorObject final : public ComObject<IErrorInfo, ICreateErrorInfo> {
 public:
  HRESULT GetGUID(GUID* out) override {
    if (!out) return E_POINTER;
    *out = m_guid;
    return S_OK;
  }
  HRESULT GetSource(BSTR* out) override { return copy(m_source, out); }
  HRESULT GetDescription(BSTR* out) override { return copy(m_description, out); }
  HRESULT GetHelpFile(BSTR* out) override { return copy(m_help_file, out); }
  HRESULT GetHelpContext(DWORD* out) override {
    if (!out) return E_POINTER;
    *out = m_help_context;
    return S_OK;
  }
  HRESULT SetGUID(const GUID& g) override { m_guid = g; return S_OK; }
  HRESULT SetSource(const OLECHAR* s) override { m_source = s ? s : u""; return S_OK; }
  HRESULT SetDescription(const OLECHAR* s) override { m_description = s ? s : u""; return S_OK; }
  HRESULT SetHelpFile(const OLECHAR* s) override { m_help_file = s ? s : u""; return S_OK; }
  HRESULT SetHelpContext(DWORD c) override { m_help_context = c; return S_OK; }

 private:
  // Each call allocates a new BSTR, which the caller frees with SysFreeString.
  static HRESULT copy(const std::u16string& text, BSTR* out) {
    if (!out) return E_POINTER;
    *out = alloc_bstr(text);
    return *out ? S_OK : E_OUTOFMEMORY;
  }
  GUID m_guid{};
  std::u16string m_source, m_description, m_help_file;
  DWORD m_help_context = 0;
};

ComPtr<IErrorInfo>& slot() {
  thread_local ComPtr<IErrorInfo> current;
  return current;
}

}  // namespace

HRESULT set_error_info(HRESULT hr, std::string_view description, std::string_view source, const IID& iid) {
  auto error = make_object<ErrorObject>();
  error->SetGUID(iid);
  error->SetDescription(utf8_to_utf16(description).c_str());
  error->SetSource(utf8_to_utf16(source).c_str());
  // The slot needs its own reference, because the local one is released on return.
  slot() = ComPtr<IErrorInfo>(static_cast<IErrorInfo*>(error.get()));
  return hr;
}

std::string take_error_description() {
  ComPtr<IErrorInfo> error;
  // GetErrorInfo has already emptied the slot here, so the error is consumed even if reading its
  // description fails.
  if (GetErrorInfo(0, error.put()) != S_OK || !error) return {};
  BSTR text = nullptr;
  if (FAILED(error->GetDescription(&text))) return {};
  std::string out = bstr_to_utf8(text);
  SysFreeString(text);
  return out;
}

}  // namespace fm

HRESULT CreateErrorInfo(ICreateErrorInfo** pperrinfo) {
  if (!pperrinfo) return E_INVALIDARG;
  auto error = fm::make_object<fm::ErrorObject>();
  *pperrinfo = static_cast<ICreateErrorInfo*>(error.detach());
  return S_OK;
}

HRESULT SetErrorInfo(ULONG, IErrorInfo* perrinfo) {
  fm::slot() = fm::ComPtr<IErrorInfo>(perrinfo);
  return S_OK;
}

HRESULT GetErrorInfo(ULONG, IErrorInfo** pperrinfo) {
  if (!pperrinfo) return E_INVALIDARG;
  *pperrinfo = fm::slot().detach();
  // S_FALSE passes SUCCEEDED, so callers must compare with S_OK or test the pointer.
  return *pperrinfo ? S_OK : S_FALSE;
}
