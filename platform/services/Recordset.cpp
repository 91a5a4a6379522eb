#include "platform/services/Recordset.h"

#include "platform/com/Bstr.h"
#include "platform/com/Dispatch.h"

namespace {

// Also a dispatch object, as the recordsets programs pass around are.
class MemoryRecordset final : public fm::ComObject<Recordset15, IDispatch> {
 public:
  HRESULT GetTypeInfoCount(UINT* n) override {
    *n = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(const IID&, OLECHAR**, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
  HRESULT Invoke(DISPID, const IID&, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }
  MemoryRecordset(std::vector<std::string> fields, std::vector<std::vector<fm::Variant>> rows, LONG count, int fail)
      : m_fields(std::move(fields)), m_rows(std::move(rows)), m_count(count), m_fail_after(fail) {}
  HRESULT get_FieldCount(LONG* out) override {
    *out = static_cast<LONG>(m_fields.size());
    return S_OK;
  }
  HRESULT get_RecordCount(LONG* out) override {
    *out = m_count == -2 ? static_cast<LONG>(m_rows.size()) : m_count;
    return S_OK;
  }
  HRESULT MoveFirst() override {
    m_at = 0;
    return S_OK;
  }
  HRESULT MoveNext() override {
    if (m_at >= m_rows.size()) return E_FAIL;
    ++m_at;
    return S_OK;
  }
  HRESULT get_FieldName(LONG f, BSTR* out) override {
    if (f < 0 || static_cast<std::size_t>(f) >= m_fields.size()) return E_INVALIDARG;
    *out = fm::alloc_bstr_utf8(m_fields[static_cast<std::size_t>(f)]);
    return S_OK;
  }
  HRESULT get_FieldValue(LONG f, VARIANT* out) override {
    if (m_fail_after >= 0 && m_reads++ >= m_fail_after) return E_FAIL;
    if (m_at >= m_rows.size() || f < 0 || static_cast<std::size_t>(f) >= m_rows[m_at].size()) return E_FAIL;
    return VariantCopy(out, &m_rows[m_at][static_cast<std::size_t>(f)]);
  }

 private:
  std::vector<std::string> m_fields;
  std::vector<std::vector<fm::Variant>> m_rows;
  LONG m_count;
  int m_fail_after;
  int m_reads = 0;
  std::size_t m_at = 0;
};

}  // namespace

namespace fm {

ComPtr<Recordset15> make_memory_recordset(std::vector<std::string> fields, std::vector<std::vector<Variant>> rows,
                                          LONG reported_count, int fail_after) {
  auto r = make_object<MemoryRecordset>(std::move(fields), std::move(rows), reported_count, fail_after);
  return ComPtr<Recordset15>(static_cast<Recordset15*>(r.get()));
}

}  // namespace fm
