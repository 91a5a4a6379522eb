// The spreadsheet blocks' test fixture: the spreadsheet stand-in registered in the test's root, workbook files
// written by its fixture writer, and a read block placed in a container.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "office/flexcel/FlExcelReadCtrl.h"
#include "platform/com/SafeArray.h"
#include "platform/services/MachineRoot.h"
#include "platform/standins/sheet/SheetTesting.h"
#include "testing/BlockScene.h"
#include "testing/Deliverables.h"

namespace fmexcel::testing {

using fm::Variant;
using ReadScene = fm::testing::BlockScene<CFlExcelReadCtrl>;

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

}  // namespace fmexcel::testing
