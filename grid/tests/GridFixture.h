// One grid hosted in a test container, over the cell table of this program (so tests can work it as the user
// does), called through its extender as the program or a Wire would.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "grid/Grid.h"
#include "outside/CellTable.h"
#include "outside/OutsideClasses.h"
#include "platform/com/ClassRegistry.h"
#include "platform/com/SafeArray.h"
#include "testing/Deliverables.h"
#include "testing/TestContainer.h"

namespace flgrid::testing {

constexpr LONG kControlIn = 0x68030003, kInputText = 0x68030012, kStartColumn = 0x68030011, kStartRow = 0x68030010,
               kRows = 0x68030019;
inline const char* const kRun =
    "RunBlock, ErrorOut(&self,0,\"No Errors\"), DataReady, ValidateGroup(&3), ControlOut";

// The cell table's kind registered, and its creation answered by this program's class.
struct CellTableClass {
  DWORD cookie = 0;
  CellTableClass() {
    EXPECT_EQ(fm::testing::register_deliverables({"OutsideCtls"}), S_OK);
    cookie = fm::add_class_object(fm::outside::CLSID_MSFlexGrid, &fm::create_instance<fm::outside::CellTable>);
  }
  ~CellTableClass() { fm::revoke_class_object(cookie); }
};

struct HostedGrid {
  CellTableClass cell_class;
  fm::testing::TestContainer box;
  ComPtr<Grid> grid = fm::make_object<Grid>();
  fm::DispatchDriver d;
  fm::outside::CellTable* table = nullptr;

  // Loaded from `bag` when one is given, else a new grid.
  explicit HostedGrid(bool user_mode = true, IPropertyBag* bag = nullptr) : box(user_mode) {
    if (bag) box.add_from_bag(grid.get(), "Grid1", bag);
    else box.add(grid.get(), "Grid1");
    d = fm::DispatchDriver(box.extender("Grid1"));
    table = dynamic_cast<fm::outside::CellTable*>(grid->cell_table());
    EXPECT_NE(table, nullptr);
    box.clear_trace();
  }
  // The events since the last look, the changed notices left out.
  std::string events() {
    std::string out;
    for (const std::string& e : box.entries())
      if (e.rfind("OnChanged", 0) != 0) out += (out.empty() ? "" : ", ") + e;
    box.clear_trace();
    return out;
  }
  Variant get(const char* member) {
    Variant out;
    EXPECT_EQ(d.get(std::string_view(member), &out), S_OK) << member;
    return out;
  }
  Variant get_indexed(const char* member, const Variant& index) {
    Variant out;
    EXPECT_EQ(d.get(std::string_view(member), &out, std::span<const VARIANT>(static_cast<const VARIANT*>(&index), 1)), S_OK) << member;
    return out;
  }
  HRESULT put(const char* member, const Variant& value) { return d.put(std::string_view(member), value); }
  HRESULT put_indexed(const char* member, const Variant& index, const Variant& value) {
    return d.put(std::string_view(member), value, std::span<const VARIANT>(static_cast<const VARIANT*>(&index), 1));
  }
  LONG rows() { LONG n = -1; table->get_Rows(&n); return n; }
  LONG cols() { LONG n = -1; table->get_Cols(&n); return n; }
  const std::string& cell(LONG row, LONG col) { return table->cell(row, col); }
  // Every cell, rows joined by "|" and cells by ",".
  std::string cells() {
    std::string s;
    for (LONG r = 0; r < rows(); ++r) {
      if (r) s += "|";
      for (LONG c = 0; c < cols(); ++c) s += (c ? "," : "") + cell(r, c);
    }
    return s;
  }
  void fill_column(LONG col, const char* prefix) {
    for (LONG r = 0; r < rows(); ++r) table->put_TextMatrix(r, col, fm::Bstr(prefix + std::to_string(r)).get());
  }
};

// An array of 32-bit integers with the given bounds (index order); element k in memory order is base + k.
inline Variant int_array(std::initializer_list<fm::SafeArray::Bound> bounds, LONG base = 0) {
  fm::SafeArray a = fm::SafeArray::create(VT_I4, bounds);
  LONG k = base;
  for (LONG& e : a.elements<LONG>()) e = k++;
  return Variant(std::move(a));
}

}  // namespace flgrid::testing
