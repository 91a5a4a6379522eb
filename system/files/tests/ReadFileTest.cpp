// FMReadFile stepping through files: the position kept between runs, the end of the file, moving the position,
// switching files, the failures with their codes, and the stored settings.
#include "system/files/ReadFileCtrl.h"
#include "system/files/DelimitedText.h"
#include "system/files/WriteFileCtrl.h"

#include "system/tests/SystemScene.h"
#include "platform/com/Memory.h"
#include "platform/com/SafeArray.h"
#include "platform/ole/PropertyBag.h"
#include "platform/services/MachineRoot.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>

namespace {

using fmsystem::testing::Scene;
using fmsystem::CFMReadFileCtrl;

void write_file(const std::string& windows_path, const std::string& text) {
  const auto host = fm::map_path(windows_path);
  std::filesystem::create_directories(host.parent_path());
  std::ofstream(host, std::ios::binary) << text;
}

std::string shown(const fm::Variant& v) {
  if (v.vt == VT_EMPTY) return "empty";
  if (!(v.vt & VT_ARRAY)) return *v.to_text();
  std::string s = "(";
  for (ULONG i = 0; i < fm::safearray_count(v.parray); ++i) {
    const double* d = static_cast<const double*>(v.parray->pvData);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s%g", i ? " " : "", d[i]);
    s += (v.vt & VT_TYPEMASK) == VT_R8 ? buf : (i ? " " : "") + fm::bstr_to_utf8(static_cast<BSTR*>(v.parray->pvData)[i]);
  }
  return s + ")";
}

struct Reader : Scene<CFMReadFileCtrl> {
  explicit Reader(const char* file = "C:\\data\\five.txt", LONG lines = 1) {
    wire();
    put("LinesToRead", fm::Variant(lines));
    put("InvalidProperty", fm::Variant(0x10001));  // ControlIn wired: inputs wait for it
    put("FileName", fm::Variant(file));
    box.clear_trace();
  }
  // One run: the value, EndOfFile, LineCount and StatusCode.
  std::string read() {
    put("ControlIn", fm::Variant(true));
    return shown(get("Value")) + (get("EndOfFile").boolVal ? " eof" : "") + " @" +
           std::to_string(*get("LineCount").to_i4()) + " " + std::to_string(*get("StatusCode").to_i4());
  }
};

class ReadFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file("C:\\data\\five.txt", "1\r\n2\r\n3\r\n4\r\n5\r\n");
    write_file("C:\\data\\other.txt", "a\r\nb\r\nc\r\n");
  }
};

TEST_F(ReadFileTest, StepsThroughAFileAndFindsItsEnd) {
  Reader r("C:\\data\\five.txt", 2);
  EXPECT_EQ(r.read(), "(1 2) @2 0");
  EXPECT_EQ(r.trace(), fmsystem::testing::kRun);
  EXPECT_EQ(r.read(), "(3 4) @4 0");
  EXPECT_EQ(r.read(), "5 eof @5 0");
  EXPECT_EQ(r.read(), "empty eof @5 0");

  Reader all("C:\\data\\five.txt", 0);
  EXPECT_EQ(all.read(), "(1 2 3 4 5) eof @5 0");

  // Taking exactly the lines that are left does not yet see the end; the next read does.
  Reader exact("C:\\data\\five.txt", 5);
  EXPECT_EQ(exact.read(), "(1 2 3 4 5) @5 0");
  EXPECT_EQ(exact.read(), "empty eof @5 0");
}

TEST_F(ReadFileTest, MovingThePosition) {
  Reader r;
  r.put("LineCount", fm::Variant(10));
  EXPECT_EQ(r.read(), "empty eof @5 -2147024872");
  r.put("LineCount", fm::Variant(3));
  EXPECT_EQ(r.read(), "4 @4 0");

  // A position that never matches the lines taken rewinds every read: the first line three times.
  Reader n;
  n.put("LineCount", fm::Variant(-2));
  EXPECT_EQ(n.read(), "1 @-1 0");
  EXPECT_EQ(n.read(), "1 @0 0");
  EXPECT_EQ(n.read(), "1 @1 0");
  EXPECT_EQ(n.read(), "2 @2 0");
}

TEST_F(ReadFileTest, TwoBlocksKeepTheirOwnPlace) {
  Reader a("C:\\data\\five.txt"), b("C:\\data\\other.txt");
  EXPECT_EQ(a.read(), "1 @1 0");
  EXPECT_EQ(b.read(), "a @1 0");
  EXPECT_EQ(a.read(), "2 @2 0");
  b.put("LineCount", fm::Variant(0));
  EXPECT_EQ(b.read(), "a @1 0");
  EXPECT_EQ(a.read(), "3 @3 0");
}

TEST_F(ReadFileTest, AnotherFileStartsAtTheLastPutLine) {
  Reader r;
  r.read();
  r.read();
  r.read();
  r.put("FileName", fm::Variant("C:\\data\\other.txt"));
  EXPECT_EQ(r.read(), "a @1 0");

  Reader skip;
  skip.put("LineCount", fm::Variant(2));
  EXPECT_EQ(skip.read(), "3 @3 0");
  skip.put("FileName", fm::Variant("C:\\data\\other.txt"));
  EXPECT_EQ(skip.read(), "c @3 0");
}

TEST_F(ReadFileTest, Failures) {
  struct Case {
    const char* file;
    LONG lines;
    HRESULT code;
  } cases[] = {
      {"", 1, static_cast<HRESULT>(0x80070002)},
      {"C:\\data\\missing.txt", 1, static_cast<HRESULT>(0x8007001E)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Reader r(c.file, c.lines);
    r.put("ControlIn", fm::Variant(true));
    EXPECT_EQ(r.trace(), fmsystem::testing::failed_run(c.code));
    EXPECT_EQ(r.get("EndOfFile").boolVal, VARIANT_FALSE);
  }
  // LinesToRead is an upper bound: a count far above the file's lines reads what is there.
  Reader big("C:\\data\\five.txt", INT_MAX);
  EXPECT_EQ(big.read(), "(1 2 3 4 5) eof @5 0");

  // A file far smaller than the matrix it would make (a wide first line above many short ones), or one whose
  // lines hold more than a read may: out of memory before anything that large is made, for any LinesToRead.
  std::string wide;
  for (int i = 0; i < 30000; ++i) wide += "0,";
  wide += "\n";
  for (int i = 0; i < 30000; ++i) wide += "0\n";
  write_file("C:\\data\\wide.txt", wide);
  write_file("C:\\data\\long.txt", std::string(fmsystem::kMaxValueBytes / 4, 'x') + "\n" +
                                          std::string(fmsystem::kMaxValueBytes / 4, 'x') + "\n" +
                                          std::string(fmsystem::kMaxValueBytes / 2, 'x') + "\n");
  const std::pair<const char*, LONG> huge_reads[] = {
      {"C:\\data\\wide.txt", 0}, {"C:\\data\\wide.txt", -1}, {"C:\\data\\wide.txt", 100000}, {"C:\\data\\long.txt", 0}};
  for (const auto& [file, lines] : huge_reads) {
    SCOPED_TRACE(std::string(file) + " " + std::to_string(lines));
    Reader huge(file, lines);
    huge.put("ControlIn", fm::Variant(true));
    EXPECT_EQ(huge.trace(), fmsystem::testing::failed_run(E_OUTOFMEMORY));
    EXPECT_EQ(huge.get("Value").vt, VT_EMPTY);
  }
  Reader narrow("C:\\data\\wide.txt", 1);  // its first line alone is a vector
  EXPECT_EQ(narrow.read().substr(0, 6), "(0 0 0");

  // The result array cannot be made: out of memory, reported, and nothing handed on.
  Reader starved("C:\\data\\five.txt", 2);
  {
    fm::AllocationFailure fail;
    starved.put("ControlIn", fm::Variant(true));
  }
  EXPECT_EQ(starved.trace(), fmsystem::testing::failed_run(E_OUTOFMEMORY));
  EXPECT_EQ(starved.get("Value").vt, VT_EMPTY);

  // A file that does not open leaves the position and EndOfFile as they were.
  Reader moved("C:\\data\\missing.txt");
  moved.put("LineCount", fm::Variant(3));
  EXPECT_EQ(moved.read(), "empty @3 -2147024866");
  Reader at_end("C:\\data\\five.txt", 0);
  at_end.put("LineCount", fm::Variant(2));
  EXPECT_EQ(at_end.read(), "(3 4 5) eof @5 0");
  at_end.put("FileName", fm::Variant("C:\\data\\missing.txt"));
  EXPECT_EQ(at_end.read(), "empty eof @2 -2147024866");  // the new file would have started at line 2
}

TEST_F(ReadFileTest, TrendFilesAndLongLines) {
  write_file("C:\\Kestra\\trend.txt",
             "\"Time\",\"Marker\",\"Saturation\"\r\n1,0,97.5\r\n2,0,97.25\r\n" + std::string(300, 'x') + "\r\n");
  Reader header("C:\\Kestra\\trend.txt");
  EXPECT_EQ(header.read(), "(\"Time\" \"Marker\" \"Saturation\") @1 0");
  EXPECT_EQ(header.read(), "(1 0 97.5) @2 0");

  Reader both("C:\\Kestra\\trend.txt", 2);
  EXPECT_EQ(both.read(), "(\"Time\" \"Marker\" \"Saturation\" 1 0 97.5) @2 0");

  // A line of any length is one line, read whole.
  write_file("C:\\data\\wide.txt", std::string(300, 'x') + "\r\n");
  Reader wide("C:\\data\\wide.txt");
  wide.put("Delimiter", fm::Variant(SHORT{0}));
  EXPECT_EQ(wide.read(), std::string(300, 'x') + " @1 0");
  EXPECT_EQ(wide.read(), "empty eof @1 0");
}

// What the writer writes, the reader reads back in the same shape, however wide its lines.
TEST_F(ReadFileTest, AWideArrayReadsBackWhole) {
  constexpr ULONG kFields = 200, kLines = 3;
  fm::SafeArray a = fm::SafeArray::create(VT_R8, {{kFields}, {kLines}});
  auto e = a.elements<double>();
  for (std::size_t i = 0; i < e.size(); ++i) e[i] = -12345.678912 + 97.3137 * static_cast<double>(i);
  const std::vector<double> written(e.begin(), e.end());
  {
    Scene<fmsystem::CFMWriteFileCtrl> w;
    w.put("FileName", fm::Variant("C:\\data\\wide.csv"));
    w.put("Value", fm::Variant(std::move(a)));
    ASSERT_EQ(w.call("Operate").vt, VT_EMPTY);
  }
  Reader r("C:\\data\\wide.csv", 0);
  r.put("ControlIn", fm::Variant(true));
  const fm::Variant v = r.get("Value");
  ASSERT_EQ(v.vt, VT_ARRAY | VT_R8);
  ASSERT_EQ(v.parray->cDims, 2);
  EXPECT_EQ(fm::safearray_count(v.parray), kFields * kLines);
  LONG ub1 = 0, ub2 = 0;
  SafeArrayGetUBound(v.parray, 1, &ub1);
  SafeArrayGetUBound(v.parray, 2, &ub2);
  EXPECT_EQ(ub1, LONG{kFields - 1});
  EXPECT_EQ(ub2, LONG{kLines - 1});
  const double* read = static_cast<const double*>(v.parray->pvData);
  for (std::size_t i = 0; i < written.size(); ++i) ASSERT_NEAR(read[i], written[i], 0.0005) << i;
  EXPECT_EQ(r.get("LineCount").to_i4(), LONG{kLines});
}

TEST_F(ReadFileTest, RelativeNamesAndOperate) {
  fm::set_current_directory("C:\\data");
  Reader r("other.txt");
  EXPECT_EQ(shown(r.call("Operate")), "a");  // ControlIn is wired and has not come: Operate reads all the same
  EXPECT_EQ(r.trace(), fmsystem::testing::kRun);
  EXPECT_TRUE(FAILED(r.put("EndOfFile", fm::Variant(true))));
}

TEST_F(ReadFileTest, SettingsRoundTrip) {
  auto bag = fm::ole::PropertyBag::create();
  {
    Reader r("C:\\data\\five.txt", 2);
    r.put("Delimiter", fm::Variant(SHORT{0xE9}));
    r.read();
    fm::ComPtr<IPersistPropertyBag> persist;
    ASSERT_EQ(r.block->QueryInterface(IID_IPersistPropertyBag, reinterpret_cast<void**>(persist.put())), S_OK);
    ASSERT_EQ(persist->Save(bag.get(), TRUE, TRUE), S_OK);
  }
  std::vector<std::string> own;
  for (const std::string& n : bag->names())
    if (n.find("Flowmesh") == std::string::npos && n[0] != '_') own.push_back(n);
  EXPECT_EQ(own, (std::vector<std::string>{"LineCount", "LinesToRead", "FileName", "Delimiter"}));
  EXPECT_EQ(bag->ReadProperty("Delimiter").to_i4(), -23);  // the character's code, sign-extended

  Scene<CFMReadFileCtrl> loaded(true, bag.get());
  loaded.wire();
  EXPECT_EQ(loaded.get("LineCount").to_i4(), 2);
  EXPECT_EQ(loaded.get("Delimiter").to_i4(), -23);
  loaded.put("Delimiter", fm::Variant(SHORT{44}));
  loaded.put("ControlIn", fm::Variant(true));
  EXPECT_EQ(shown(loaded.get("Value")), "(3 4)");  // a saved block goes on at the saved line
}

}  // namespace
