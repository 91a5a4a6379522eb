// The shared state object's stand-in: plain stored values, and the diagram file path that every instance of the
// process answers (a test or the designer sets it).
#include "outside/SharedState.h"

namespace fm::outside {

namespace {

std::string& diagram_file() {
  static std::string path;
  return path;
}

class SharedState final : public fm::ComObject<IDiagramSharedState> {
 public:
  // Reached by slot only: no type information, no names.
  HRESULT GetTypeInfoCount(UINT* pctinfo) override {
    if (pctinfo) *pctinfo = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) override {
    if (ppTInfo) *ppTInfo = nullptr;
    return E_NOTIMPL;
  }
  HRESULT GetIDsOfNames(const IID&, OLECHAR**, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, const IID&, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }

  HRESULT get_RunState(LONG* out) override { return give(m_run_state, out); }
  HRESULT put_RunState(LONG value) override { m_run_state = value; return S_OK; }
  HRESULT get_ActivateForms(LONG* out) override { return give(m_activate_forms, out); }
  HRESULT put_ActivateForms(LONG value) override { m_activate_forms = value; return S_OK; }
  HRESULT get_StartText(BSTR* out) override { return give_text(m_start_text, out); }
  HRESULT put_StartText(BSTR value) override { m_start_text = fm::bstr_to_utf8(value); return S_OK; }
  HRESULT Slot13() override { return E_NOTIMPL; }
  HRESULT get_IdeChanging(VARIANT_BOOL* out) override { return give(m_ide_changing, out); }
  HRESULT put_IdeChanging(VARIANT_BOOL value) override { m_ide_changing = value; return S_OK; }
  HRESULT get_Deleting(LONG* out) override { return give(m_deleting, out); }
  HRESULT put_Deleting(LONG value) override { m_deleting = value; return S_OK; }
  HRESULT get_DiagramFile(BSTR* out) override { return give_text(diagram_file(), out); }
  HRESULT put_DiagramFile(BSTR value) override { diagram_file() = fm::bstr_to_utf8(value); return S_OK; }
  HRESULT Slot20() override { return E_NOTIMPL; }
  HRESULT Slot21() override { return E_NOTIMPL; }
  HRESULT Slot22() override { return E_NOTIMPL; }
  HRESULT Slot23() override { return E_NOTIMPL; }
  HRESULT Slot24() override { return E_NOTIMPL; }
  HRESULT put_Copying(LONG value) override { m_copying = value; return S_OK; }
  HRESULT get_Copying(LONG* out) override { return give(m_copying, out); }
  HRESULT put_Pasting(VARIANT_BOOL value) override { m_pasting = value; return S_OK; }

 private:
  template <class T>
  static HRESULT give(T value, T* out) {
    if (!out) return E_POINTER;
    *out = value;
    return S_OK;
  }
  static HRESULT give_text(const std::string& text, BSTR* out) {
    if (!out) return E_POINTER;
    *out = fm::alloc_bstr_utf8(text);
    return S_OK;
  }

  LONG m_run_state = 0, m_activate_forms = 0, m_deleting = 0, m_copying = 0;
  VARIANT_BOOL m_ide_changing = VARIANT_FALSE, m_pasting = VARIANT_FALSE;
  std::string m_start_text;
};

}  // namespace

void set_shared_diagram_file(std::string path) { diagram_file() = std::move(path); }

fm::ClassDecl shared_state_class() {
  fm::ClassDecl d;
  d.clsid = CLSID_DiagramSharedState;
  d.user_type_name = "Diagram Shared State";
  d.control = false;
  d.insertable = false;
  d.create = &fm::create_instance<SharedState>;
  return d;
}

}  // namespace fm::outside
