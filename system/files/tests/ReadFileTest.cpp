// FMReadFile stepping through files: the position kept between runs, the end of the file, moving the position,
// switching files, the failures with their codes, and the stored settings.
#include "system/files/ReadFileCtrl.h"

#include "system/tests/SystemScene.h"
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
  // No room for that many lines: nothing is read and nothing is wrong.
  Reader big("C:\\data\\five.txt", INT_MAX);
  EXPECT_EQ(big.read(), "empty @0 0");
  big.put("LinesToRead", fm::Variant(1));
  EXPECT_EQ(big.read(), "1 @1 0");
}

TEST_F(ReadFileTest, TrendFilesAndLongLines) {
  write_file("C:\\Kestra\\trend.txt",
             "\"Time\",\"Marker\",\"Saturation\"\r\n1,0,97.5\r\n2,0,97.25\r\n" + std::string(300, 'x') + "\r\n");
  Reader header("C:\\Kestra\\trend.txt");
  EXPECT_EQ(header.read(), "(\"Time\" \"Marker\" \"Saturation\") @1 0");
  EXPECT_EQ(header.read(), "(1 0 97.5) @2 0");

  Reader both("C:\\Kestra\\trend.txt", 2);
  EXPECT_EQ(both.read(), "(\"Time\" \"Marker\" \"Saturation\" 1 0 97.5) @2 0");

  // A line of 300 characters reads as 255, then 45.
  Reader pieces("C:\\Kestra\\trend.txt");
  pieces.put("Delimiter", fm::Variant(SHORT{0}));
  pieces.put("LineCount", fm::Variant(3));
  pieces.put("ControlIn", fm::Variant(true));
  EXPECT_EQ(pieces.get("Value").to_text()->size(), 255u);
  pieces.put("ControlIn", fm::Variant(true));
  EXPECT_EQ(pieces.get("Value").to_text()->size(), 45u);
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
