/*
 * Puts dispatch calls carrying SAFEARRAYs, and native calls carrying spans, through the same
 * stable sorts. The dispatch members unpack and bound the array, then call the native methods with
 * the stored order. A bad count or index comes back in the result value while the call itself
 * succeeds; an array that array_argument refuses fails the call.
 */
#include "outside/SortX.h"

#include "outside/ArrayArgument.h"
#include "outside/OutsideClasses.h"
#include "outside/Transform.h"

namespace fm::outside {

using M = fm::Members<SortX>;

const fm::DispatchTable& SortX::dispatch_table() {
  static const fm::DispatchTable table = outside_classes().dispatch_table(
      "SortX",
      {
          M::prop<&SortX::get_Order, &SortX::put_Order, VT_I4>("Order", 0x68030001),
          M::method<&SortX::SortListMember, VT_I4, VT_VARIANT, VT_I4>("SortList", 0x6003000E),
          M::method<&SortX::SortTableMember, VT_I4, VT_VARIANT, VT_I4, VT_I4, VT_I4>("SortTable", 0x60030004),
      });
  return table;
}

const fm::EventTable& SortX::event_table() {
  static const fm::EventTable table = outside_classes().event_table("SortX", {});
  return table;
}

const fm::ctl::ControlClass& SortX::control_class() {
  static const fm::ctl::ControlClass k = outside_classes().control_class("SortX");
  return k;
}

HRESULT SortX::get_Order(LONG* out) {
  *out = m_order;
  return S_OK;
}

HRESULT SortX::put_Order(LONG value) {
  m_order = value;
  return S_OK;
}

HRESULT SortX::SortListMember(const VARIANT& list, LONG count, LONG* result) {
  SAFEARRAY* a = nullptr;
  if (const HRESULT hr = array_argument(list, VT_R4, &a); FAILED(hr)) return hr;
  // The sign is tested before the cast, which would turn -1 into 4294967295. A count of 0 passes
  // and sorts nothing.
  if (count < 0 || static_cast<ULONG>(count) > safearray_count(a) || SafeArrayGetDim(a) != 1) {
    *result = E_INVALIDARG;
    return S_OK;
  }
  *result = SortList(std::span<float>(static_cast<float*>(a->pvData), static_cast<std::size_t>(count)), m_order);
  return S_OK;
}

HRESULT SortX::SortTableMember(const VARIANT& table, LONG last_row, LONG last_column, LONG key, LONG* result) {
  SAFEARRAY* a = nullptr;
  if (const HRESULT hr = array_argument(table, VT_R8, &a); FAILED(hr)) return hr;
  LONG rows_lb = 0, rows_ub = -1, cols_lb = 0, cols_ub = -1;
  const bool two_dims = SafeArrayGetDim(a) == 2 && SUCCEEDED(SafeArrayGetLBound(a, 1, &rows_lb)) &&
                        SUCCEEDED(SafeArrayGetUBound(a, 1, &rows_ub)) &&
                        SUCCEEDED(SafeArrayGetLBound(a, 2, &cols_lb)) && SUCCEEDED(SafeArrayGetUBound(a, 2, &cols_ub));
  // The row and column numbers count from each dimension's first element.
  const long long stride = static_cast<long long>(rows_ub) - rows_lb + 1;
  const long long columns = static_cast<long long>(cols_ub) - cols_lb + 1;
  // Last row and column are inclusive, hence the + 1 below. An array (1 To 10, 1 To 5) gives
  // stride 10 and 5 columns; last_row 3 and last_column 2 then sort 4 rows over 3 columns, and
  // cells outside them stay put.
  if (!two_dims || last_row < 0 || last_row >= stride || last_column < 0 || last_column >= columns || key < 0 ||
      key > last_column) {
    *result = E_INVALIDARG;
    return S_OK;
  }
  const std::span<double> all(static_cast<double*>(a->pvData), safearray_count(a));
  *result = SortTable(all, static_cast<std::size_t>(stride), static_cast<std::size_t>(last_row) + 1,
                      static_cast<std::size_t>(last_column) + 1, static_cast<std::size_t>(key), m_order);
  return S_OK;
}

HRESULT SortX::SortList(std::span<float> list, LONG order) {
  sort_list(list, order != 0);
  return S_OK;
}

HRESULT SortX::SortTable(std::span<double> table, std::size_t stride, std::size_t rows, std::size_t columns,
                         std::size_t key, LONG order) {
  if (rows > stride || key >= columns || rows > table.size()) return E_INVALIDARG;
  // Dividing avoids overflow in (columns - 1) * stride, and key < columns above means columns is
  // at least 1. With stride 10, rows 4 and columns 3, 24 entries pass (20 / 10 = 2) and 23 do not
  // (19 / 10 = 1).
  if (stride > 0 && columns - 1 > (table.size() - rows) / stride) return E_INVALIDARG;
  sort_rows(table.data(), stride, rows, columns, key, order != 0);
  return S_OK;
}

}  // namespace fm::outside
