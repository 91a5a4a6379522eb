// The sort control: a list of R4 sorted in place, a table of R8 whose rows move whole by a key column. `Order`
// (0 ascending, any other value descending) applies to the dispatch sorts; the native sorts take it as an
// argument.
#pragma once

#include "outside/NativeControl.h"
#include "outside/SpanInterfaces.h"

namespace fm::outside {

class SortX final : public NativeControl<SortX, ISortXSpans> {
 public:
  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();

  HRESULT get_Order(LONG* out);
  HRESULT put_Order(LONG value);
  // The first count entries of a one-dimensional R4 array (VT_ARRAY, by reference or not). 0, or E_INVALIDARG's
  // value for a count below 0 or above the array's size (nothing changes).
  HRESULT SortListMember(const VARIANT& list, LONG count, LONG* result);
  // A two-dimensional R8 table (rows, columns): rows 0..last_row move whole by column key. E_INVALIDARG's value
  // when last_row, last_column or key lie outside the table.
  HRESULT SortTableMember(const VARIANT& table, LONG last_row, LONG last_column, LONG key, LONG* result);

  // ISortXSpans
  HRESULT SortList(std::span<float> list, LONG order) override;
  HRESULT SortTable(std::span<double> table, std::size_t stride, std::size_t rows, std::size_t columns,
                    std::size_t key, LONG order) override;

 private:
  LONG m_order = 0;
};

}  // namespace fm::outside
