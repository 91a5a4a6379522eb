// The spreadsheet blocks' test fixture: the spreadsheet stand-in registered in the test's root, workbook files
// written by its fixture writer, and a read block placed in a container.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "office/flexcel/FlExcelReadCtrl.h"
#include "office/flexcel/FlExcelWriteCtrl.h"
#include "platform/com/SafeArray.h"
#include "platform/services/MachineRoot.h"
#include "platform/standins/sheet/SheetTesting.h"
#include "testing/BlockScene.h"
#include "testing/Deliverables.h"

namespace fmexcel::testing {

using fm::Variant;
using ReadScene = fm::testing::BlockScene<CFlExcelReadCtrl>;
using WriteScene = fm::testing::BlockScene<CFlExcelWriteCtrl>;

inline constexpr const char* kBook = "C:\\d\\in.xlsx";
inline constexpr LONG kInvalidInputCode = -2146827284;  // 0x800A03EC

class SheetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fmsheet::reset();
    ASSERT_EQ(fm::testing::register_deliverables({"FmSheetApp"}), S_OK);
    std::filesystem::create_directories(fm::map_path("C:\\d"));
  }
  // A workbook of one sheet "Sheet1" with these cells.
  static void book(std::vector<fmsheet::FixtureCell> cells, const char* name = kBook) {
    ASSERT_EQ(fmsheet::write_fixture(fm::map_path(name), {{"Sheet1", std::move(cells)}}), "");
  }
  // Column A from row 1 down, one cell per value (an empty value leaves its cell blank).
  static std::vector<fmsheet::FixtureCell> column(const std::vector<Variant>& values, const char* letter = "A") {
    std::vector<fmsheet::FixtureCell> cells;
    for (std::size_t i = 0; i < values.size(); ++i)
      if (!values[i].is_empty()) cells.push_back({letter + std::to_string(i + 1), values[i], {}});
    return cells;
  }
};

// The texts of a result: a 1-D array "a,b,c"; a 2-D [column, row] one row by row, "a,b;c,d".
inline std::string texts(const VARIANT& v) {
  if (!(v.vt & VT_ARRAY) || !v.parray) return fm::describe(v);
  std::string out;
  SAFEARRAY* a = v.parray;
  LONG lb1 = 0, ub1 = -1, lb2 = 0, ub2 = -1;
  SafeArrayGetLBound(a, 1, &lb1);
  SafeArrayGetUBound(a, 1, &ub1);
  const bool two = SafeArrayGetDim(a) == 2;
  if (two) {
    SafeArrayGetLBound(a, 2, &lb2);
    SafeArrayGetUBound(a, 2, &ub2);
  }
  const auto one = [&](const LONG* idx) {
    BSTR b = nullptr;
    SafeArrayGetElement(a, idx, &b);
    std::string t = fm::bstr_to_utf8(b);
    SysFreeString(b);
    return t;
  };
  if (!two) {
    for (LONG i = lb1; i <= ub1; ++i) {
      const LONG idx[1] = {i};
      out += (i > lb1 ? "," : "") + one(idx);
    }
    return out;
  }
  for (LONG r = lb2; r <= ub2; ++r) {
    if (r > lb2) out += ";";
    for (LONG c = lb1; c <= ub1; ++c) {
      const LONG idx[2] = {c, r};
      out += (c > lb1 ? "," : "") + one(idx);
    }
  }
  return out;
}

// A read block set up by its puts before it is wired (so the puts do not run it).
inline void aim(ReadScene& s, LONG rows, LONG columns, const char* file = kBook) {
  s.put("FileName", Variant(file));
  s.put("NumberOfRows", Variant(rows));
  s.put("NumberOfColumns", Variant(columns));
}

// Cells of a range's Value, row by row, "1,b;,TRUE" (a blank cell is empty, an error "#"); a scalar alone.
inline std::string cell_text(const VARIANT& v) {
  switch (v.vt) {
    case VT_EMPTY: return "";
    case VT_BOOL: return v.boolVal ? "TRUE" : "FALSE";
    case VT_ERROR: return "#";
    default: return fm::Variant::copy_of(v).to_text().value_or("?");
  }
}
inline std::string grid_text(const VARIANT& v) {
  if (!(v.vt & VT_ARRAY) || !v.parray) return cell_text(v);
  LONG rows = 0, columns = 0;
  SafeArrayGetUBound(v.parray, 1, &rows);
  SafeArrayGetUBound(v.parray, 2, &columns);
  std::string out;
  for (LONG r = 1; r <= rows; ++r) {
    if (r > 1) out += ";";
    for (LONG c = 1; c <= columns; ++c) {
      fm::Variant cell;
      const LONG idx[2] = {r, c};
      SafeArrayGetElement(v.parray, idx, &cell);
      out += (c > 1 ? "," : "") + cell_text(cell);
    }
  }
  return out;
}

// The cells of a live worksheet object, "A1" to "C3".
inline std::string sheet_cells(const VARIANT& sheet, const char* from, const char* to) {
  if (sheet.vt != VT_DISPATCH || !sheet.pdispVal) return "<no sheet>";
  fm::DispatchDriver ws(fm::ComPtr<IDispatch>(sheet.pdispVal));
  const Variant args[2] = {Variant(from), Variant(to)};
  Variant range;
  if (FAILED(ws.get(197, &range, {static_cast<const VARIANT*>(args), 2})) || range.vt != VT_DISPATCH)
    return "<no range>";
  fm::DispatchDriver r(fm::ComPtr<IDispatch>(range.pdispVal));
  Variant value;
  if (FAILED(r.get(6, &value))) return "<no value>";
  return grid_text(value);
}

// A saved workbook as a new application instance opens it: the sheet's object (an empty VARIANT when the file
// does not open). The instance stays for the caller's calls and quits when `app` goes.
struct SavedBook {
  explicit SavedBook(const char* file) {
    CLSID clsid{};
    CLSIDFromProgID(u"Excel.Application", &clsid);
    fm::ComPtr<IDispatch> a;
    if (FAILED(CoCreateInstance(clsid, nullptr, 7, IID_IDispatch, a.put_void()))) return;
    app = fm::DispatchDriver(a);
    Variant books;
    app.get(572, &books);
    if (books.vt != VT_DISPATCH) return;
    fm::DispatchDriver b(fm::ComPtr<IDispatch>(books.pdispVal));
    std::vector<Variant> args{Variant(file)};
    args.resize(13, Variant::missing());
    b.call(682, {static_cast<const VARIANT*>(args.data()), args.size()}, &workbook);
  }
  ~SavedBook() {
    if (app.object()) app.call(302);
  }
  Variant sheet(const char* name) {
    Variant sheets, one;
    if (workbook.vt != VT_DISPATCH) return one;
    fm::DispatchDriver(fm::ComPtr<IDispatch>(workbook.pdispVal)).get(494, &sheets);
    if (sheets.vt != VT_DISPATCH) return one;
    const Variant n(name);
    fm::DispatchDriver(fm::ComPtr<IDispatch>(sheets.pdispVal)).get(170, &one, {static_cast<const VARIANT*>(&n), 1});
    return one;
  }
  std::string cells(const char* sheet_name, const char* from, const char* to) {
    return sheet_cells(sheet(sheet_name), from, to);
  }
  fm::DispatchDriver app;
  Variant workbook;
};

}  // namespace fmexcel::testing
