// The read block: what one run delivers for each shape and option, where it leaves its position, and how it
// fails.
#include "office/flexcel/tests/FlExcelScene.h"

#include "platform/com/Convert.h"
#include "platform/ole/PropertyBag.h"

namespace {

using namespace fmexcel::testing;
using fmexcel::flStartEnd;
using fmexcel::flStartNumber;

class ReadBlock : public SheetTest {};

TEST_F(ReadBlock, OneCellIsTheRawValue) {
  book({{"A1", Variant(2.5), {}}});
  ReadScene s;
  aim(s, 1, 1);
  s.wire();
  s.box.clear_trace();
  s.put("ControlIn", Variant(true));
  // A successful run also fires ErrorOut, with code 0, ahead of StatusReady.
  EXPECT_EQ(s.trace(), "RunBlock, ErrorOut(self,0,\"No Errors\"), StatusReady, ControlOut");
  EXPECT_EQ(fm::describe(s.get("Value")), "R8 2.5");
  // One row was read, so the position is on the row after it.
  EXPECT_EQ(s.get("CurrentRow").lVal, 2);
  EXPECT_EQ(s.get("WorksheetObject").vt, VT_DISPATCH);
}

TEST_F(ReadBlock, RectanglesAreTextArrays) {
  book({{"A1", Variant(1.0), {}}, {"B1", Variant("b"), {}}, {"C1", Variant(true), {}},
        {"A2", Variant(4.0), {}}, {"B2", Variant(5.5), {}}, {"A3", Variant(7.0), {}}, {"B3", Variant(8.0), {}}});
  // A shape lists count@lower bound for each dimension, columns first. One row of three stays
  // two-dimensional, [3 x 1], while one column of three becomes a plain list. The boolean turns
  // into the text -1.
  struct Case {
    LONG rows, columns;
    const char* shape;
    const char* texts;
  } cases[] = {{1, 3, "ARRAY|BSTR [3@1x1@1]", "1,b,-1"},
               {3, 1, "ARRAY|BSTR [3@1]", "1,4,7"},
               {3, 2, "ARRAY|BSTR [2@1x3@1]", "1,b;4,5.5;7,8"}};
  for (const Case& c : cases) {
    ReadScene s;
    aim(s, c.rows, c.columns);
    const Variant v = s.call("Operate");
    EXPECT_EQ(fm::describe(v), c.shape) << c.rows << "x" << c.columns;
    EXPECT_EQ(texts(v), c.texts);
    // A multi-row rectangle always spans StartRow to EndRow.
    EXPECT_EQ(s.get("CurrentRow").lVal, 2);
    // CurrentRow has moved to 2, yet for all three shapes a second run returns the same cells.
    EXPECT_EQ(texts(s.call("Operate")), c.texts);
  }
}

TEST_F(ReadBlock, RowsWithEmptyErrorOrNonNumericCellsAreLeftOut) {
  book({{"A1", Variant(1.0), {}}, {"B1", Variant(2.0), {}}, {"A2", Variant(3.0), {}}, {"A3", Variant(5.0), {}},
        {"B3", Variant(6.0), {}}});
  {
    ReadScene s;
    aim(s, 3, 2);
    s.put("IgnoreEmptyCells", Variant(true));
    // B2 was never written, so row 2 goes as a whole, its filled A2 included.
    EXPECT_EQ(texts(s.call("Operate")), "1,2;5,6");
  }
  // Rewrites the same file. The block above was put in a scope of its own so that it and its open
  // workbook are gone by now.
  book(column({Variant(1.5), Variant::error(static_cast<SCODE>(0x800A07FA)), Variant("abc"), Variant(),
               Variant("2e3")}));
  // Dropping errors keeps the blank cell as an empty text, hence the two commas in a row. Dropping
  // non-numbers removes the error, abc and the blank, but keeps the text 2e3 as it was written.
  struct Case {
    const char* flag;
    const char* texts;
  } cases[] = {{"IgnoreErrCells", "1.5,abc,,2e3"}, {"IgnoreNANCells", "1.5,2e3"}};
  for (const Case& c : cases) {
    ReadScene s;
    aim(s, 5, 1);
    s.put(c.flag, Variant(true));
    EXPECT_EQ(texts(s.call("Operate")), c.texts) << c.flag;
  }
  // Texts made in a decimal-comma locale are numbers in it.
  fm::ScopedNumberLocale comma(fm::NumberLocale::decimal_comma());
  ReadScene s;
  aim(s, 5, 1);
  s.put("IgnoreNANCells", Variant(true));
  // Two values, not three: the number 1.5 is now written 1,5 and the helper adds the comma before
  // 2e3. With the point still expected as separator, the first row would be dropped.
  EXPECT_EQ(texts(s.call("Operate")), "1,5,2e3");
}

TEST_F(ReadBlock, RowByRowStopsAtTheFirstEmptyRow) {
  book(column({Variant(1.0), Variant(2.0), Variant(3.0), Variant(), Variant(9.0)}));
  ReadScene s;
  aim(s, 1, 1);
  s.put("EndOnEmptyCell", Variant(true));
  const Variant v = s.call("Operate");
  EXPECT_EQ(fm::describe(v), "ARRAY|BSTR [1@1x3@1]");  // [columns, rows] even for one column
  EXPECT_EQ(texts(v), "1;2;3");
  // Rows 1 to 3 are delivered and the empty row 4 is stepped over, so the next run starts on 5 and
  // does not stop at the same gap again.
  EXPECT_EQ(s.get("CurrentRow").lVal, 5);
  const Variant next = s.call("Operate");
  EXPECT_EQ(texts(next), "9");
  EXPECT_EQ(s.get("CurrentRow").lVal, 7);
  // Starting on the empty row: no rows, and one step on.
  const Variant none = s.call("Operate");
  EXPECT_EQ(fm::describe(none), "ARRAY|BSTR [1@1x0@1]");
  EXPECT_EQ(s.get("CurrentRow").lVal, 8);
}

TEST_F(ReadBlock, RowByRowReadsExactlyTheRowsThereAre) {
  // The counts lie just below, at and just above 1000. The second dimension must match each one
  // exactly, with no spare or lost row.
  for (int n : {999, 1000, 1001}) {
    std::vector<fmsheet::FixtureCell> cells;
    for (int r = 1; r <= n; ++r) {
      cells.push_back({"A" + std::to_string(r), Variant(static_cast<double>(r)), {}});
      cells.push_back({"B" + std::to_string(r), Variant("x"), {}});
    }
    book(cells);
    ReadScene s;
    aim(s, 1, 2);
    s.put("EndOnEmptyCell", Variant(true));
    const Variant v = s.call("Operate");
    EXPECT_EQ(fm::describe(v), "ARRAY|BSTR [2@1x" + std::to_string(n) + "@1]");
    // The column index comes first, then the row: this is column A of the last row.
    const LONG last[2] = {1, n};
    BSTR b = nullptr;
    ASSERT_EQ(SafeArrayGetElement(v.parray, last, &b), S_OK);
    EXPECT_EQ(fm::bstr_to_utf8(b), std::to_string(n));
    // SafeArrayGetElement returned a copy of the string, which belongs to the caller.
    SysFreeString(b);
  }
}

TEST_F(ReadBlock, RowByRowStepsPastRejectedRowsAndStaysPutOnFailure) {
  const Variant na = Variant::error(static_cast<SCODE>(0x800A07FA));
  book(column({Variant(1.0), na, na, Variant(4.0), Variant(5.0), Variant(), Variant(7.0)}));
  ReadScene s;
  aim(s, 1, 1);
  s.put("EndOnEmptyCell", Variant(true));
  s.put("IgnoreErrCells", Variant(true));
  EXPECT_EQ(texts(s.call("Operate")), "1;4;5");
  EXPECT_EQ(s.get("CurrentRow").lVal, 7);  // rows 1-5 looked at, the empty row 6 passed
  EXPECT_EQ(texts(s.call("Operate")), "7");

  // A failure after rows were stored delivers nothing, and the position stays.
  s.put("StartRow", Variant(1));
  fmsheet::fail_next("Range.Value", static_cast<SCODE>(0x800A03EC), "The call failed.", 2);
  // Taken before the failing run, so that the last line can show that the rows already gathered
  // did not reach Value.
  const Variant before = s.get("Value");
  s.call("Operate");
  // The status is the general code for an exception raised by the called object, not the
  // 0x800A03EC that the exception carries.
  EXPECT_EQ(s.get("StatusCode").lVal, static_cast<LONG>(0x80020009));
  EXPECT_EQ(s.get("CurrentRow").lVal, 1);
  EXPECT_EQ(texts(s.get("Value")), texts(before));
}

TEST_F(ReadBlock, ColumnsStepAfterEachRun) {
  book({{"A1", Variant(1.0), {}}, {"B1", Variant(2.0), {}}, {"C1", Variant(3.0), {}}, {"D1", Variant(4.0), {}}});
  {
    ReadScene s;
    s.put("SpecifyColumns", Variant(static_cast<std::int32_t>(flStartNumber)));
    aim(s, 1, 2);
    // Row stepping is switched off so that the second run reads the same row two columns further
    // on.
    s.put("AutoIncrement", Variant(false));
    s.put("AutoIncrementColumn", Variant(true));
    EXPECT_EQ(texts(s.call("Operate")), "1,2");
    EXPECT_EQ(fm::describe(s.get("CurrentColumn")), "BSTR \"C\"");
    // The rectangle moves as a whole: from A-B to C-D, the width of 2 kept.
    EXPECT_EQ(fm::describe(s.get("EndColumn")), "BSTR \"D\"");
    EXPECT_EQ(texts(s.call("Operate")), "3,4");
  }
  ReadScene s;
  s.put("FileName", Variant(kBook));
  s.put("EndColumn", Variant("b"));
  EXPECT_EQ(s.get("NumberOfColumns").lVal, 2);
  s.put("AutoIncrementColumn", Variant(true));
  EXPECT_EQ(texts(s.call("Operate")), "1,2");
  // The start is now C and the end still B: 2 - 3 + 1 = 0 columns, which the next run refuses.
  EXPECT_EQ(s.get("NumberOfColumns").lVal, 0);  // the rectangle has passed EndColumn
  s.call("Operate");
  EXPECT_EQ(s.get("StatusCode").lVal, kInvalidInputCode);
}

TEST_F(ReadBlock, FailuresKeepValueAndTheirStatus) {
  book({{"A1", Variant(1.0), {}}});
  struct Case {
    const char* what;
    const char* file;
    const char* sheet;
    const char* failing;  // a member of the application scripted to fail
    LONG code;
    const char* text;
  } cases[] = {
      {"missing file", "C:\\d\\none.xlsx", "Sheet1", nullptr, kInvalidInputCode, "Invalid input"},
      {"missing sheet", kBook, "Other", nullptr, kInvalidInputCode, "Invalid input"},
      {"range value", kBook, "Sheet1", "Range.Value", static_cast<LONG>(0x80020009),
       "Invalid worksheet or cell address"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fmsheet::clear_call_log();
    ReadScene s;
    s.put("FileName", Variant(c.file));
    s.put("WorkSheet", Variant(c.sheet));
    // A recognisable value, so that a failed run that cleared or replaced it would show.
    s.put("Value", Variant("kept"));
    if (c.failing) fmsheet::fail_next(c.failing);
    // Wired after the puts, so that the put of ControlIn is the one thing that starts a run.
    s.wire();
    s.box.clear_trace();
    s.put("ControlIn", Variant(true));
    const std::string code = std::to_string(c.code);
    EXPECT_EQ(s.trace(), "RunBlock, ErrorOut(self," + code + ",\"" + c.text + "\"), ErrorOccurred(" + code + ",\"" +
                             c.text + "\"), ValidateGroup(1), ControlOut");
    EXPECT_EQ(fm::describe(s.get("Value")), "BSTR \"kept\"");
    EXPECT_EQ(s.get("CurrentRow").lVal, 1);
    // A read must not create the workbook or sheet it fails to find.
    EXPECT_EQ(fmsheet::call_log_text().find(".Add"), std::string::npos);
  }
}

TEST_F(ReadBlock, NoColumnsFailsBeforeTheApplicationStarts) {
  ReadScene s;
  aim(s, 1, 0);
  s.call("Operate");
  EXPECT_EQ(s.get("StatusCode").lVal, kInvalidInputCode);
  EXPECT_EQ(fm::describe(s.get("Value")), "EMPTY");
  // The empty log and the zero instances show that the column count is checked ahead of starting
  // the application.
  EXPECT_EQ(fmsheet::call_log_text(), "");
  EXPECT_EQ(fmsheet::instances_created(), 0);
  // Wider than a worksheet, row by row: refused before anything is made for it.
  book({{"A1", Variant(1.0), {}}});
  s.put("NumberOfColumns", Variant(50'000'000));
  s.put("EndOnEmptyCell", Variant(true));
  s.call("Operate");
  EXPECT_EQ(s.get("StatusCode").lVal, kInvalidInputCode);
}

TEST_F(ReadBlock, CancelInRunBlockEndsTheRun) {
  book({{"A1", Variant(1.0), {}}});
  ReadScene s;
  aim(s, 1, 1);
  s.wire();
  // The cancel comes from inside the RunBlock event, before any cell has been read.
  s.on("RunBlock", [&] { s.put("CancelBlock", Variant(1)); });
  s.box.clear_trace();
  s.put("ControlIn", Variant(true));
  // A cancelled run ends without ErrorOut, StatusReady or ControlOut.
  EXPECT_EQ(s.trace(), "RunBlock, ValidateGroup(0)");
}

TEST_F(ReadBlock, UnwiredPutsDoNotRunButOperateDoes) {
  book({{"B4", Variant("here"), {}}});
  ReadScene s;
  s.put("SpecifyRows", Variant(static_cast<std::int32_t>(flStartNumber)));
  s.put("SpecifyColumns", Variant(static_cast<std::int32_t>(flStartNumber)));
  s.put("FileName", Variant(kBook));
  s.put("StartRow", Variant(4));
  // The number is accepted with its blanks and turned into letters; CurrentColumn follows the
  // start at once, without a run.
  s.put("StartColumn", Variant(" 2 "));
  EXPECT_EQ(s.trace(), "");
  EXPECT_EQ(fmsheet::call_log_text(), "");
  EXPECT_EQ(fm::describe(s.get("CurrentColumn")), "BSTR \"B\"");
  EXPECT_EQ(fm::describe(s.call("Operate")), "BSTR \"here\"");
  // Operate fires the same events as a run through ControlIn, though nothing is wired.
  EXPECT_EQ(s.trace(), "RunBlock, ErrorOut(self,0,\"No Errors\"), StatusReady, ControlOut");
}

TEST_F(ReadBlock, SettingsAreKeptAndPositionsReset) {
  auto bag = fm::ole::PropertyBag::create();
  const char* names[] = {"FileName", "StartRow", "CurrentRow", "EndColumn", "NumberOfColumns", "IgnoreNANCells",
                         "SpecifyRows", "CloseOnExit", "AutoIncrement"};
  std::vector<std::string> before;
  {
    ReadScene s;
    s.put("FileName", Variant(kBook));
    s.put("StartRow", Variant(3));
    s.put("EndColumn", Variant("c"));
    s.put("IgnoreNANCells", Variant(true));
    s.put("SpecifyRows", Variant(1));
    s.put("AutoIncrement", Variant(false));
    // No run comes before the save, so CurrentRow is still where the puts left it, and the loaded
    // block must show the same row.
    for (const char* n : names) before.push_back(fm::describe(s.get(n)));
    fm::ComPtr<IPersistPropertyBag> persist;
    ASSERT_EQ(s.block->QueryInterface(IID_IPersistPropertyBag, reinterpret_cast<void**>(persist.put())), S_OK);
    // The last TRUE asks for all properties, so that those still at their default, such as
    // CloseOnExit, are written too.
    ASSERT_EQ(persist->Save(bag.get(), TRUE, TRUE), S_OK);
  }
  ReadScene loaded(true, bag.get());
  std::vector<std::string> after;
  for (const char* n : names) after.push_back(fm::describe(loaded.get(n)));
  // The descriptions hold type and value, so a number that came back as text would fail as well.
  EXPECT_EQ(after, before);
}

}  // namespace
