/*
 * Tests the lookup and switch blocks, which find an input in a table given as an array or as the
 * name of a delimited file. The lookup block returns the matching value and its row, and the
 * switch block fires the output of the matching case or the default. Each run puts the table,
 * clears the trace and then puts the input, so the returned trace belongs to that input alone.
 * Blocks keep their outputs between runs, and several tests rely on this to show that a failure
 * changes nothing. Files are written below the machine root, and stored state travels through a
 * property bag.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "math/blocks/ArrayValues.h"
#include "math/blocks/SwitchLookupCtrls.h"
#include "math/blocks/SwitchLookupPages.h"
#include "math/blocks/tests/MathBlockScene.h"
#include "math/blocks/FmMathClasses.h"
#include "platform/com/ClassRegistry.h"
#include "platform/services/MachineRoot.h"
#include "testing/Deliverables.h"

namespace {

using namespace fmmath;
using namespace fmmath::testing;

// Reads the status the block holds at the time of the call. Where a run and this text are
// compared, the run is stored in a variable first, because argument evaluation order is not fixed.
template <class T>
std::string failed(Scene<T>& s) {
  const std::string c = std::to_string(s.block->status_code());
  const std::string& text = s.block->status_text();
  return "ValidateGroup(1), ErrorOut(self," + c + ",\"" + text + "\"), ErrorOccurred(" + c + ",\"" + text +
         "\"), ControlOut";
}

// Lists the groups from first to last, leaving out the one whose output fired: groups(4, 12, 6)
// names 4, 5 and 7 to 12. The default of -1 matches no group used here, so nothing is left out.
std::string groups(int first, int last, int except = -1) {
  std::string out;
  for (int g = first; g <= last; ++g)
    if (g != except) out += "ValidateGroup(" + std::to_string(g) + "), ";
  return out;
}

// A file in the machine root, by its Windows name.
std::string write_file(const std::string& windows_name, const std::string& content) {
  // The Windows name is mapped to a host path and returned unchanged, ready to be put as a table.
  // Binary mode keeps "\n" and "\r\n" exactly as written, and an existing file is replaced.
  const std::filesystem::path host = fm::map_path(windows_name);
  std::filesystem::create_directories(host.parent_path());
  std::ofstream(host, std::ios::binary) << content;
  return windows_name;
}

// Key-value rows: first index 0 the keys, 1 the values.
template <class K>
fm::Variant rows(VARTYPE vt, const std::vector<K>& keys, const std::vector<K>& values) {
  // Each dimension is given as its count and lower bound. K must be the C++ type that matches vt,
  // since elements are written in place, and values needs at least as many entries as keys.
  fm::SafeArray a = fm::SafeArray::create(vt, {{2, 0}, {static_cast<ULONG>(keys.size()), 0}});
  for (LONG j = 0; j < static_cast<LONG>(keys.size()); ++j) {
    *a.at<K>({0, j}) = keys[static_cast<std::size_t>(j)];
    *a.at<K>({1, j}) = values[static_cast<std::size_t>(j)];
  }
  return fm::Variant(std::move(a));
}

// Has the same layout as rows, but text elements are BSTRs, so each goes through write_element
// instead of being assigned in place.
fm::Variant text_rows(const std::vector<std::string>& keys, const std::vector<std::string>& values) {
  fm::SafeArray a = fm::SafeArray::create(VT_BSTR, {{2, 0}, {static_cast<ULONG>(keys.size()), 0}});
  for (LONG j = 0; j < static_cast<LONG>(keys.size()); ++j) {
    const LONG k[2] = {0, j}, v[2] = {1, j};
    write_element(a.get(), VT_BSTR, k, fm::Variant(keys[static_cast<std::size_t>(j)]));
    write_element(a.get(), VT_BSTR, v, fm::Variant(values[static_cast<std::size_t>(j)]));
  }
  return fm::Variant(std::move(a));
}

// Wires the block at once, so that look can return the events of a run. The table is put before
// the trace is cleared, which keeps the events of that put out of the result.
struct LookupScene : Scene<CFMLookupCtrl> {
  LookupScene() { wire(); }
  // Looks input up in the table; the trace of the run.
  std::string look(const fm::Variant& table, const fm::Variant& input) {
    put("LookupTable", table);
    box.clear_trace();
    put("Input", input);
    return trace();
  }
};

// ---- FMLookup on tables --------------------------------------------------------------------------------------------

TEST(Lookup, NumericKeysByTheirType) {
  struct Case {
    const char* what;
    fm::Variant table;
    double input;
    const char* value;  // "" for no match
    LONG index;
  };
  // The input is converted to the key type before comparing. For UI1 keys 300.5 becomes 300, whose
  // low byte is 300 - 256 = 44, the key in row 1. R4 keys go the other way: 0.1f widened to double
  // is not equal to 0.1, so nothing matches.
  const Case cases[] = {
      {"R8 keys compare exactly", rows<double>(VT_R8, {1, 2, 3}, {10, 20, 30}), 2.9, "", 0},
      {"I4 keys truncate the input", rows<std::int32_t>(VT_I4, {1, 2, 3}, {10, 20, 30}), 2.9, "I4 20", 1},
      {"I4 keys toward zero", rows<std::int32_t>(VT_I4, {-2, -1}, {7, 8}), -1.7, "I4 8", 1},
      {"I2 keys", rows<std::int16_t>(VT_I2, {5, 6}, {1, 2}), 6.99, "I2 2", 1},
      {"UI1 keys by the low byte", rows<std::uint8_t>(VT_UI1, {4, 44}, {1, 2}), 300.5, "I1 2", 1},
      {"UI4 values come out signed", rows<std::uint32_t>(VT_UI4, {1}, {4294967295u}), 1.0, "I4 -1", 0},
      {"R4 keys widened", rows<float>(VT_R4, {0.5f, 0.1f}, {1, 2}), 0.1, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LookupScene s;
    // A marker no row can produce, so the checks can tell an index that was left alone from a
    // match in row 0.
    s.put("MapIndex", fm::Variant(-9));
    const std::string trace = s.look(c.table, fm::Variant(c.input));
    // An empty expected text marks the rows that must not match. There the run fails and both
    // outputs keep what they had before.
    if (*c.value) {
      EXPECT_EQ(trace, kRun);
      EXPECT_EQ(fm::describe(s.get("Value")), c.value);
      EXPECT_EQ(s.get("MapIndex").lVal, c.index);
    } else {
      EXPECT_EQ(s.block->status_code(), TYPE_E_TYPEMISMATCH);
      EXPECT_EQ(trace, failed(s));
      EXPECT_EQ(fm::describe(s.get("Value")), "R8 0");
      EXPECT_EQ(s.get("MapIndex").lVal, -9);
    }
  }
}

TEST(Lookup, TextTablesAndCase) {
  LookupScene s;
  const fm::Variant table = text_rows({"x", "abc", "5"}, {"1", "two", "five"});
  // Case is ignored until CaseSensitive is put to true, so "ABC" finds "abc".
  EXPECT_EQ(s.look(table, fm::Variant("ABC")), kRun);
  EXPECT_EQ(fm::describe(s.get("Value")), "BSTR \"two\"");
  EXPECT_EQ(s.get("MapIndex").lVal, 1);
  // A number put as the input is turned into its text, which stays in Input.
  s.look(table, fm::Variant(5));
  EXPECT_EQ(fm::describe(s.get("Value")), "BSTR \"five\"");
  EXPECT_EQ(fm::describe(s.get("Input")), "BSTR \"5\"");
  s.put("CaseSensitive", fm::Variant(true));
  { const std::string t = s.look(table, fm::Variant("ABC")); EXPECT_EQ(t, failed(s)); }
  EXPECT_EQ(s.block->status_code(), TYPE_E_TYPEMISMATCH);
  // The failed search leaves both outputs from the previous match, "five" in row 2.
  EXPECT_EQ(fm::describe(s.get("Value")), "BSTR \"five\"");
  EXPECT_EQ(s.get("MapIndex").lVal, 2);
}

TEST(Lookup, TableRefusals) {
  struct Case {
    const char* what;
    fm::Variant table;
    HRESULT code;
  };
  // What the table is decides the code: a wrong kind of value or element, a wrong number of
  // dimensions, an empty file name and a missing file are told apart. The input plays no part in
  // these failures.
  const Case cases[] = {
      {"a number", fm::Variant(3), TYPE_E_TYPEMISMATCH},
      {"one dimension", vector_of<double>(VT_R8, {1, 2}), E_INVALIDARG},
      {"element type", fm::Variant(fm::SafeArray::create(VT_VARIANT, {{2}, {2}})), TYPE_E_TYPEMISMATCH},
      {"empty name", fm::Variant(""), hr_of(0x80070002)},
      {"missing file", fm::Variant("C:\\nowhere\\t.csv"), hr_of(0x8007001E)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LookupScene s;
    const std::string trace = s.look(c.table, fm::Variant(1.0));
    EXPECT_EQ(s.block->status_code(), c.code);
    EXPECT_EQ(trace, failed(s));
  }
}

// ---- The lookup table file -----------------------------------------------------------------------------------------

TEST(Lookup, TheFileDecidesItsMode) {
  // One scene serves all the blocks below, so the outputs of one file are still there when the
  // next is read.
  LookupScene s;
  {
    SCOPED_TRACE("a first line without the delimiter is skipped; numbers follow");
    const std::string f = write_file("C:\\tables\\numbers.csv", "key and value\n1, 10\n2,20 \nx,30\n3,\n4,40\n");
    s.look(fm::Variant(f), fm::Variant(4.0));
    EXPECT_EQ(fm::describe(s.get("Value")), "R8 40");
    // The rows kept are 1, 2 and 4, so key 4 has index 2: the index counts rows, not lines of the
    // file.
    EXPECT_EQ(s.get("MapIndex").lVal, 2);  // "x,30" and "3," give no row
    { const std::string t = s.look(fm::Variant(f), fm::Variant(3.0)); EXPECT_EQ(t, failed(s)); }
  }
  {
    SCOPED_TRACE("a first line of text makes the whole file text");
    const std::string f = write_file("C:\\tables\\words.csv", "1,one\r\n1,2\r\n red , 5 \r\n,empty key\r\nnovalue,\r\n");
    s.look(fm::Variant(f), fm::Variant("red"));
    EXPECT_EQ(fm::describe(s.get("Value")), "BSTR \"5\"");
    // Blanks around key and value are trimmed, so " red , 5 " is found as "red". It is the third
    // row after "1,one" and "1,2".
    EXPECT_EQ(s.get("MapIndex").lVal, 2);
    s.look(fm::Variant(f), fm::Variant(""));
    // An empty key is a valid row and can be found, while a line with an empty value, such as
    // "novalue,", gives no row.
    EXPECT_EQ(fm::describe(s.get("Value")), "BSTR \"empty key\"");
    { const std::string t = s.look(fm::Variant(f), fm::Variant("novalue")); EXPECT_EQ(t, failed(s)); }
  }
  {
    SCOPED_TRACE("600 rows give 512");
    std::string text;
    for (int i = 0; i < 600; ++i) text += std::to_string(i) + "," + std::to_string(i * 2) + "\n";
    const std::string f = write_file("C:\\tables\\long.csv", text);
    EXPECT_EQ(s.look(fm::Variant(f), fm::Variant(511)), kRun);
    // Rows 0 to 511 are kept. Key 512 would be the next row, and looking it up fails as if it were
    // not in the file.
    EXPECT_EQ(s.get("MapIndex").lVal, 511);
    { const std::string t = s.look(fm::Variant(f), fm::Variant(512)); EXPECT_EQ(t, failed(s)); }
  }
  {
    SCOPED_TRACE("a line over 255 characters is read as several");
    const std::string f = write_file("C:\\tables\\wide.csv", "a,b\n" + std::string(255, 'k') + "tail,rest\n");
    s.look(fm::Variant(f), fm::Variant("tail"));
    EXPECT_EQ(fm::describe(s.get("Value")), "BSTR \"rest\"");
    // The first 255 characters are read as a line of their own and hold no delimiter, so they give
    // no row. The remainder, "tail,rest", becomes row 1 after "a,b".
    EXPECT_EQ(s.get("MapIndex").lVal, 1);
  }
  {
    SCOPED_TRACE("a file without rows leaves the outputs");
    const std::string f = write_file("C:\\tables\\none.csv", "no delimiter here\n");
    // Sets an index that the earlier files did not leave behind, so an untouched output can be
    // recognised after the run.
    s.put("MapIndex", fm::Variant(77));
    // Finding no rows is not an error, unlike a search without a match: the run completes
    // normally.
    EXPECT_EQ(s.look(fm::Variant(f), fm::Variant(1)), kRun);
    EXPECT_EQ(s.get("MapIndex").lVal, 77);
  }
}

TEST(Lookup, StoredTable) {
  auto bag = fm::ole::PropertyBag::create();
  {
    Scene<CFMLookupCtrl> s(false);
    s.put("LookupTable", text_rows({"a", "b", "c"}, {"1", "2", "3"}));
    // 59 is the character code of the semicolon.
    s.put("Delimiter", fm::Variant(59));
    fm::ComPtr<IPersistPropertyBag> persist;
    ASSERT_EQ(s.block->QueryInterface(IID_IPersistPropertyBag, reinterpret_cast<void**>(persist.put())), S_OK);
    ASSERT_EQ(persist->Save(bag.get(), TRUE, TRUE), S_OK);
  }
  // 8200 is 0x2008, VT_ARRAY combined with VT_BSTR, so the loader knows the element type before it
  // reads the list.
  EXPECT_EQ(bag->ReadProperty("LookupType").to_i4(), 8200);
  EXPECT_EQ(bag->ReadProperty("ListLength").to_i4(), 3);
  // The first number in the name is 0 for keys and 1 for values, the second is the row.
  EXPECT_EQ(bag->ReadProperty("LookupList_0_2").to_text(), "c");
  EXPECT_EQ(bag->ReadProperty("LookupList_1_0").to_text(), "1");
  EXPECT_EQ(bag->ReadProperty("Delimiter").to_i4(), 59);
  std::vector<std::string> names = bag->names();
  // Two header entries, three rows of two elements and LookupTable make nine. The type and length
  // come ahead of the elements, and the pairs are written row by row.
  const std::vector<std::string> tail(names.end() - 9, names.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"LookupType", "ListLength", "LookupList_0_0", "LookupList_1_0",
                                            "LookupList_0_1", "LookupList_1_1", "LookupList_0_2", "LookupList_1_2",
                                            "LookupTable"}));
  // For an array the table property itself is stored empty. The list entries carry the content,
  // and the load below rebuilds the array from them.
  EXPECT_EQ(bag->ReadProperty("LookupTable").to_text(), "");
  Scene<CFMLookupCtrl> loaded(true, bag.get());
  loaded.wire();
  loaded.put("Input", fm::Variant("b"));
  EXPECT_EQ(fm::describe(loaded.get("Value")), "BSTR \"2\"");
  EXPECT_EQ(fm::describe(loaded.get("LookupTable")).substr(0, 10), "ARRAY|BSTR");
}

TEST(Lookup, TablePageRoundTrips) {
  Scene<CFMLookupCtrl> s;
  s.put("LookupTable", rows<double>(VT_R8, {1, 2.5}, {10, 20}));
  auto page = fm::make_object<CFMLookupListPropPage>();
  IUnknown* objects[] = {s.block->unknown()};
  ASSERT_EQ(page->SetObjects(1, objects), S_OK);
  EXPECT_EQ(page->text(CFMLookupListPropPage::IDC_TABLE), "1,10\r\n2.5,20\r\n");
  // Filling the fields from the block must not count as an edit.
  EXPECT_EQ(page->IsPageDirty(), S_FALSE);
  // Covers three cases in one text: blanks to trim, a line without a delimiter, which is dropped,
  // and a last line without a line end, which still counts.
  page->type(CFMLookupListPropPage::IDC_TABLE, " red , 5 \r\nno row\r\nblue,6");
  ASSERT_EQ(page->Apply(), S_OK);
  s.wire();
  s.box.clear_trace();
  s.put("Input", fm::Variant("blue"));
  EXPECT_EQ(fm::describe(s.get("Value")), "BSTR \"6\"");
  page->type(CFMLookupListPropPage::IDC_TABLE, "7,70\r\n8,80\r\n");
  ASSERT_EQ(page->Apply(), S_OK);
  // The page picks the element type from the content: a table of numbers only becomes R8, while
  // the words typed before gave text.
  EXPECT_EQ(fm::describe(s.get("LookupTable")).substr(0, 8), "ARRAY|R8");
  page->type(CFMLookupListPropPage::IDC_TABLE, "nothing");
  ASSERT_EQ(page->Apply(), S_OK);
  // Text without a single row does not give an empty array but an empty text.
  EXPECT_EQ(fm::describe(s.get("LookupTable")), "BSTR \"\"");

  // A file name shows the file's delimited lines; the general page shows a table as nothing.
  s.put("LookupTable", fm::Variant(write_file("C:\\t\\l.csv", "head\n1,2  \n")));
  auto again = fm::make_object<CFMLookupListPropPage>();
  ASSERT_EQ(again->SetObjects(1, objects), S_OK);
  // The heading has no delimiter and is not shown, trailing blanks are cut, and the line end
  // becomes "\r\n" for the edit field.
  EXPECT_EQ(again->text(CFMLookupListPropPage::IDC_TABLE), "1,2\r\n");
  s.put("LookupTable", rows<double>(VT_R8, {1}, {2}));
  auto general = fm::make_object<CFMLookupPropPage>();
  ASSERT_EQ(general->SetObjects(1, objects), S_OK);
  EXPECT_EQ(general->text(CFMLookupPropPage::IDC_FILENAME), "");
  general->select(CFMLookupPropPage::IDC_DELIMITER, 3);
  ASSERT_EQ(general->Apply(), S_OK);
  // The fourth entry of the delimiter list, index 3, stands for the semicolon.
  EXPECT_EQ(s.get("Delimiter").lVal, 59);
  // The file name field was empty on Apply, and that must not overwrite a table the page cannot
  // show.
  EXPECT_EQ(fm::describe(s.get("LookupTable")).substr(0, 8), "ARRAY|R8");  // unchanged
}

// ---- FMSwitch ------------------------------------------------------------------------------------------------------

struct SwitchScene : Scene<CFMSwitchCtrl> {
  SwitchScene() { wire(); }
  std::string flip(const fm::Variant& table, const fm::Variant& value) {
    put("LookupTable", table);
    box.clear_trace();
    put("Value", value);
    return trace();
  }
};

TEST(Switch, CasesAndDefault) {
  SwitchScene s;
  const fm::Variant list = vector_of<double>(VT_R8, {1, 2, 3});
  // Output n belongs to group 3 + n and the default to group 12. The third case fires Output3, so
  // group 6 is missing from the list.
  EXPECT_EQ(s.flip(list, fm::Variant(3.0)), "Output3(3), " + groups(4, 12, 6) + kRun);
  EXPECT_EQ(s.flip(list, fm::Variant(4.0)), "DefaultOut(4), " + groups(4, 11) + kRun);
  // Falling through to the default is a normal result and not an error.
  EXPECT_EQ(s.block->status_code(), S_OK);
  // Only the first eight cases count.
  const fm::Variant ten = vector_of<std::int32_t>(VT_I4, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
  // The value 7 is the eighth entry, so it reaches Output8, whose group is 11. The value 8 is the
  // ninth entry and goes to the default although the list contains it.
  EXPECT_EQ(s.flip(ten, fm::Variant(7)), "Output8(7), " + groups(4, 12, 11) + kRun);
  EXPECT_EQ(s.flip(ten, fm::Variant(8)), "DefaultOut(8), " + groups(4, 11) + kRun);
  {
    const std::string trace = s.flip(fm::Variant(2), fm::Variant(1));
    // A table that is neither an array nor a text fails before any output is chosen. No event
    // fires, so all nine groups are validated.
    EXPECT_EQ(trace, groups(4, 12) + failed(s));
    EXPECT_EQ(s.block->status_code(), TYPE_E_TYPEMISMATCH);
  }
  {
    const std::string trace = s.flip(list, fm::Variant("abc"));
    // Here the default does fire and its group is left out, yet the run still ends in the error
    // for a text compared with numbers.
    EXPECT_EQ(trace, "DefaultOut(\"abc\"), " + groups(4, 11) + failed(s));
    EXPECT_EQ(s.block->status_code(), TYPE_E_TYPEMISMATCH);
  }
  {
    const std::string trace = s.flip(fm::Variant(""), fm::Variant(1));
    EXPECT_EQ(trace, "DefaultOut(1), " + groups(4, 11) + failed(s));
    EXPECT_EQ(s.block->status_code(), hr_of(0x80070002));
  }
}

TEST(Switch, CaseListFile) {
  SwitchScene s;
  s.put("Delimiter", fm::Variant(59));
  const std::string f = write_file("C:\\cases\\abc.txt", " a ; b;c\n");
  // Blanks around " b" are trimmed and "b" is the second case, so Output2 fires and group 5 is
  // left out.
  EXPECT_EQ(s.flip(fm::Variant(f), fm::Variant("B")), "Output2(\"B\"), " + groups(4, 12, 5) + kRun);
  EXPECT_EQ(fm::describe(s.get("Value")), "BSTR \"B\"");  // compared in lower case, kept as put
  // Lines after the eighth case are not read; numbers make a numeric list.
  const std::string g = write_file("C:\\cases\\n.txt", "1;2;3\n4;5\n6\n7;8;9\n");
  // The cases run on across lines: 1 to 3, 4 and 5, 6, then 7 and 8 fill the eight places. The 9
  // on the same last line is already too many.
  EXPECT_EQ(s.flip(fm::Variant(g), fm::Variant(8.0)), "Output8(8), " + groups(4, 12, 11) + kRun);
  EXPECT_EQ(s.flip(fm::Variant(g), fm::Variant(9.0)), "DefaultOut(9), " + groups(4, 11) + kRun);
  const std::string trace = s.flip(fm::Variant("C:\\cases\\missing.txt"), fm::Variant(1));
  EXPECT_EQ(trace, "DefaultOut(1), " + groups(4, 11) + failed(s));
  EXPECT_EQ(s.block->status_code(), hr_of(0x8007001E));
}

TEST(Switch, StoredListAndPage) {
  auto bag = fm::ole::PropertyBag::create();
  {
    Scene<CFMSwitchCtrl> s(false);
    s.put("LookupTable", vector_of<double>(VT_R8, {1.5, 2}));
    fm::ComPtr<IPersistPropertyBag> persist;
    ASSERT_EQ(s.block->QueryInterface(IID_IPersistPropertyBag, reinterpret_cast<void**>(persist.put())), S_OK);
    ASSERT_EQ(persist->Save(bag.get(), TRUE, TRUE), S_OK);
  }
  // 8197 is 0x2005, VT_ARRAY combined with VT_R8.
  EXPECT_EQ(bag->ReadProperty("LookupType").to_i4(), 8197);
  EXPECT_EQ(bag->ReadProperty("ListLength").to_i4(), 2);
  // A case list has one dimension, so its entries carry a single index, and they keep their number
  // type.
  EXPECT_EQ(fm::describe(bag->ReadProperty("LookupList_0")), "R8 1.5");
  Scene<CFMSwitchCtrl> loaded(false, bag.get());
  auto page = fm::make_object<CFMSwitchListPropPage>();
  IUnknown* objects[] = {loaded.block->unknown()};
  ASSERT_EQ(page->SetObjects(1, objects), S_OK);
  EXPECT_EQ(page->text(CFMSwitchListPropPage::IDC_TABLE), "1.5\r\n2\r\n");
  page->type(CFMSwitchListPropPage::IDC_TABLE, "a, b\r\n\r\nc");
  ASSERT_EQ(page->Apply(), S_OK);
  auto again = fm::make_object<CFMSwitchListPropPage>();
  ASSERT_EQ(again->SetObjects(1, objects), S_OK);
  // The page splits typed lines at the delimiter, trims the parts and drops the blank line, then
  // shows one case per line.
  EXPECT_EQ(again->text(CFMSwitchListPropPage::IDC_TABLE), "a\r\nb\r\nc\r\n");
}

TEST(Switch, TablePagesShowAFileAsFarAsTheBlockReadsIt) {
  std::string many;
  // Lines without a delimiter alternate with rows, so a page that counted lines read instead of
  // rows kept would stop too early.
  for (int i = 0; i < 1000; ++i) many += "no row\n" + std::to_string(i) + "," + std::to_string(i) + "\n";
  const std::string file = write_file("C:\\t\\many.csv", many);
  auto lines_of = [](const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  };
  Scene<CFMLookupCtrl> lookup;
  lookup.put("LookupTable", fm::Variant(file));
  auto rows_page = fm::make_object<CFMLookupListPropPage>();
  IUnknown* lookups[] = {lookup.block->unknown()};
  ASSERT_EQ(rows_page->SetObjects(1, lookups), S_OK);
  const std::string rows_shown = rows_page->text(CFMLookupListPropPage::IDC_TABLE);
  EXPECT_EQ(lines_of(rows_shown), kMaxLookupRows);
  // Rows start at 0, so the last one shown is 511 when 512 are kept. The nine characters are its
  // seven plus the line end.
  EXPECT_EQ(rows_shown.substr(rows_shown.size() - 9), "511,511\r\n");

  Scene<CFMSwitchCtrl> flip(false);
  flip.put("LookupTable", fm::Variant(file));
  auto cases_page = fm::make_object<CFMSwitchListPropPage>();
  IUnknown* flips[] = {flip.block->unknown()};
  ASSERT_EQ(cases_page->SetObjects(1, flips), S_OK);
  // The same file is cut at the much lower limit of the switch block, the eight cases tested
  // above.
  EXPECT_EQ(lines_of(cases_page->text(CFMSwitchListPropPage::IDC_TABLE)), kMaxCases);
}

// Both pages, the general one first; the table pages have ProgIDs of their own.
TEST(Switch, Registration) {
  ASSERT_EQ(fm::testing::register_deliverables({"FmMathCtrl"}), S_OK);
  struct Case {
    const char* control;
    const char* general;
    const char* list;
    const char* list_prog_id;
  };
  const Case cases[] = {
      {"FMSwitch", "{46482E20-5C9E-11D3-ABF8-0050DA0D35AC}", "{7A40F8DA-A771-428A-941F-208FBCF4DFA8}",
       "FmMathCtrl.CFMSwitchListPropPage"},
      {"FMLookup", "{46482E24-5C9E-11D3-ABF8-0050DA0D35AC}", "{40DE7CDF-94CD-479D-8419-98AF1DF360BA}",
       "FmMathCtrl.CFMLookupListPropPage"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    const std::vector<CLSID> pages = fmmath_classes().control_class(c.control).pages;
    // Asserted because the checks below index both entries.
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(fm::guid_string(pages[0]), c.general);
    EXPECT_EQ(fm::guid_string(pages[1]), c.list);
    CLSID clsid{};
    // The list pages are registered under the prefix FmMathCtrl, while the controls use FMMATHCTRL
    // and a version suffix.
    ASSERT_EQ(CLSIDFromProgID(fm::utf8_to_utf16(c.list_prog_id).c_str(), &clsid), S_OK);
    EXPECT_EQ(clsid, pages[1]);
    ASSERT_EQ(CLSIDFromProgID(fm::utf8_to_utf16(std::string("FMMATHCTRL.") + c.control + "Ctrl.1").c_str(), &clsid),
              S_OK);
  }
}

}  // namespace
