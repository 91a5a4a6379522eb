// The shared state object's stand-in: its slots over the process's one record.
#include "outside/SharedState.h"

#include "platform/ide/SharedStateRecord.h"

namespace fm::outside {

namespace {

// The object holds no state of its own. Every instance works on the one record that shared_state()
// returns, so a value put through one object is read back through another.
class SharedState final : public fm::ComObject<IDiagramSharedState> {
 public:
  // Reached by slot only: no type information, no names.
  HRESULT GetTypeInfoCount(UINT* pctinfo) override {
    if (pctinfo) *pctinfo = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) override {
    // The pointer is cleared even though the call fails, so a caller does not release a leftover
    // value.
    if (ppTInfo) *ppTInfo = nullptr;
    return E_NOTIMPL;
  }
  HRESULT GetIDsOfNames(const IID&, OLECHAR**, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, const IID&, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }

  // IUnknown and IDispatch take slots 0 to 6, so this is the first of the interface's own. The
  // SlotN members answer E_NOTIMPL and hold the places between the used ones, such as 8 and 9
  // before Slot10.
  HRESULT Slot7() override { return E_NOTIMPL; }
  HRESULT put_RunState(LONG value) override {
    record().put_run_state(value);
    return S_OK;
  }
  HRESULT get_FormActivation(LONG* out) override { return give(record().form_activation(), out); }
  HRESULT Slot10() override { return E_NOTIMPL; }
  HRESULT get_ProjectName(BSTR* out) override { return give_text(record().project_name(), out); }
  HRESULT Slot12() override { return E_NOTIMPL; }
  HRESULT Slot13() override { return E_NOTIMPL; }
  HRESULT Slot14() override { return E_NOTIMPL; }
  HRESULT put_IdeChanging(VARIANT_BOOL value) override {
    record().put_ide_changing(value);
    return S_OK;
  }
  HRESULT Slot16() override { return E_NOTIMPL; }
  HRESULT put_Deleting(LONG value) override {
    record().put_deleting(value);
    return S_OK;
  }
  HRESULT get_DiagramFile(BSTR* out) override { return give_text(record().diagram_file(), out); }
  HRESULT Slot19() override { return E_NOTIMPL; }
  HRESULT Slot20() override { return E_NOTIMPL; }
  HRESULT Slot21() override { return E_NOTIMPL; }
  HRESULT Slot22() override { return E_NOTIMPL; }
  HRESULT Slot23() override { return E_NOTIMPL; }
  HRESULT Slot24() override { return E_NOTIMPL; }
  HRESULT put_Copying(LONG value) override {
    record().put_copying(value);
    return S_OK;
  }
  HRESULT get_Copying(LONG* out) override { return give(record().copying(), out); }
  HRESULT put_Pasting(VARIANT_BOOL value) override {
    record().put_pasting(value);
    return S_OK;
  }

 private:
  static fm::ide::SharedStateRecord& record() { return fm::ide::shared_state(); }
  static HRESULT give(LONG value, LONG* out) {
    if (!out) return E_POINTER;
    *out = value;
    return S_OK;
  }
  static HRESULT give_text(const std::string& text, BSTR* out) {
    // The pointer is tested before anything is allocated, so a null one leaks no text. The caller
    // owns the BSTR and frees it.
    if (!out) return E_POINTER;
    *out = fm::alloc_bstr_utf8(text);
    return *out ? S_OK : E_OUTOFMEMORY;
  }
};

}  // namespace

// Writes to the same record that get_DiagramFile reads, so it needs no SharedState object to exist
// yet.
void set_shared_diagram_file(std::string path) { fm::ide::shared_state().set_diagram_file(std::move(path)); }

// Declared by hand and not through a ControlEntry, which needs a dispatch table and an event table
// that SharedState does not have. outside_deliverable() adds it to the controls' classes.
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
