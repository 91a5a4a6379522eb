// The spreadsheet stand-in through late-bound calls, as the blocks drive it: cells and their types, the files it
// saves and opens, refused addresses and names, and the questions it asks.
#include <gtest/gtest.h>

#include <minizip/zip.h>

#include <cmath>
#include <cstdio>
#include <fstream>

#include "platform/com/ClassRegistry.h"
#include "platform/com/Dispatch.h"
#include "platform/com/SafeArray.h"
#include "platform/services/Files.h"
#include "platform/services/MachineRoot.h"
#include "platform/standins/sheet/SheetModel.h"
#include "platform/standins/sheet/SheetTesting.h"
#include "platform/win/MessageBox.h"
#include "testing/Deliverables.h"

namespace {

using fm::ComPtr;
using fm::DispatchDriver;
using fm::Variant;

// What a refused or failed call answers, whether the cause is a bad address, an unreadable file, a
// stopped save or a closed workbook. It is a failure of the call, unlike kNA below, which is an
// error value that a cell can hold, save and give back like a number or a text.
constexpr HRESULT kSheetError = static_cast<HRESULT>(0x800A03EC);
constexpr SCODE kNA = static_cast<SCODE>(0x800A07FA);

// One call's result as a driver over the object it returned.
DispatchDriver object_of(const Variant& v) {
  // EXPECT rather than ASSERT, because gtest's fatal checks need a function that returns void.
  // After a wrong type the test goes on with a driver over a null pointer, so the first failure
  // reported is the one to look at.
  EXPECT_EQ(v.vt, VT_DISPATCH);
  return DispatchDriver(ComPtr<IDispatch>(v.vt == VT_DISPATCH ? v.pdispVal : nullptr));
}

// Views the vector as the plain VARIANT array that the driver takes, without copying. This rests
// on Variant adding no size to VARIANT; with an extra field the second element would be read from
// the wrong place. The vector must outlive the span, which holds for a temporary just until the
// end of the full call expression.
std::span<const VARIANT> span_of(const std::vector<Variant>& v) {
  return {static_cast<const VARIANT*>(v.data()), v.size()};
}
// The span points at the argument itself, so a temporary such as one(Variant("Nope")) may be used
// inside a single call but not stored for a later one.
std::span<const VARIANT> one(const Variant& v) { return {static_cast<const VARIANT*>(&v), 1}; }

// Arguments go by position, so optional ones that are left out still need a placeholder to keep
// the later ones in their places.
std::vector<Variant> missing(int n) { return std::vector<Variant>(static_cast<std::size_t>(n), Variant::missing()); }

// Drives the application as a late-bound client would: start() creates an instance, and the other
// helpers walk from it to workbooks, sheets and ranges by dispatch number.
// TheCallLogShowsEachCallWithItsArguments pairs several numbers with names, such as 572 with
// Application.Workbooks and 682 with Workbooks.Open. Helpers that return an object expect S_OK and
// print the fault text; call_hr, open_hr and save_as hand back the HRESULT, for calls that may be
// meant to fail.
class SheetApp : public ::testing::Test {
 protected:
  // The reset comes first because tests compare absolute figures: live and created instances, and
  // the "#1" in the call log. Registration must succeed before start() can find the class by its
  // ProgID, hence the fatal check.
  void SetUp() override {
    fmsheet::reset();
    ASSERT_EQ(fm::testing::register_deliverables({"FmSheetApp"}), S_OK);
    std::filesystem::create_directories(fm::map_path("C:\\d"));
  }

  // Looks the class up by ProgID, creates it through COM and runs it, so registration and the
  // class factory are exercised too. Two calls give two separate applications, which lets a test
  // save with one and read back with the other.
  DispatchDriver start() {
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromProgID(u"Excel.Application", &clsid), S_OK);
    ComPtr<IDispatch> app;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, 7, IID_IDispatch, app.put_void()), S_OK);
    EXPECT_EQ(OleRun(app.get()), S_OK);
    return DispatchDriver(app);
  }
  // Reads a property whose value is an object; an empty index reads it without arguments. The
  // driver is taken by non-const reference, so a temporary cannot be passed, and tests name each
  // object on the way down (app, books, book, sheets, sheet) instead of nesting the calls.
  static DispatchDriver get(DispatchDriver& d, DISPID id, std::vector<Variant> index = {}) {
    Variant v;
    EXPECT_EQ(d.get(id, &v, span_of(index)), S_OK) << d.fault().description;
    return object_of(v);
  }
  static DispatchDriver call(DispatchDriver& d, DISPID id, std::vector<Variant> args) {
    Variant v;
    EXPECT_EQ(d.call(id, span_of(args), &v), S_OK) << d.fault().description;
    return object_of(v);
  }
  // Returns the HRESULT without checking it, so the same helper serves calls that should succeed
  // and calls that should be refused.
  static HRESULT call_hr(DispatchDriver& d, DISPID id, std::vector<Variant> args, Variant* result = nullptr) {
    return d.call(id, span_of(args), result);
  }
  // Passes the name and 12 placeholders, 13 arguments in all. The call log test expects exactly
  // "missing x12", so changing the count here breaks it.
  static HRESULT open_hr(DispatchDriver& books, const std::string& name, Variant* out) {
    std::vector<Variant> args{Variant(name)};
    for (Variant& m : missing(12)) args.push_back(m);
    return call_hr(books, 682, args, out);
  }
  static DispatchDriver open(DispatchDriver& books, const std::string& name) {
    Variant v;
    EXPECT_EQ(open_hr(books, name, &v), S_OK) << books.fault().description;
    return object_of(v);
  }
  // Builds 11 arguments: the name, 5 left out, the value 3 in seventh place, then 4 left out. The
  // HRESULT is returned unchecked because one test expects the save to be refused.
  static HRESULT save_as(DispatchDriver& book, const std::string& name) {
    std::vector<Variant> args{Variant(name)};
    for (Variant& m : missing(5)) args.push_back(m);
    args.push_back(Variant(3));
    for (Variant& m : missing(4)) args.push_back(m);
    return call_hr(book, 284, args);
  }
  // With b empty, a is passed alone and may be one cell or a whole block such as "A1:B3";
  // otherwise a and b are the two corners.
  static DispatchDriver range(DispatchDriver& sheet, const std::string& a, const std::string& b = {}) {
    return b.empty() ? get(sheet, 197, {Variant(a)}) : get(sheet, 197, {Variant(a), Variant(b)});
  }
  // Takes the driver by value, so the result of range() can be passed straight in. A single cell
  // gives a plain value, a larger block a two-dimensional array that element() reads.
  static Variant value(DispatchDriver range) {
    Variant v;
    EXPECT_EQ(range.get(6, &v), S_OK) << range.fault().description;
    return v;
  }
  // A new workbook's first sheet.
  DispatchDriver new_sheet(DispatchDriver& app, DispatchDriver* book_out = nullptr) {
    DispatchDriver books = get(app, 572);
    // Number 181 adds to a collection; other tests call it on the sheets and the charts too, with
    // a different count of arguments.
    DispatchDriver book = call(books, 181, {Variant(-4167)});
    if (book_out) *book_out = book;
    DispatchDriver sheets = get(book, 494);
    // Found by name, so this relies on a new workbook calling its first sheet "Sheet1".
    return get(sheets, 170, {Variant("Sheet1")});
  }
  static std::string file_bytes(const std::string& windows) {
    return fm::read_whole_file(fm::map_path(windows)).value_or("<none>");
  }
};

// The first sheet as xlsx2csv, another reader of these files, prints it ("<failed>" when it fails).
std::string csv_of(const std::string& windows) {
  // The command goes through a shell; the quotes keep a mapped path with spaces in one piece.
  const std::string command = "xlsx2csv '" + fm::map_path(windows).string() + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "<failed>";
  std::string csv;
  char buf[4096];
  while (fgets(buf, sizeof buf, pipe)) csv += buf;
  // A non-zero exit gives "<failed>", which includes the shell not finding xlsx2csv. A machine
  // without the tool therefore fails these tests instead of skipping them.
  return pclose(pipe) == 0 ? csv : "<failed>";
}

// Row and column count from 1 within the block that was read, not within the sheet: for a block
// that starts at A2, element (1, 1) is A2.
Variant element(const Variant& array, LONG row, LONG column) {
  Variant v;
  const LONG idx[2] = {row, column};
  EXPECT_EQ(SafeArrayGetElement(array.parray, idx, &v), S_OK);
  return v;
}

// ---- Cells and files -----------------------------------------------------------------------------------------------

TEST_F(SheetApp, ValuesSavedAndOpenedByANewInstanceKeepTheirTypes) {
  DispatchDriver app = start();
  DispatchDriver book;
  DispatchDriver sheet = new_sheet(app, &book);
  // Each pair is an element count and a lower bound: 3 rows from 1 and 2 columns from 1. That is
  // why the loop below adds 1 to its zero-based r and c.
  fm::SafeArray put = fm::SafeArray::create(VT_VARIANT, {{3, 1}, {2, 1}});
  const Variant cells[3][2] = {{Variant(1.5), Variant("x")},
                               {Variant(true), Variant::error(kNA)},
                               {Variant(), Variant(static_cast<std::int32_t>(7))}};
  for (LONG r = 0; r < 3; ++r)
    for (LONG c = 0; c < 2; ++c) {
      const LONG idx[2] = {r + 1, c + 1};
      ASSERT_EQ(SafeArrayPutElement(put.get(), idx, &cells[r][c]), S_OK);
    }
  DispatchDriver rect = range(sheet, "A1", "B3");
  ASSERT_EQ(rect.put(6, Variant(std::move(put))), S_OK);
  ASSERT_EQ(save_as(book, "C:\\d\\out.xlsx"), S_OK) << book.fault().description;

  // The first application is still alive here, hence the count of 2. Reading through a second one
  // shows what the file holds, not what the first kept in memory.
  DispatchDriver other = start();
  EXPECT_EQ(fmsheet::live_instances(), 2);
  DispatchDriver books = get(other, 572);
  // The directory and file name differ in case from the saved ones, so this also checks that paths
  // are matched without regard to case.
  DispatchDriver opened = open(books, "c:\\D\\OUT.xlsx");
  DispatchDriver sheets = get(opened, 494);
  DispatchDriver read = get(sheets, 170, {Variant(1)});
  const Variant all = value(range(read, "A1:B3"));
  ASSERT_EQ(all.vt, VT_ARRAY | VT_VARIANT);
  // Types as they come back: the 32-bit integer 7 is now a double, true is the COM value -1, the
  // error keeps its code, and the cell put as an empty Variant stays empty.
  const std::string expect[3][2] = {{"R8 1.5", "BSTR \"x\""}, {"BOOL -1", "ERROR 0x800A07FA"}, {"EMPTY", "R8 7"}};
  for (LONG r = 0; r < 3; ++r)
    for (LONG c = 0; c < 2; ++c) EXPECT_EQ(fm::describe(element(all, r + 1, c + 1)), expect[r][c]) << r << c;
  // Dollar signs are accepted in an address, and one cell comes back as a bare value, not a 1 by 1
  // array.
  EXPECT_EQ(fm::describe(value(range(read, "$B$3"))), "R8 7");

  // What another spreadsheet reader makes of the file.
  EXPECT_EQ(csv_of("C:\\d\\out.xlsx"), "1.5,x\nTRUE,#N/A\n,7\n");
}

TEST_F(SheetApp, ScalarPutFillsTheRangeAndOneDimensionalArraysAreOneRow) {
  DispatchDriver app = start();
  DispatchDriver sheet = new_sheet(app);
  ASSERT_EQ(range(sheet, "A1", "B2").put(6, Variant("k")), S_OK);
  // Three values from index 0 go into the four cells A3:D3. The infinity cannot be kept as a
  // number and becomes an error value, and D3, which has no element, becomes another. The lower
  // bound of 0 must not shift the row: A3 gets the 1.
  fm::SafeArray row = fm::SafeArray::create_vector(VT_R8, 3, 0);
  row.elements<double>()[0] = 1;
  row.elements<double>()[1] = std::numeric_limits<double>::infinity();
  row.elements<double>()[2] = 3;
  ASSERT_EQ(range(sheet, "A3", "D3").put(6, Variant(std::move(row))), S_OK);
  const Variant all = value(range(sheet, "A1", "D3"));
  EXPECT_EQ(fm::describe(element(all, 2, 2)), "BSTR \"k\"");
  EXPECT_EQ(fm::describe(element(all, 1, 3)), "EMPTY");
  EXPECT_EQ(fm::describe(element(all, 3, 1)), "R8 1");
  EXPECT_EQ(fm::describe(element(all, 3, 2)), "ERROR 0x800A07F4");  // #NUM!
  EXPECT_EQ(fm::describe(element(all, 3, 4)), "ERROR 0x800A07FA");  // past the array's end
  EXPECT_EQ(fm::describe(value(range(sheet, "C2"))), "EMPTY");
}

// A package as another program writes it: shared and inline strings, a formula with its cached number, a cell
// without a reference, an error cell, the second sheet active.
void write_zip(const std::filesystem::path& path, const std::vector<std::pair<std::string, std::string>>& parts) {
  // APPEND_STATUS_CREATE starts a new archive, so parts of an earlier file at this path do not
  // survive into it.
  zipFile z = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
  ASSERT_NE(z, nullptr);
  for (const auto& [name, text] : parts) {
    ASSERT_EQ(zipOpenNewFileInZip(z, name.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6), ZIP_OK);
    ASSERT_EQ(zipWriteInFileInZip(z, text.data(), static_cast<unsigned>(text.size())), ZIP_OK);
    ASSERT_EQ(zipCloseFileInZip(z), ZIP_OK);
  }
  ASSERT_EQ(zipClose(z, nullptr), ZIP_OK);
}

std::vector<std::pair<std::string, std::string>> foreign_package(const std::string& sheet2) {
  const std::string ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
  const std::string rns = "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  // activeTab counts from 0, so 1 makes "Data" the active sheet. The shared strings count from 0
  // too: 0 is "alpha", and 1 is the runs "be" and "ta" joined to "beta", with the phonetic text
  // "x" left out.
  return {
      {"_rels/.rels", "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                      "<Relationship Id=\"rId1\" Type=\"" + rel + "officeDocument\" Target=\"xl/workbook.xml\"/>"
                      "</Relationships>"},
      {"xl/workbook.xml", "<workbook " + ns + " " + rns + "><bookViews><workbookView activeTab=\"1\"/></bookViews>"
                          "<sheets><sheet name=\"First\" sheetId=\"1\" r:id=\"rId1\"/>"
                          "<sheet name=\"Data\" sheetId=\"2\" r:id=\"rId2\"/></sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels",
       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<Relationship Id=\"rId1\" Type=\"" + rel + "worksheet\" Target=\"worksheets/a.xml\"/>"
       "<Relationship Id=\"rId2\" Type=\"" + rel + "worksheet\" Target=\"/xl/worksheets/b.xml\"/>"
       "<Relationship Id=\"rId3\" Type=\"" + rel + "sharedStrings\" Target=\"strings.xml\"/></Relationships>"},
      {"xl/strings.xml", "<sst " + ns + "><si><t>alpha</t></si><si><r><t>be</t></r><r><t>ta</t></r>"
                         "<rPh><t>x</t></rPh></si></sst>"},
      {"xl/worksheets/a.xml", "<worksheet " + ns + "><sheetData/></worksheet>"},
      {"xl/worksheets/b.xml", sheet2},
  };
}

TEST_F(SheetApp, PackagesOfOtherProgramsReadRight) {
  const std::string ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
  // A cell without a reference follows the one before it: the inline string after A2 lands in B2,
  // and the error after D2 in E2. The jump from B2 to D2 leaves C2 empty. The second row has no
  // number and so becomes row 3, with its one cell in A3.
  write_zip(fm::map_path("C:\\d\\foreign.xlsx"),
            foreign_package("<worksheet " + ns + "><sheetData><row r=\"2\">"
                            "<c r=\"A2\" t=\"s\"><v>1</v></c><c t=\"inlineStr\"><is><t>in line</t></is></c>"
                            "<c r=\"D2\"><f>SUM(1,2)</f><v>3</v></c><c t=\"e\"><v>#DIV/0!</v></c>"
                            "<c r=\"F2\" t=\"b\"><v>1</v></c></row><row><c t=\"s\"><v>0</v></c></row>"
                            "</sheetData></worksheet>"));
  DispatchDriver app = start();
  DispatchDriver books = get(app, 572);
  // The returned driver is dropped at once; the application itself keeps the workbook open, so the
  // active sheet can be asked for next.
  open(books, "C:\\d\\foreign.xlsx");
  DispatchDriver active = get(app, 307);
  Variant name;
  ASSERT_EQ(active.get(110, &name), S_OK);
  EXPECT_EQ(fm::describe(name), "BSTR \"Data\"");
  const Variant all = value(range(active, "A2", "F3"));
  // Column numbers within A2:F2. D2 gives its stored result 3, not its formula, and the error text
  // #DIV/0! becomes an error value.
  const std::pair<LONG, const char*> row2[] = {{1, "BSTR \"beta\""}, {2, "BSTR \"in line\""}, {3, "EMPTY"},
                                              {4, "R8 3"}, {5, "ERROR 0x800A07D7"}, {6, "BOOL -1"}};
  for (const auto& [column, text] : row2) EXPECT_EQ(fm::describe(element(all, 1, column)), text) << column;
  EXPECT_EQ(fm::describe(element(all, 2, 1)), "BSTR \"alpha\"");  // the row after row 2
}

TEST_F(SheetApp, FilesThatAreNoWorkbooksFailTheOpen) {
  const auto path = [](const char* n) { return fm::map_path(std::string("C:\\d\\") + n); };
  { std::ofstream(path("text.xlsx")) << "just some text\n"; }
  // A good workbook whose bytes are cut in half below. A zip keeps its directory at the end, so
  // the shortened file starts like a package but cannot be listed.
  ASSERT_EQ(fmsheet::write_fixture(path("whole.xlsx"), {{"Sheet1", {{"A1", Variant(1.0), {}}}}}), "");
  const std::string whole = *fm::read_whole_file(path("whole.xlsx"));
  ASSERT_EQ(fm::replace_file_atomically(path("truncated.xlsx"), whole.substr(0, whole.size() / 2)), 0u);
  const std::string ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
  // The cell is closed by the end tag of its row, so the XML itself is broken. The next two
  // packages are well-formed and fail on their content: "1x" begins like a number but is not one,
  // and string index 9 points past a table of two.
  write_zip(path("malformed.xlsx"), foreign_package("<worksheet " + ns + "><sheetData><row><c><v>1</v></row>"));
  write_zip(path("badnumber.xlsx"),
            foreign_package("<worksheet " + ns + "><sheetData><row><c><v>1x</v></c></row></sheetData></worksheet>"));
  write_zip(path("badstring.xlsx"), foreign_package("<worksheet " + ns + "><sheetData><row><c t=\"s\"><v>9</v></c>"
                                                    "</row></sheetData></worksheet>"));
  write_zip(path("noparts.xlsx"), {{"readme.txt", "hello"}});
  {
    // A sheet part that unpacks to more than 256 MiB, though it packs small.
    auto parts = foreign_package("");
    // Drops xl/worksheets/b.xml from the list so that it can be added just once, in pieces, when
    // the archive is reopened for appending.
    parts.pop_back();
    write_zip(path("huge.xlsx"), parts);
    zipFile z = zipOpen(path("huge.xlsx").c_str(), APPEND_STATUS_ADDINZIP);
    ASSERT_NE(z, nullptr);
    ASSERT_EQ(zipOpenNewFileInZip(z, "xl/worksheets/b.xml", nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 1),
              ZIP_OK);
    const std::string spaces(1 << 20, ' ');
    // 257 blocks of 1 MiB make 257 MiB, one more than kMaxPartBytes allows. Writing one block
    // repeatedly avoids holding the whole part in memory, and spaces pack down to a small file.
    for (int i = 0; i < 257; ++i)
      ASSERT_EQ(zipWriteInFileInZip(z, spaces.data(), static_cast<unsigned>(spaces.size())), ZIP_OK);
    ASSERT_EQ(zipCloseFileInZip(z), ZIP_OK);
    ASSERT_EQ(zipClose(z, nullptr), ZIP_OK);
  }

  DispatchDriver app = start();
  DispatchDriver books = get(app, 572);
  // All eight names go through the same Workbooks object, so one failed open must not disturb the
  // next.
  for (const char* name : {"missing.xlsx", "text.xlsx", "truncated.xlsx", "malformed.xlsx", "badnumber.xlsx",
                           "badstring.xlsx", "noparts.xlsx", "huge.xlsx"}) {
    Variant out;
    EXPECT_EQ(open_hr(books, std::string("C:\\d\\") + name, &out), kSheetError) << name;
    EXPECT_NE(books.fault().description.find(name), std::string::npos) << books.fault().description;
    // The huge part is also no valid XML, so the HRESULT alone would not show which check stopped
    // it. The text proves that it was the size limit.
    if (std::string(name) == "huge.xlsx") {
      EXPECT_NE(books.fault().description.find("too large"), std::string::npos);
    }
    EXPECT_EQ(out.vt, VT_EMPTY);
  }
  // Starts at -1 so that a call that leaves it unwritten cannot pass for a count of 0. The 0 shows
  // that no failed open left a workbook behind.
  LONG count = -1;
  EXPECT_EQ(books.get_as<VT_I4>(118, &count), S_OK);
  EXPECT_EQ(count, 0);
}

TEST_F(SheetApp, CellsBeyondTheAddressLimitsOfAFileAreKept) {
  // IW is column 257 (9 x 26 + 23), one past IV, the last column that a range address may name.
  // The fixture puts a value where the client cannot reach it.
  ASSERT_EQ(fmsheet::write_fixture(fm::map_path("C:\\d\\wide.xlsx"),
                                   {{"Sheet1", {{"A1", Variant(1.0), {}}, {"IW2", Variant(5.0), {}}}}}),
            "");
  DispatchDriver app = start();
  DispatchDriver books = get(app, 572);
  DispatchDriver book = open(books, "C:\\d\\wide.xlsx");
  DispatchDriver sheets = get(book, 494);
  DispatchDriver sheet = get(sheets, 170, {Variant(1)});
  // Changes a reachable cell and saves over the same file. The value in IW2 must survive this even
  // though it cannot be addressed.
  ASSERT_EQ(range(sheet, "A1").put(6, Variant(2.0)), S_OK);
  ASSERT_EQ(call_hr(book, 283, {}), S_OK);
  const std::string csv = csv_of("C:\\d\\wide.xlsx");
  // Guards the substr below, where size() - 3 would wrap round for a shorter text.
  ASSERT_GT(csv.size(), 3u);
  EXPECT_EQ(csv.substr(0, 2), "2,");
  EXPECT_EQ(csv.substr(csv.size() - 3), ",5\n");
}

TEST_F(SheetApp, BadAddressesAndUnknownSheetsAreRefused) {
  DispatchDriver app = start();
  DispatchDriver book;
  DispatchDriver sheet = new_sheet(app, &book);
  // Each breaks one rule: row 0, column 257, row 65537, no text, digits before letters, letters
  // after the digits, a doubled dollar sign. IV65536 below is the far corner that must still be
  // accepted.
  for (const char* address : {"A0", "IW1", "A65537", "", "1A", "A1B", "$$A1"}) {
    Variant v;
    const Variant arg(address);
    EXPECT_EQ(sheet.get(197, &v, one(arg)), kSheetError) << address;
    EXPECT_FALSE(sheet.fault().description.empty());
  }
  EXPECT_EQ(fm::describe(value(range(sheet, "IV65536"))), "EMPTY");
  DispatchDriver sheets = get(book, 494);
  Variant v;
  const Variant unknown("Nowhere");
  EXPECT_EQ(sheets.get(170, &v, one(unknown)), kSheetError);
  // Sheets count from 1 and a new workbook has one, so 2 is the first number past the end.
  const Variant beyond(2);
  EXPECT_EQ(sheets.get(170, &v, one(beyond)), kSheetError);
}

TEST_F(SheetApp, SheetNamesFollowTheRules) {
  DispatchDriver app = start();
  DispatchDriver book;
  DispatchDriver first = new_sheet(app, &book);
  DispatchDriver sheets = get(book, 494);
  DispatchDriver added = call(sheets, 181, missing(4));
  Variant name;
  ASSERT_EQ(added.get(110, &name), S_OK);
  EXPECT_EQ(fm::describe(name), "BSTR \"Sheet2\"");
  // The field taken tells whether the rename succeeds. "sheet1" and "SHEET1" clash with the first
  // sheet because case is ignored. The two long names have 31 and 32 characters, the last length
  // allowed and the first refused.
  struct Case {
    const char* name;
    bool taken;
  } cases[] = {{"", false},       {"sheet1", false},       {"SHEET1", false}, {"a:b", false}, {"a\\b", false},
               {"a/b", false},    {"a?b", false},          {"a*b", false},    {"a[b", false}, {"a]b", false},
               {"x234567890123456789012345678901", true}, {"x2345678901234567890123456789012", false},
               {"Results", true}};
  // The same sheet is renamed again and again, so the order matters: "Results" comes last and is
  // the name checked afterwards.
  for (const Case& c : cases) EXPECT_EQ(added.put(110, Variant(c.name)) == S_OK, c.taken) << c.name;
  ASSERT_EQ(added.get(110, &name), S_OK);
  EXPECT_EQ(fm::describe(name), "BSTR \"Results\"");
  EXPECT_EQ(first.put(110, Variant("results")), kSheetError);
}

// ---- Saving and the questions ----------------------------------------------------------------------------------

TEST_F(SheetApp, AStoppedOrRefusedSaveKeepsTheOldFile) {
  ASSERT_EQ(fmsheet::write_fixture(fm::map_path("C:\\d\\keep.xlsx"), {{"Sheet1", {{"A1", Variant("old"), {}}}}}), "");
  const std::string before = file_bytes("C:\\d\\keep.xlsx");
  DispatchDriver app = start();
  DispatchDriver books = get(app, 572);
  DispatchDriver book = open(books, "C:\\d\\keep.xlsx");
  DispatchDriver sheets = get(book, 494);
  DispatchDriver sheet = get(sheets, 170, {Variant(1)});
  ASSERT_EQ(range(sheet, "A1").put(6, Variant("new")), S_OK);

  // Applies to one save: the next is stopped before the rename, while the last save in this test
  // goes through with no further setup.
  fmsheet::stop_next_save_before_rename();
  EXPECT_EQ(call_hr(book, 283, {}), kSheetError);
  EXPECT_EQ(file_bytes("C:\\d\\keep.xlsx"), before);

  // Another workbook saved over it: the user is asked, and No keeps it.
  DispatchDriver other;
  new_sheet(app, &other);
  fm::dialog_answer_next(IDNO, "keep.xlsx");
  EXPECT_EQ(save_as(other, "C:\\d\\keep.xlsx"), kSheetError);
  EXPECT_EQ(file_bytes("C:\\d\\keep.xlsx"), before);
  // The overwrite question defaults to No, so accepting the default keeps the existing file.
  EXPECT_EQ(fm::dialog_records().back().default_answer, IDNO);
  // One directory entry means that neither attempt left a temporary file beside the target. The
  // count needs C:\d to hold nothing else when the test begins.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(fm::map_path("C:\\d")), {}), 1);

  // The stopped save did not lose the change in memory; the same workbook can simply be saved
  // again.
  EXPECT_EQ(call_hr(book, 283, {}), S_OK);
  EXPECT_NE(file_bytes("C:\\d\\keep.xlsx"), before);
}

TEST_F(SheetApp, SaveAsFilenameAsksTheFileSaveDialog) {
  DispatchDriver app = start();
  fm::dialog_answer_next(fm::DialogAnswer{IDOK, "C:\\d\\chosen.xlsx"});
  Variant name;
  ASSERT_EQ(call_hr(app, 1076, missing(5), &name), S_OK);
  EXPECT_EQ(fm::describe(name), "BSTR \"C:\\d\\chosen.xlsx\"");
  EXPECT_EQ(fm::dialog_records().back().kind, "FileSave");
  // Cancel is not an error: the call still returns S_OK but gives a Boolean False instead of a
  // text. A client must look at the type before using the result as a file name.
  fm::dialog_answer_next(IDCANCEL);
  ASSERT_EQ(call_hr(app, 1076, missing(5), &name), S_OK);
  EXPECT_EQ(fm::describe(name), "BOOL 0");
}

TEST_F(SheetApp, ClosingOrQuittingAChangedWorkbookAsksToSave) {
  DispatchDriver app = start();
  DispatchDriver book;
  DispatchDriver sheet = new_sheet(app, &book);
  DispatchDriver cell = range(sheet, "A1");
  ASSERT_EQ(cell.put(6, Variant(2.0)), S_OK);
  // No closes the workbook without writing it, and the close itself succeeds. The default here is
  // Yes, the opposite of the overwrite question, so in both cases the default answer keeps the
  // user's data.
  fm::dialog_answer_next(IDNO, "Book1");
  EXPECT_EQ(call_hr(book, 277, missing(3)), S_OK);
  EXPECT_EQ(fm::dialog_records().back().default_answer, IDYES);
  Variant gone;
  EXPECT_EQ(cell.get(6, &gone), kSheetError);  // closed

  DispatchDriver second;
  DispatchDriver sheet2 = new_sheet(app, &second);
  ASSERT_EQ(range(sheet2, "B2").put(6, Variant(5.0)), S_OK);
  // The answers are queued in the order of the questions: first whether to save, then, since this
  // new workbook has no file yet, where to. The zero pending answers below show that quitting
  // asked both.
  fm::dialog_answer_next(IDYES, "Book2");
  fm::dialog_answer_next(fm::DialogAnswer{IDOK, "C:\\d\\quit.xlsx"});
  EXPECT_EQ(call_hr(app, 302, {}), S_OK);
  EXPECT_EQ(fm::dialog_pending_answers(), 0u);
  EXPECT_TRUE(fm::file_exists(fm::map_path("C:\\d\\quit.xlsx")));
}

TEST_F(SheetApp, TheCallLogShowsEachCallWithItsArguments) {
  ASSERT_EQ(fmsheet::write_fixture(fm::map_path("C:\\d\\in.xlsx"), {{"Sheet1", {}}}), "");
  DispatchDriver app = start();
  ASSERT_EQ(app.put(558, Variant(true)), S_OK);
  DispatchDriver books = get(app, 572);
  DispatchDriver first = open(books, "c:\\d\\in.xlsx");
  DispatchDriver again = open(books, "C:\\D\\IN.XLSX");
  EXPECT_EQ(first.object(), again.object());  // a held file answers with its workbook
  // Makes one call fail by name. The second Save succeeds, and both appear in the log alike, since
  // it records calls and not their results.
  fmsheet::fail_next("Workbook.Save");
  EXPECT_EQ(call_hr(first, 283, {}), kSheetError);
  EXPECT_EQ(first.fault().description, "The call failed.");
  EXPECT_EQ(call_hr(first, 283, {}), S_OK);
  // The paths are logged as the client wrote them, although both opens reached the same workbook.
  // A run of left-out arguments is folded into one count.
  EXPECT_EQ(fmsheet::call_log_text(),
            "#1 Application.Visible = BOOL TRUE\n"
            "#1 Application.Workbooks\n"
            "#1 Workbooks.Open(BSTR \"c:\\d\\in.xlsx\", missing x12)\n"
            "#1 Workbooks.Open(BSTR \"C:\\D\\IN.XLSX\", missing x12)\n"
            "#1 Workbook.Save()\n"
            "#1 Workbook.Save()");
}

TEST_F(SheetApp, EachCreationIsANewInstance) {
  {
    // Both drivers must go out of scope before the next check: releasing them ends the instances,
    // so the live count falls to 0 while the count of those created stays at 2.
    DispatchDriver a = start();
    DispatchDriver b = start();
    EXPECT_NE(a.object(), b.object());
    EXPECT_EQ(fmsheet::live_instances(), 2);
  }
  EXPECT_EQ(fmsheet::live_instances(), 0);
  EXPECT_EQ(fmsheet::instances_created(), 2);
}

// ---- Cell formats ------------------------------------------------------------------------------------------------

TEST(SheetPalette, NamedColoursSitAtTheirIndicesAndEveryEntryIsDistinct) {
  // Colours are written as 0xRRGGBB: index 3 is pure red, index 5 pure blue.
  const std::pair<int, std::uint32_t> named[] = {{1, 0x000000}, {2, 0xFFFFFF}, {3, 0xFF0000}, {5, 0x0000FF},
                                                 {6, 0xFFFF00}, {10, 0x008000}, {15, 0xC0C0C0}, {16, 0x808080}};
  for (const auto& [index, rgb] : named) EXPECT_EQ(fmsheet::palette_colour(index), rgb) << index;
  // The round trip also proves that the entries differ. If two held the same colour, looking it up
  // could give just one of their indices, and the other would fail.
  for (int i = 1; i <= fmsheet::kPaletteSize; ++i) EXPECT_EQ(fmsheet::palette_index_of(fmsheet::palette_colour(i)), i);
  // An index past the palette gives 0, which is also black, the colour at index 1. The colour
  // alone cannot show that an index was out of range.
  EXPECT_EQ(fmsheet::palette_colour(57), 0u);
  EXPECT_EQ(fmsheet::palette_index_of(0x123456), 0);
}

TEST_F(SheetApp, FormatsAreSavedAndReadBackByANewInstance) {
  {
    DispatchDriver app = start();
    DispatchDriver book;
    DispatchDriver sheet = new_sheet(app, &book);
    DispatchDriver cells = range(sheet, "A1", "B2");
    ASSERT_EQ(cells.put(6, Variant(1.5)), S_OK);
    DispatchDriver font = get(cells, 146);
    // Font and fill are separate objects over the same cells, and both use number 97 for their
    // colour index. Which object receives the call decides what is coloured.
    DispatchDriver fill = get(cells, 129);
    for (DISPID flag : {96, 101, 106}) ASSERT_EQ(font.put(flag, Variant(true)), S_OK);
    ASSERT_EQ(font.put(97, Variant(3)), S_OK);
    ASSERT_EQ(fill.put(97, Variant(5)), S_OK);
    // A formatted blank cell keeps its format too; a refused index changes nothing.
    DispatchDriver blank = range(sheet, "C3");
    DispatchDriver blank_font = get(blank, 146);
    ASSERT_EQ(blank_font.put(101, Variant(true)), S_OK);
    EXPECT_EQ(fill.put(97, Variant(57)), kSheetError);
    EXPECT_EQ(font.put(97, Variant(0)), kSheetError);
    ASSERT_EQ(save_as(book, "C:\\d\\styled.xlsx"), S_OK);
  }
  // The formatted but empty C3 widens the sheet to three rows and three columns, hence the
  // trailing commas and the row of blanks.
  EXPECT_EQ(csv_of("C:\\d\\styled.xlsx"), "1.5,1.5,\n1.5,1.5,\n,,\n");
  DispatchDriver app = start();
  DispatchDriver books = get(app, 572);
  DispatchDriver book = open(books, "C:\\d\\styled.xlsx");
  DispatchDriver sheets = get(book, 494);
  DispatchDriver sheet = get(sheets, 170, {Variant("Sheet1")});
  // Expected readings. B2 has everything set, C3 just italic, and D4 was not touched and shows the
  // defaults. Underline is put as true but read as the number 2, with -4142 for none. An unset
  // font colour reads -4105 and an unset fill -4142.
  struct Case {
    const char* cell;
    const char* bold;
    const char* italic;
    const char* underline;
    const char* colour;
    const char* fill;
  } cases[] = {{"B2", "BOOL -1", "BOOL -1", "I4 2", "I4 3", "I4 5"},
               {"C3", "BOOL 0", "BOOL -1", "I4 -4142", "I4 -4105", "I4 -4142"},
               {"D4", "BOOL 0", "BOOL 0", "I4 -4142", "I4 -4105", "I4 -4142"}};
  for (const Case& c : cases) {
    DispatchDriver cell = range(sheet, c.cell);
    DispatchDriver font = get(cell, 146);
    DispatchDriver fill = get(cell, 129);
    Variant v;
    const std::pair<DispatchDriver*, std::pair<DISPID, const char*>> expected[] = {
        {&font, {96, c.bold}}, {&font, {101, c.italic}}, {&font, {106, c.underline}}, {&font, {97, c.colour}},
        {&fill, {97, c.fill}}};
    for (const auto& [object, member] : expected) {
      ASSERT_EQ(object->get(member.first, &v), S_OK);
      EXPECT_EQ(fm::describe(v), member.second) << c.cell << " " << member.first;
    }
  }
}

TEST(SheetAxis, AutomaticLimitsStepByOneTwoOrFive) {
  // The limits are multiples of a step of 1, 2 or 5 times a power of ten, and the range takes in
  // 0. For -4 and 9 a step of 2 gives -4 to 10; for 1e6 and -1 a step of 2e5 gives -2e5 to 1e6;
  // for 0.35 a step of 0.05 ends exactly there. No numbers, or zeros alone, give 0 to 1 so that
  // the axis has a length.
  struct Case {
    std::vector<double> numbers;
    double lo, hi;
  } cases[] = {{{3, 12, 27}, 0, 30}, {{-4, 9}, -4, 10}, {{}, 0, 1}, {{0, 0}, 0, 1}, {{-7, -3}, -7, 0},
               {{0.35}, 0, 0.35}, {{100}, 0, 100}, {{1e6, -1}, -2e5, 1e6}};
  for (const Case& c : cases) {
    const auto [lo, hi] = fmsheet::automatic_limits(c.numbers);
    EXPECT_DOUBLE_EQ(lo, c.lo) << c.numbers.size();
    EXPECT_DOUBLE_EQ(hi, c.hi) << c.numbers.size();
  }
}

// ---- Chart sheets ------------------------------------------------------------------------------------------------

// The wizard's eleven arguments: a source range, six short integers, three texts and the last left out.
std::vector<Variant> wizard(DispatchDriver& source, int gallery, int format, int plot_by, int legend,
                            const char* title = "T") {
  // Builds the 16-bit type by hand, so that the chart call meets short integers and not the 32-bit
  // ones used elsewhere. The range reaches to -32768, enough for gallery numbers such as -4169.
  const auto i2 = [](int v) {
    Variant r;
    r.vt = VT_I2;
    r.iVal = static_cast<SHORT>(v);
    return r;
  };
  Variant range;
  range.vt = VT_DISPATCH;
  // object() gives a bare pointer, and clearing a VT_DISPATCH value releases one reference. The
  // AddRef gives the Variant a reference of its own; without it the range would be released once
  // too often.
  range.pdispVal = source.object();
  range.pdispVal->AddRef();
  return {std::move(range), i2(gallery), i2(format), i2(plot_by), i2(0), i2(0), i2(legend), Variant(title),
          Variant("C"), Variant("V"), Variant::missing()};
}

TEST_F(SheetApp, ChartSheetsAreSavedAndReadBackByANewInstance) {
  // Not all arguments come back as given. Gallery -4100 reads as 3 and -4103 as 1, while -4169
  // stays. Formats 5 of type 3 and 3 of type 2 are kept, but format 3 of type 4 reads as 1. In
  // plot_by 1 means rows and 2 columns; fixed puts a maximum of 50 on the value axis.
  struct Case {
    int gallery, format, plot_by, legend;
    bool fixed;
    const char* read_back;
  } cases[] = {
      {3, 5, 2, 1, true, "Chart1: type 3 format 5 by columns of Sheet1!A1:B3, legend, titles \"T\" \"C\" \"V\", "
                         "limits auto 50"},
      {4, 3, 2, 1, false, "Chart1: type 4 format 1 by columns of Sheet1!A1:B3, legend, titles \"T\" \"C\" \"V\", "
                          "limits auto auto"},
      {2, 3, 1, 0, true, "Chart1: type 2 format 3 by rows of Sheet1!A1:B3, no legend, titles \"T\" \"C\" \"V\", "
                         "limits auto 50"},
      {-4100, 2, 2, 1, false, "Chart1: type 3 format 1 by columns of Sheet1!A1:B3, legend, titles \"T\" \"C\" "
                              "\"V\", limits auto auto"},
      {-4103, 1, 2, 1, false, "Chart1: type 1 format 1 by columns of Sheet1!A1:B3, legend, titles \"T\" \"C\" "
                              "\"V\", limits auto auto"},
      {-4169, 1, 2, 1, true, "Chart1: type -4169 format 1 by columns of Sheet1!A1:B3, legend, titles \"T\" \"C\" "
                             "\"V\", limits auto 50"},
  };
  for (const Case& c : cases) {
    {
      DispatchDriver app = start();
      DispatchDriver book;
      DispatchDriver sheet = new_sheet(app, &book);
      DispatchDriver cells = range(sheet, "A1", "B3");
      ASSERT_EQ(cells.put(6, Variant(2.0)), S_OK);
      DispatchDriver charts = get(book, 121);
      DispatchDriver chart = call(charts, 181, missing(3));
      Variant v;
      ASSERT_EQ(chart.call(196, span_of(wizard(cells, c.gallery, c.format, c.plot_by, c.legend)), &v), S_OK)
          << chart.fault().description;
      if (c.fixed) {
        DispatchDriver axis = call(chart, 23, {Variant(2), Variant(1)});
        ASSERT_EQ(axis.put(35, Variant(50.0)), S_OK);
      }
      ASSERT_EQ(save_as(book, "C:\\d\\chart.xlsx"), S_OK);
    }
    // The block above has released the first application and its workbook, so the description
    // below can come from the file alone.
    DispatchDriver app = start();
    DispatchDriver books = get(app, 572);
    DispatchDriver book = open(books, "C:\\d\\chart.xlsx");
    DispatchDriver charts = get(book, 121);
    LONG count = 0;
    ASSERT_EQ(charts.get_as<VT_I4>(118, &count), S_OK);
    EXPECT_EQ(count, 1);
    // Asked for in lower case although the chart is "Chart1": charts, too, are found without
    // regard to case.
    DispatchDriver chart = get(charts, 170, {Variant("chart1")});
    EXPECT_EQ(fmsheet::describe_chart(chart.object()), c.read_back) << c.gallery;
    // The data stays readable beside the chart.
    EXPECT_EQ(csv_of("C:\\d\\chart.xlsx"), "2,2\n2,2\n2,2\n");
    // Each round saves to the same name. With the file left in place, the next save would raise
    // the overwrite question, for which no answer is queued.
    std::filesystem::remove(fm::map_path("C:\\d\\chart.xlsx"));
  }
}

TEST_F(SheetApp, ChartCallsThatMeanNothingAreRefused) {
  DispatchDriver app = start();
  DispatchDriver book;
  DispatchDriver sheet = new_sheet(app, &book);
  DispatchDriver cells = range(sheet, "A1", "A3");
  DispatchDriver charts = get(book, 121);
  DispatchDriver chart = call(charts, 181, missing(3));
  Variant v;
  EXPECT_EQ(charts.get(170, &v, one(Variant("Nope"))), kSheetError);
  EXPECT_EQ(chart.call(196, span_of(wizard(cells, 7, 1, 2, 1)), &v), kSheetError);    // no chart type
  EXPECT_EQ(chart.call(196, span_of(wizard(cells, 2, 11, 2, 1)), &v), kSheetError);   // bar has ten formats
  EXPECT_EQ(chart.call(196, span_of(wizard(cells, 4, 1, 3, 1)), &v), kSheetError);    // rows or columns
  // Still the settings of a fresh chart: the three refused calls changed nothing, not even the
  // gallery or format that was valid in itself.
  EXPECT_EQ(fmsheet::describe_chart(chart.object()),
            "Chart1: type 4 format 1 by columns of nothing, legend, titles \"\" \"\" \"\", limits auto auto");
  EXPECT_EQ(chart.put(110, Variant("sheet1")), kSheetError);  // a worksheet's name
  // Axis type 1 is refused, while type 2, asked for next, gives the axis whose limits are tested.
  EXPECT_EQ(chart.call(23, span_of({Variant(1), Variant(1)}), &v), kSheetError);
  DispatchDriver axis = call(chart, 23, {Variant(2), Variant(1)});
  EXPECT_EQ(axis.put(33, Variant(std::nan(""))), kSheetError);
  // Turned off, an automatic limit keeps the value it had come to.
  ASSERT_EQ(cells.put(6, Variant(-3.0)), S_OK);
  ASSERT_EQ(chart.call(196, span_of(wizard(cells, 4, 1, 2, 1)), &v), S_OK);
  // With all data at -3 the automatic limits are -3 and 0. Turning the automatic minimum off
  // freezes it at -3, so the later change to -30 does not move it. The maximum stays automatic and
  // is 0 both times, because the range takes in 0.
  ASSERT_EQ(axis.put(34, Variant(false)), S_OK);
  ASSERT_EQ(cells.put(6, Variant(-30.0)), S_OK);
  double minimum = 0, maximum = 0;
  ASSERT_EQ(axis.get_as<VT_R8>(33, &minimum), S_OK);
  ASSERT_EQ(axis.get_as<VT_R8>(35, &maximum), S_OK);
  EXPECT_EQ(minimum, -3);
  EXPECT_EQ(maximum, 0);
}

}  // namespace
