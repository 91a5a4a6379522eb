// The database recordset as the file writer reads it: field count and names, record count, moving through the
// records and reading a field's value; and an in-memory recordset for tests and programs.
#pragma once

#include "platform/com/Unknown.h"
#include "platform/com/Variant.h"

#include <string>
#include <vector>

inline constexpr IID IID_Recordset15 = fm::guid("{0000054F-0000-0010-8000-00AA006D2EA4}");

struct Recordset15 : IUnknown {
  static constexpr const IID& iid = IID_Recordset15;
  using Base = IUnknown;
  virtual HRESULT get_FieldCount(LONG* count) = 0;
  virtual HRESULT get_RecordCount(LONG* count) = 0;  // -1 when the recordset cannot tell
  virtual HRESULT MoveFirst() = 0;
  virtual HRESULT MoveNext() = 0;
  virtual HRESULT get_FieldName(LONG field, BSTR* name) = 0;
  virtual HRESULT get_FieldValue(LONG field, VARIANT* value) = 0;  // of the current record
};

namespace fm {

// Rows of values under named fields. fail_after: the value reads after that many succeed fail (-1: never).
ComPtr<Recordset15> make_memory_recordset(std::vector<std::string> fields, std::vector<std::vector<Variant>> rows,
                                          LONG reported_count = -2, int fail_after = -1);

}  // namespace fm
