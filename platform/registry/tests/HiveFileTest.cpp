// Hive files that are damaged or hand-edited: what loads is served, the file is never rewritten, and a report
// names each line that did not load.
#include "platform/registry/Registry.h"

#include "platform/services/Files.h"
#include "platform/services/MachineRoot.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

fs::path machine_hive() { return fm::machine_root() / "registry" / fm::reg::kMachineHiveFile; }

// Writes text as the whole machine hive, then drops the loaded hives so that the next registry
// call parses this text rather than answering from memory. The ASSERT leaves only this helper when
// the write fails; the calling test runs on.
void put_hive(const std::string& text) {
  fs::create_directories(machine_hive().parent_path());
  ASSERT_EQ(fm::replace_file_atomically(machine_hive(), text), ERROR_SUCCESS);
  fm::reg::forget_loaded_hives();
}

// Builds a path of depth nested keys named K: 3 gives K\K\K. A depth of 0 still gives one K, since
// the loop only adds levels from the second on.
std::string deep_path(std::size_t depth) {
  std::string p = "K";
  for (std::size_t i = 1; i < depth; ++i) p += "\\K";
  return p;
}

TEST(HiveFile, ADamagedHiveLoadsReadOnlyAndStaysAsItIs) {
  struct Case {
    const char* name;
    std::string text;
    std::string report;  // the line of the report
  };
  const std::string head = "FLOWMESH-REGISTRY 1\n[Good]\nsz Kept=yes\n";
  const Case cases[] = {
      {"backslash in a key name", head + "[Bad%5CKey]\nsz x=1\n", "line 4: a key name holds \\ or NUL"},
      {"NUL in a key name", head + "[Bad%00Key]\n", "line 4: a key name holds \\ or NUL"},
      {"NUL in a value name", head + "sz a%00b=1\n", "line 4: a value name holds NUL"},
      {"no header", "[Good]\nsz Kept=yes\n", "line 1: the first line is not \"FLOWMESH-REGISTRY 1\""},
      {"another version", "FLOWMESH-REGISTRY 2\n[Good]\nsz Kept=yes\n",
       "line 1: the first line is not \"FLOWMESH-REGISTRY 1\""},
      {"negative dword", head + "dword D=-1\n", "line 4: a dword is 0x and 8 hex digits"},
      {"dword beyond 32 bits", head + "dword D=0x1ffffffff\n", "line 4: a dword is 0x and 8 hex digits"},
      {"decimal dword", head + "dword D=42\n", "line 4: a dword is 0x and 8 hex digits"},
      {"odd hex", head + "binary B=abc\n", "line 4: an odd number of hex digits"},
      {"unknown type", head + "qword Q=1\n", "line 4: unknown type \"qword\""},
      {"type number beyond 32 bits", head + "type4294967296 T=00\n", "line 4: unknown type \"type4294967296\""},
      {"no =", head + "sz Broken\n", "line 4: no = in the value line"},
      {"nonsense", head + "nonsense\n", "line 4: not a key or value line"},
      {"too deep", head + "[" + deep_path(fm::reg::kMaxKeyDepth + 1) + "]\n", "line 4: keys nest deeper than 512"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    put_hive(c.text);
    // The capture must begin before the first read: put_hive dropped the hives, so that read
    // triggers the load that reports to stderr.
    testing::internal::CaptureStderr();
    EXPECT_EQ(fm::reg::read_string(HKEY_LOCAL_MACHINE, "Good", "Kept"), "yes");
    // A change is refused, in memory too, and the file keeps every byte.
    EXPECT_EQ(fm::reg::write_string(HKEY_LOCAL_MACHINE, "Good", "New", "1"), ERROR_ACCESS_DENIED);
    // ValueMissing rather than KeyMissing: the key Good did load, and the refused value did not
    // stay in memory.
    EXPECT_EQ(fm::reg::lookup(HKEY_LOCAL_MACHINE, "Good", "New"), fm::reg::Lookup::ValueMissing);
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_EQ(fm::read_whole_file(machine_hive()), c.text);
    EXPECT_NE(report.find(machine_hive().string() + " is read-only: it did not load whole\n  " + c.report + "\n"),
              std::string::npos)
        << report;
  }
  // Mended, the hive takes changes again.
  put_hive(head);
  EXPECT_EQ(fm::reg::write_string(HKEY_LOCAL_MACHINE, "Good", "New", "1"), ERROR_SUCCESS);
}

TEST(HiveFile, AnUnreadableHiveIsNotReplaced) {
  // The folder makes reading the hive fail although something exists at the path. That must not be
  // taken for a missing hive, which a write would simply create.
  fs::create_directories(machine_hive());  // a folder where the file should be
  testing::internal::CaptureStderr();
  EXPECT_EQ(fm::reg::write_dword(HKEY_LOCAL_MACHINE, "Software", "X", 1), ERROR_ACCESS_DENIED);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("  the file cannot be read\n"), std::string::npos);
  EXPECT_TRUE(fs::is_directory(machine_hive()));
}

// The limit counts levels from the hive's root, 512 at most. HKEY_CLASSES_ROOT is already two
// levels down, at SOFTWARE\Classes, so 510 more levels make 512 and fit, while 511 make 513 and
// are refused.
TEST(HiveFile, KeysNestAtMostToTheLimit) {
  HKEY k = nullptr;
  EXPECT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, deep_path(100000).c_str(), &k), ERROR_BAD_PATHNAME);
  EXPECT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, deep_path(fm::reg::kMaxKeyDepth + 1).c_str(), &k), ERROR_BAD_PATHNAME);
  // Through a handle below the root, the handle's own depth counts.
  ASSERT_EQ(RegCreateKeyA(HKEY_CLASSES_ROOT, deep_path(fm::reg::kMaxKeyDepth - 2).c_str(), &k), ERROR_SUCCESS);
  RegCloseKey(k);
  HKEY deeper = nullptr;
  EXPECT_EQ(RegCreateKeyA(HKEY_CLASSES_ROOT, deep_path(fm::reg::kMaxKeyDepth - 1).c_str(), &deeper),
            ERROR_BAD_PATHNAME);
  // Reloading shows that the loader accepts the deepest key that creation allows.
  fm::reg::forget_loaded_hives();
  EXPECT_TRUE(fm::reg::key_exists(HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\" + deep_path(fm::reg::kMaxKeyDepth - 2)));
}

}  // namespace
