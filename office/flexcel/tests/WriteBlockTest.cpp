// The write block: where each shape of data lands and where the block steps to, builders, recordsets, the file
// and sheet it makes, formats, cancel, the save at the end and its saved settings.
#include "office/flexcel/tests/FlExcelScene.h"

#include <sstream>

#include "platform/ole/PropertyBag.h"
#include "platform/ole/Stream.h"
#include "platform/services/Recordset.h"

namespace {

using namespace fmexcel::testing;

constexpr const char* kOut = "C:\\d\\out.xlsx";
// Both codes are kept as LONG because StatusCode is read through lVal: 0x80070057 is -2147024809
// there, the number that also stands in the refused builder's trace.
constexpr LONG kMismatch = static_cast<LONG>(0x80028CA0);
constexpr LONG kBadArgument = static_cast<LONG>(0x80070057);
// The whole trace of a run that succeeds. Tests compare it for equality, so an extra, missing or
// reordered event fails them.
constexpr const char* kWriteRun = "RunBlock, ErrorOut(self,0,\"No Errors\"), StatusReady, ControlOut";

// A 1-D array of numbers, or a 2-D [columns, rows] one, lower bounds 0.
Variant numbers(std::initializer_list<double> values) {
  fm::SafeArray a = fm::SafeArray::create_vector(VT_R8, static_cast<ULONG>(values.size()), 0);
  std::copy(values.begin(), values.end(), a.elements<double>().begin());
  return Variant(std::move(a));
}
Variant table(ULONG columns, ULONG rows) {
  // The first dimension counts columns, the second rows. An element holds 10 * (column + 1) + row
  // + 1, so [1, 0] is 21 and [0, 2] is 13, and a swapped axis shows in the cells. detach() hands
  // each value over to its slot in the array.
  fm::SafeArray a = fm::SafeArray::create(VT_VARIANT, {{columns, 0}, {rows, 0}});
  for (ULONG r = 0; r < rows; ++r)
    for (ULONG c = 0; c < columns; ++c)
      *a.at<VARIANT>({static_cast<LONG>(c), static_cast<LONG>(r)}) =
          Variant(static_cast<double>(10 * (c + 1) + r + 1)).detach();
  return Variant(std::move(a));
}
Variant object_value(IUnknown* object) {
  // The fields are filled by hand, so the reference has to be taken by hand too; it pairs with the
  // release when the Variant is cleared.
  Variant v;
  v.vt = VT_UNKNOWN;
  v.punkVal = object;
  object->AddRef();
  return v;
}

std::size_t count_of(const std::string& text, const std::string& part) {
  // The search resumes one character after each hit, so overlapping hits count as well: "aa" is
  // found twice in "aaa".
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}
// Where a call first shows in the log (npos when it does not).
std::size_t position(const std::string& log, const std::string& part) { return log.find(part); }

class WriteBlock : public SheetTest {
 protected:
  // Settings such as StartRow are put before this call. The trace is emptied last, so a test sees
  // the events of its own puts and none of the set-up.
  static void aim(WriteScene& s, const char* file = kOut) {
    s.put("FileName", Variant(file));
    s.wire();
    s.box.clear_trace();
  }
};

// Starts at B3, given with a lower-case column letter. The first put fills B3 and moves CurrentRow
// to 4, and the second lands in B4. In the text from sheet_cells a semicolon parts rows and a
// comma parts columns, so "5;" is a filled B3 above an empty B4.
TEST_F(WriteBlock, AValueLandsAtTheCurrentCellAndTheBlockStepsDown) {
  WriteScene s;
  s.put("StartColumn", Variant("b"));
  s.put("StartRow", Variant(3));
  aim(s);
  s.put("Value", Variant(5));
  EXPECT_EQ(s.trace(), kWriteRun);
  EXPECT_EQ(s.get("CurrentRow").lVal, 4);
  EXPECT_EQ(sheet_cells(s.get("WorksheetObject"), "B3", "B4"), "5;");
  s.put("Value", Variant("six"));
  EXPECT_EQ(sheet_cells(s.get("WorksheetObject"), "B3", "B4"), "5;six");
  // Shown minimised by the first run only.
  const std::string log = fmsheet::call_log_text();
  EXPECT_EQ(count_of(log, "Application.Visible = BOOL TRUE"), 1u) << log;
  EXPECT_EQ(count_of(log, "Application.WindowState = I4 -4140"), 1u) << log;
}

TEST_F(WriteBlock, ArraysAndBuildersTakeTheirShapes) {
  {
    WriteScene s;
    aim(s);
    // A one-dimensional array goes down the column: three numbers fill A1 to A3, and the block
    // steps past them all, to row 4.
    s.put("Value", numbers({1, 2, 3}));
    EXPECT_EQ(sheet_cells(s.get("WorksheetObject"), "A1", "B4"), "1,;2,;3,;,");
    EXPECT_EQ(s.get("CurrentRow").lVal, 4);
    // [2, 3] indexed [column, row]: two columns, three rows; element [1, 0] in B1.
    s.put("StartRow", Variant(1));
    s.put("Value", table(2, 3));
    EXPECT_EQ(sheet_cells(s.get("WorksheetObject"), "A1", "C3"), "11,21,;12,22,;13,23,");
    EXPECT_EQ(s.get("CurrentRow").lVal, 4);
    // With the column stepping as well, a single value written in column A leaves CurrentColumn at
    // B.
    s.put("AutoIncrementColumn", Variant(true));
    s.put("StartRow", Variant(1));
    s.put("Value", Variant(7));
    EXPECT_EQ(fm::describe(s.get("CurrentColumn")), "BSTR \"B\"");
  }
  // Builders collect until ControlIn, then land in one piece and empty.
  WriteScene s;
  // The first scene has ended by now; this one writes a book of its own, so cells from the arrays
  // above cannot show up in its ranges.
  aim(s, "C:\\d\\built.xlsx");
  // Lets the builder puts below collect instead of run. Without it a RowBuilder put starts a run
  // at once and is refused, as ABuilderWithoutAWiredControlInIsRefusedAndKept shows.
  s.put_indexed("FlowmeshInfo", Variant(5), Variant(true));
  for (int v : {1, 2, 3}) s.put("RowBuilder", Variant(v));
  // One ValidateGroup(0) for each put and no RunBlock: collecting touches neither the sheet nor
  // the current cell.
  EXPECT_EQ(s.trace(), "ValidateGroup(0), ValidateGroup(0), ValidateGroup(0)");
  s.box.clear_trace();
  EXPECT_EQ(fm::describe(s.get("RowBuilder")), "ARRAY|VARIANT [3]");
  s.put("ControlIn", Variant(true));
  EXPECT_EQ(s.trace(), kWriteRun);
  // RowBuilder lands across A1 to C1, unlike a one-dimensional Value, which goes down a column. It
  // takes one row, so CurrentRow becomes 2.
  EXPECT_EQ(sheet_cells(s.get("WorksheetObject"), "A1", "D1"), "1,2,3,");
  EXPECT_EQ(s.get("RowBuilder").vt, VT_EMPTY);
  EXPECT_EQ(s.get("CurrentRow").lVal, 2);
  // A builder takes single values and arrays alike: 1 followed by {2, 3} makes three items. They
  // go down the column from the current row, filling A2 to A4.
  s.put("ColumnBuilder", Variant(1));
  s.put("ColumnBuilder", numbers({2, 3}));
  EXPECT_EQ(fm::describe(s.get("ColumnBuilder")), "ARRAY|VARIANT [3x1]");
  s.put("ControlIn", Variant(true));
  EXPECT_EQ(sheet_cells(s.get("WorksheetObject"), "A2", "B5"), "1,;2,;3,;,");
}

TEST_F(WriteBlock, ABuilderWithoutAWiredControlInIsRefusedAndKept) {
  WriteScene s;
  aim(s);
  s.put("RowBuilder", Variant(1));
  // The refusal still ends in ControlOut, with ErrorOccurred and ValidateGroup(1) before it. It
  // comes before any spreadsheet instance is created, and the collected item survives.
  EXPECT_EQ(s.trace(),
            "RunBlock, ErrorOut(self,-2147024809,\"A parameter is not valid.\"), "
            "ErrorOccurred(-2147024809,\"A parameter is not valid.\"), ValidateGroup(1), ControlOut");
  EXPECT_EQ(fmsheet::instances_created(), 0);
  EXPECT_EQ(fm::describe(s.get("RowBuilder")), "ARRAY|VARIANT [1]");
}

TEST_F(WriteBlock, RecordsetsLandAsAHeaderAndOneRowPerRecord) {
  // Three records of two fields. count is the record count the set reports; fail_after is how many
  // values can be read before the walk fails, with -1 for a walk that reaches the end.
  const auto people = [](LONG count, int fail_after) {
    return fm::make_memory_recordset(
        {"Name", "Age"},
        {{Variant("Bob"), Variant(30)}, {Variant("Amy"), Variant(41)}, {Variant("Cy"), Variant(7)}}, count,
        fail_after);
  };
  {
    WriteScene s;
    aim(s);
    auto rs = people(-2, -1);
    s.put("Recordset", object_value(rs.get()));
    EXPECT_EQ(s.trace(), kWriteRun);
    // The field names take row 1 and the three records rows 2 to 4, so the block steps to row 5.
    EXPECT_EQ(sheet_cells(s.get("WorksheetObject"), "A1", "C5"), "Name,Age,;Bob,30,;Amy,41,;Cy,7,;,,");
    EXPECT_EQ(s.get("CurrentRow").lVal, 5);
  }
  // A walk that fails, an object that is no recordset, counts that leave no room: nothing written.
  struct Case {
    const char* what;
    LONG count;
    int fail_after;
    const char* value;
  } cases[] = {{"fails at its 4th value", -2, 3, "ARRAY|VARIANT [2x4]"},
               {"counts 2147483647", 2147483647, -1, "EMPTY"},
               {"counts -1", -1, -1, "EMPTY"},
               {"is no recordset", 0, -1, "EMPTY"}};
  for (const Case& c : cases) {
    WriteScene s;
    aim(s);
    // The log is emptied for each case, so the count of Range.Value below cannot include a write
    // from an earlier one.
    fmsheet::clear_call_log();
    auto rs = people(c.count, c.fail_after);
    // Its block serves as a live object that is no recordset. It is declared in the loop body so
    // that it outlives the put.
    WriteScene other;
    s.put("Recordset", std::string(c.what) == "is no recordset" ? object_value(other.block->self_dispatch())
                                                                 : object_value(rs.get()));
    EXPECT_EQ(s.get("StatusCode").lVal, kMismatch) << c.what;
    EXPECT_EQ(count_of(fmsheet::call_log_text(), "Range.Value"), 0u) << c.what;
    const Variant v = s.get("Value");
    // A walk that breaks off leaves the partly filled array in Value: 2 fields by 4 rows, the
    // names and three records. In the other cases Value stays empty.
    EXPECT_EQ(fm::describe(v), c.value) << c.what;
    if (c.fail_after == 3) {
      // The part walked: both names, the first field's three values.
      const auto element = [&v](LONG field, LONG record) {
        Variant e;
        const LONG idx[2] = {field, record};
        SafeArrayGetElement(v.parray, idx, &e);
        return fm::describe(e);
      };
      // Index 0 of the second dimension holds the names. The walk goes field by field, so the
      // three good reads are Bob, Amy and Cy; the first Age is the fourth read and stays empty.
      EXPECT_EQ(element(1, 0), "BSTR \"Age\"");
      EXPECT_EQ(element(0, 3), "BSTR \"Cy\"");
      EXPECT_EQ(element(1, 1), "EMPTY");
    }
  }
}

TEST_F(WriteBlock, AnEmptyDimensionWritesNothing) {
  WriteScene s;
  aim(s);
  fmsheet::clear_call_log();
  // Two columns by no rows is a valid array without elements. It is refused before a Range is even
  // asked for, and the current row does not move.
  s.put("Value", Variant(fm::SafeArray::create(VT_VARIANT, {{2, 0}, {0, 0}})));
  EXPECT_EQ(s.get("StatusCode").lVal, kBadArgument);
  EXPECT_EQ(count_of(fmsheet::call_log_text(), "Range"), 0u);
  EXPECT_EQ(s.get("CurrentRow").lVal, 1);
}

TEST_F(WriteBlock, AMissingFileIsMadeFromTheTemplateOrAsANewWorkbook) {
  // Each scene below sits in its own scope because the block saves its workbook when it goes;
  // SavedBook can read the result only after that. "Head" in A1 must come from the template, and 7
  // lands in A2 because StartRow is 2.
  book({{"A1", Variant("Head"), {}}}, "C:\\d\\template.xlsx");
  {
    WriteScene s;
    s.put("TemplateName", Variant("C:\\d\\template.xlsx"));
    s.put("StartRow", Variant(2));
    aim(s);
    s.put("Value", Variant(7));
  }
  EXPECT_EQ(SavedBook(kOut).cells("Sheet1", "A1", "A2"), "Head;7");
  // An existing target stays what it was, the template unread.
  book({{"A1", Variant("Old"), {}}}, "C:\\d\\kept.xlsx");
  {
    WriteScene s;
    s.put("TemplateName", Variant("C:\\d\\template.xlsx"));
    s.put("StartRow", Variant(2));
    aim(s, "C:\\d\\kept.xlsx");
    s.put("Value", Variant(8));
  }
  EXPECT_EQ(SavedBook("C:\\d\\kept.xlsx").cells("Sheet1", "A1", "A2"), "Old;8");

  // No template: the new workbook is saved under the name before the first write.
  fmsheet::clear_call_log();
  {
    WriteScene s;
    aim(s, "C:\\d\\new.xlsx");
    s.put("Value", Variant(1));
  }
  const std::string log = fmsheet::call_log_text();
  const std::size_t save_as = position(log, "Workbook.SaveAs(BSTR \"C:\\d\\new.xlsx\", missing x5, I4 3");
  // A missing SaveAs gives npos, so it is ruled out here, before the two positions are compared.
  ASSERT_NE(save_as, std::string::npos) << log;
  EXPECT_LT(save_as, position(log, "Range.Value = ")) << log;
  EXPECT_EQ(SavedBook("C:\\d\\new.xlsx").cells("Sheet1", "A1", "A1"), "1");
}

TEST_F(WriteBlock, AMissingSheetIsAddedNamedAndActivated) {
  book({{"A1", Variant(1.0), {}}}, kOut);
  WriteScene s;
  s.put("WorkSheet", Variant("Data"));
  aim(s);
  fmsheet::clear_call_log();
  s.put("Value", Variant(2));
  const std::string log = fmsheet::call_log_text();
  // The four calls are matched as one piece, so nothing may come between them: the lookup by name,
  // the new sheet, its name, its activation.
  EXPECT_NE(log.find("#1 Worksheets.Item(BSTR \"Data\")\n#1 Worksheets.Add(missing x4)\n"
                     "#1 Worksheet.Name = BSTR \"Data\"\n#1 Worksheet.Activate()"),
            std::string::npos)
      << log;
}

TEST_F(WriteBlock, TheCellFormatIsAppliedWhenPutOrLoadedAsNoDefault) {
  // The format calls of the log, without their instance numbers.
  const auto format_calls = [](const std::string& log) {
    // Keeps the Font and Interior lines in log order. substr(3) cuts the "#1 " prefix, which fits
    // an instance number of one digit.
    std::string calls, line;
    std::istringstream lines(log);
    while (std::getline(lines, line))
      if (line.find("Font.") != std::string::npos || line.find("Interior.") != std::string::npos)
        calls += (calls.empty() ? "" : "\n") + line.substr(3);
    return calls;
  };
  // The same number, 0x80400, has two outcomes: loaded from the bag it causes no format call at
  // all, while put by a caller it is applied in full, clearing bold, italic and underline.
  auto bag = fm::ole::PropertyBag::create();
  bag->WriteProperty("CellFormat", Variant(0x80400));
  bag->WriteProperty("FileName", Variant(kOut));
  {
    WriteScene loaded(true, bag.get());
    loaded.wire();
    loaded.put("Value", Variant(1));
    EXPECT_EQ(format_calls(fmsheet::call_log_text()), "");
    loaded.put("CellFormat", Variant(0x80400));
    loaded.put("Value", Variant(2));
    EXPECT_EQ(format_calls(fmsheet::call_log_text()),
              "Font.Bold = BOOL FALSE\nFont.Italic = BOOL FALSE\nFont.Underline = BOOL FALSE\n"
              "Font.ColorIndex = I4 1\nInterior.ColorIndex = I4 -4142");
    // Bold, red on blue.
    fmsheet::clear_call_log();
    // Bit 0 is bold, the 1 at bit 8 gives font colour index 3, and the 1 at bit 15 gives interior
    // colour index 5.
    loaded.put("CellFormat", Variant(0x1 | (1 << 8) | (1 << 15)));
    loaded.put("Value", Variant(3));
    EXPECT_EQ(format_calls(fmsheet::call_log_text()),
              "Font.Bold = BOOL TRUE\nFont.Italic = BOOL FALSE\nFont.Underline = BOOL FALSE\n"
              "Font.ColorIndex = I4 3\nInterior.ColorIndex = I4 5");
  }
  // The scene has closed, so this reads what reached the file. The third put landed in A3; its
  // range, font and interior are fetched by dispatch id, and the values must match the calls
  // logged above.
  SavedBook saved(kOut);
  fm::DispatchDriver sheet(fm::ComPtr<IDispatch>(saved.sheet("Sheet1").pdispVal));
  const Variant a3("A3");
  Variant range, font, interior, v;
  ASSERT_EQ(sheet.get(197, &range, {static_cast<const VARIANT*>(&a3), 1}), S_OK);
  fm::DispatchDriver r(fm::ComPtr<IDispatch>(range.pdispVal));
  ASSERT_EQ(r.get(146, &font), S_OK);
  ASSERT_EQ(r.get(129, &interior), S_OK);
  fm::DispatchDriver f(fm::ComPtr<IDispatch>(font.pdispVal));
  fm::DispatchDriver i(fm::ComPtr<IDispatch>(interior.pdispVal));
  f.get(96, &v);
  EXPECT_EQ(fm::describe(v), "BOOL -1");
  f.get(97, &v);
  EXPECT_EQ(fm::describe(v), "I4 3");
  i.get(97, &v);
  EXPECT_EQ(fm::describe(v), "I4 5");
}

TEST_F(WriteBlock, ACancelledRunWritesNothingAndStaysPut) {
  WriteScene s;
  aim(s);
  // The handler cancels from inside the RunBlock event, before anything is written. The run then
  // ends without ErrorOut, StatusReady or ControlOut, and the current row stays at 1.
  s.on("RunBlock", [&] { s.put("CancelBlock", Variant(1)); });
  fmsheet::clear_call_log();
  s.put("Value", Variant(5));
  EXPECT_EQ(s.trace(), "RunBlock, ValidateGroup(0)");
  EXPECT_EQ(count_of(fmsheet::call_log_text(), "Range.Value"), 0u);
  EXPECT_EQ(s.get("CurrentRow").lVal, 1);
}

TEST_F(WriteBlock, ABlockGoingWithAWorkbookSavesItBeforeTheApplicationQuits) {
  {
    WriteScene s;
    aim(s);
    s.put("Value", Variant(5));
    // Emptied at the end of the scope, so the log holds just what the block does while it is
    // destroyed.
    fmsheet::clear_call_log();
  }
  EXPECT_EQ(fmsheet::call_log_text(), "#1 Workbook.Save()\n#1 Application.Quit()");
}

TEST_F(WriteBlock, ValueIsSavedAsTextAndTypeAndLoadedBack) {
  // A Value is stored as two entries, its text and its type number, so 2.5 can come back as a
  // double instead of a string. An array gets neither entry.
  struct Case {
    Variant value;
    const char* text;
    LONG type;  // 0: no entries
    const char* loaded;
  } cases[] = {{Variant("abc"), "abc", VT_BSTR, "BSTR \"abc\""},
               {Variant(2.5), "2.5", VT_R8, "R8 2.5"},
               {numbers({1, 2}), nullptr, 0, "BSTR \"\""}};  // no entries: the defaults
  for (const Case& c : cases) {
    auto bag = fm::ole::PropertyBag::create();
    {
      WriteScene s;
      s.put("Value", c.value);
      fm::ComPtr<IPersistPropertyBag> persist;
      ASSERT_EQ(s.block->QueryInterface(IID_IPersistPropertyBag, reinterpret_cast<void**>(persist.put())), S_OK);
      ASSERT_EQ(persist->Save(bag.get(), TRUE, TRUE), S_OK);
    }
    EXPECT_EQ(bag->contains("Value"), c.type != 0) << c.loaded;
    if (c.type != 0) {
      EXPECT_EQ(fm::describe(bag->ReadProperty("Value")), "BSTR \"" + std::string(c.text) + "\"");
      const Variant text_type(VT_BSTR);
      EXPECT_EQ(bag->ReadProperty("Value_type", &text_type).to_i4().value_or(-1), c.type) << c.loaded;
    }
    WriteScene loaded(true, bag.get());
    EXPECT_EQ(fm::describe(loaded.get("Value")), c.loaded);
  }
  // A text its stored type cannot take leaves Value empty.
  auto bag = fm::ole::PropertyBag::create();
  // "abc" cannot be turned into a VT_R8, so the load drops the text instead of keeping it as a
  // string.
  bag->WriteProperty("Value", Variant("abc"));
  bag->WriteProperty("Value_type", Variant(VT_R8));
  WriteScene loaded(true, bag.get());
  EXPECT_EQ(loaded.get("Value").vt, VT_EMPTY);
}

TEST_F(WriteBlock, TheStreamKeepsTheItemsInTheirStoredOrder) {
  auto stream = fm::ole::MemoryStream::create();
  {
    // Nearly every item gets a value of its own, so a swap of two of them changes the bytes
    // compared below.
    WriteScene s;
    s.put("FileName", Variant("f"));
    s.put("WorkSheet", Variant("s"));
    s.put("StartColumn", Variant("C"));
    s.put("TemplateName", Variant("t"));
    s.put("StartRow", Variant(7));
    s.put("AutoIncrement", Variant(false));
    s.put("AutoIncrementColumn", Variant(true));
    s.put("CellFormat", Variant(0x80400));
    s.put("Value", Variant("abc"));
    fm::ComPtr<IPersistStreamInit> persist;
    ASSERT_EQ(s.block->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(persist.put())), S_OK);
    ASSERT_EQ(persist->Save(stream.get(), TRUE), S_OK);
  }
  // FileName, WorkSheet, StartColumn, TemplateName, StartRow, AutoIncrement, AutoIncrementColumn, CloseOnExit,
  // CellFormat, Value and its type.
  const std::string own = "0166" "0173" "0143" "0174" "07000000" "00000000" "01000000" "01000000" "00040800"
                          "03616263" "08000000";
  // Only the tail is compared, because other data precedes the block's own items. A text is a
  // length byte and its characters, so "f" is 0166; a number is four bytes, lowest first, so 7 is
  // 07000000 and 0x80400 is 00040800. The last 08000000 is VT_BSTR, the type of "abc".
  const std::string hex = stream->hex();
  ASSERT_GE(hex.size(), own.size());
  EXPECT_EQ(hex.substr(hex.size() - own.size()), own);
  // Saving left the position at the end, so the stream is rewound before a second block loads from
  // it.
  stream->Seek(0, 0, nullptr);
  fm::testing::TestContainer box;
  auto block = fm::make_object<fmexcel::CFlExcelWriteCtrl>();
  ASSERT_NE(box.add_from_stream(block.get(), "Loaded", stream.get()), nullptr);
  fm::DispatchDriver d(fm::ComPtr<IDispatch>(block->self_dispatch()));
  Variant v;
  d.get("CurrentColumn", &v);
  EXPECT_EQ(fm::describe(v), "BSTR \"C\"");
  d.get("CurrentRow", &v);
  EXPECT_EQ(fm::describe(v), "I4 7");
  d.get("Value", &v);
  EXPECT_EQ(fm::describe(v), "BSTR \"abc\"");
  // The page's default loaded: no formatting.
  EXPECT_FALSE(block->format_set());
  box.remove("Loaded");
}

}  // namespace
