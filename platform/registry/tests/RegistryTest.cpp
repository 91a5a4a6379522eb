/*
 * Exercises the registry through both its faces, the raw Win32 calls and the fm::reg helpers,
 * against real hive files under the machine root. Many tests write with one face and read with the
 * other, which shows that both work on the same store. To tell what reached the disk from what is
 * only in memory, a test calls forget_loaded_hives and reads again, or looks at the hive file
 * itself. Several checks, such as the one for REG_CREATED_NEW_KEY, hold only if the test starts
 * with an empty registry folder.
 */
#include "platform/registry/Registry.h"

#include "platform/services/Files.h"
#include "platform/services/MachineRoot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;
using fm::reg::Lookup;

namespace {

constexpr const char* kFlowmesh = "SOFTWARE\\Brightwell\\Flowmesh";

// Asks for the machine root on each call, so the path follows a set_machine_root made during a
// test.
fs::path hive_file(const char* name) { return fm::machine_root() / "registry" / name; }

// Opens (or creates) a key and closes it at the end of the scope.
struct Key {
  // Tests pass &h straight to the open and create calls. It stays null when such a call is
  // refused, and then the destructor closes nothing. Use one Key per open, because a second open
  // into the same h would lose the first handle.
  HKEY h = nullptr;
  ~Key() {
    if (h) RegCloseKey(h);
  }
};

// The size includes the terminator, as Win32 callers usually pass it: "one" is sent as 4 bytes. A
// null name sets the key's default value.
LSTATUS set_sz(HKEY key, const char* name, const char* text) {
  return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                        static_cast<DWORD>(std::strlen(text) + 1));
}

}  // namespace

// Writes values of several types, drops the in-memory hives and reads everything back, so each
// answer after the drop must come from the files. The inner scope closes the handle before that.
TEST(Registry, ValuesSurviveARestart) {
  {
    Key k;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kFlowmesh, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k.h,
                              &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    ASSERT_EQ(set_sz(k.h, "PATH", "c:\\FM\\Flowmesh"), ERROR_SUCCESS);
    DWORD flags = 0x2A;
    ASSERT_EQ(RegSetValueExA(k.h, "Flags", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&flags), 4), ERROR_SUCCESS);
    // The bytes are a NUL, a percent sign (0x25), a line feed (0x0A) and 0xFF, each awkward in a
    // file of text lines. The value name below holds = and %, which the file itself uses as the
    // separator and to begin an escape such as %5C.
    const BYTE blob[] = {0x00, 0x25, 0x0A, 0xFF};
    ASSERT_EQ(RegSetValueExA(k.h, "Blob=%", 0, REG_BINARY, blob, sizeof blob), ERROR_SUCCESS);
    // A null name is the default value. The text has a line break, a percent sign and a trailing
    // space, which a reader that trims or splits lines would lose.
    ASSERT_EQ(set_sz(k.h, nullptr, "line one\r\nline two % end "), ERROR_SUCCESS);
  }
  ASSERT_EQ(fm::reg::write_string(HKEY_CURRENT_USER, "Software\\Brightwell\\Flowmesh", "Name", "Ünïcode"),
            ERROR_SUCCESS);
  // write_string creates the key along with the value, so deleting the value afterwards leaves a
  // key with nothing in it.
  ASSERT_EQ(fm::reg::write_string(HKEY_LOCAL_MACHINE, "Empty\\Leaf", "x", "1"), ERROR_SUCCESS);
  ASSERT_EQ(fm::reg::delete_value(HKEY_LOCAL_MACHINE, "Empty\\Leaf", "x"), ERROR_SUCCESS);

  fm::reg::forget_loaded_hives();  // the process "restarts": only the files remain

  EXPECT_EQ(fm::reg::read_string(HKEY_LOCAL_MACHINE, kFlowmesh, "PATH"), "c:\\FM\\Flowmesh");
  EXPECT_EQ(fm::reg::read_dword(HKEY_LOCAL_MACHINE, kFlowmesh, "Flags"), 0x2Au);
  EXPECT_EQ(fm::reg::read_string(HKEY_LOCAL_MACHINE, kFlowmesh, ""), "line one\r\nline two % end ");
  EXPECT_EQ(fm::reg::read_string(HKEY_CURRENT_USER, "Software\\Brightwell\\Flowmesh", "Name"), "Ünïcode");
  fm::reg::Value blob;
  // Looked up in lower case although it was stored as "Blob=%", so matching without case also
  // works on a reloaded name.
  ASSERT_EQ(fm::reg::lookup(HKEY_LOCAL_MACHINE, kFlowmesh, "blob=%", &blob), Lookup::Found);
  EXPECT_EQ(blob.type, REG_BINARY);
  EXPECT_EQ(blob.data, (std::vector<BYTE>{0x00, 0x25, 0x0A, 0xFF}));
  EXPECT_TRUE(fm::reg::key_exists(HKEY_LOCAL_MACHINE, "Empty\\Leaf"));  // an empty key is kept
  // Creation order survives the reload, and the default value is listed under an empty name, last
  // because it was set last.
  EXPECT_EQ(fm::reg::value_names(HKEY_LOCAL_MACHINE, kFlowmesh),
            (std::vector<std::string>{"PATH", "Flags", "Blob=%", ""}));
  EXPECT_TRUE(fs::exists(hive_file(fm::reg::kMachineHiveFile)));
  EXPECT_TRUE(fs::exists(hive_file(fm::reg::kUserHiveFile)));
}

// A change whose hive can't be published must be undone in memory as well; otherwise readers would
// see a value that is gone after a restart.
TEST(Registry, AFailedRenameLeavesThePreviousHive) {
  ASSERT_EQ(fm::reg::write_dword(HKEY_CURRENT_USER, "Software\\Brightwell\\Flowmesh", "DebuggerX", 1), ERROR_SUCCESS);
  const auto before = fm::read_whole_file(hive_file(fm::reg::kUserHiveFile));
  ASSERT_TRUE(before);

  // The switch stays on until it is reset, for other tests too. The checks made while it is on are
  // EXPECTs, so that a failing one doesn't leave the test before the reset.
  fm::reg::set_rename_failure_for_test(true);
  EXPECT_EQ(fm::reg::write_dword(HKEY_CURRENT_USER, "Software\\Brightwell\\Flowmesh", "DebuggerX", 2),
            ERROR_WRITE_FAULT);
  // Unlike the write above, this one needs a new key, so the undo has to remove the key as well as
  // the value.
  EXPECT_EQ(fm::reg::write_dword(HKEY_CURRENT_USER, "Software\\Other", "New", 3), ERROR_WRITE_FAULT);
  // Writing what is already there changes nothing, so nothing needs writing.
  EXPECT_EQ(fm::reg::write_dword(HKEY_CURRENT_USER, "Software\\Brightwell\\Flowmesh", "DebuggerX", 1), ERROR_SUCCESS);
  fm::reg::set_rename_failure_for_test(false);

  // The refused change is not in force, neither in memory nor on disk, and no temporary is left behind.
  EXPECT_EQ(fm::reg::read_dword(HKEY_CURRENT_USER, "Software\\Brightwell\\Flowmesh", "DebuggerX"), 1u);
  EXPECT_FALSE(fm::reg::key_exists(HKEY_CURRENT_USER, "Software\\Other"));
  EXPECT_EQ(fm::read_whole_file(hive_file(fm::reg::kUserHiveFile)), before);
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(fm::machine_root() / "registry")) files.push_back(e.path().filename());
  // The user hive is the only entry: no temporary file remains, and no machine hive was written,
  // since this test never touches HKEY_LOCAL_MACHINE.
  EXPECT_EQ(files, std::vector<std::string>{fm::reg::kUserHiveFile});
}

// The same through the raw calls, each written through on its own.
TEST(Registry, AFailedRawWriteLeavesThePreviousHive) {
  Key k;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Brightwell\\Flowmesh", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &k.h, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(set_sz(k.h, "Debugger", "one"), ERROR_SUCCESS);
  const auto before = fm::read_whole_file(hive_file(fm::reg::kUserHiveFile));
  ASSERT_TRUE(before);

  // As in the test above, only EXPECTs stand between setting and resetting the failure.
  fm::reg::set_rename_failure_for_test(true);
  EXPECT_EQ(set_sz(k.h, "Debugger", "two"), ERROR_WRITE_FAULT);
  Key refused;
  EXPECT_EQ(RegCreateKeyExA(k.h, "Refused", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &refused.h, nullptr),
            ERROR_WRITE_FAULT);
  // A refused creation hands out no handle, so the destructor of refused has nothing to close.
  EXPECT_EQ(refused.h, nullptr);
  fm::reg::set_rename_failure_for_test(false);

  char text[8] = {};
  DWORD size = sizeof text;
  // The handle was opened before the refused write and still works after it, now showing the old
  // value.
  EXPECT_EQ(RegQueryValueExA(k.h, "Debugger", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size), ERROR_SUCCESS);
  EXPECT_STREQ(text, "one");
  HKEY sub = nullptr;
  EXPECT_EQ(RegOpenKeyExA(k.h, "Refused", 0, KEY_READ, &sub), ERROR_FILE_NOT_FOUND);
  // Closes the handle only in the case where the open succeeded against expectation.
  if (sub) RegCloseKey(sub);
  EXPECT_FALSE(fm::reg::key_exists(HKEY_CURRENT_USER, "Software\\Brightwell\\Flowmesh\\Refused"));
  EXPECT_EQ(fm::read_whole_file(hive_file(fm::reg::kUserHiveFile)), before);
}

// The scope holds back the file, not the change: the write succeeds at once, and the file first
// appears when batch is destroyed at the closing brace.
TEST(Registry, DeferredWritesGoOutOnceAtTheEnd) {
  {
    fm::reg::DeferredWrites batch;
    ASSERT_EQ(fm::reg::write_string(HKEY_CLASSES_ROOT, "Flowmesh.Block\\CLSID", "", "{1}"), ERROR_SUCCESS);
    EXPECT_FALSE(fs::exists(hive_file(fm::reg::kMachineHiveFile)));
  }
  // Forgetting the hives would discard changes not yet written, so the read below proves that the
  // end of the scope wrote them.
  fm::reg::forget_loaded_hives();
  EXPECT_EQ(fm::reg::read_string(HKEY_CLASSES_ROOT, "flowmesh.block\\clsid", ""), "{1}");
}

TEST(Registry, ClassesRootIsMachineSoftwareClasses) {
  ASSERT_EQ(fm::reg::write_string(HKEY_CLASSES_ROOT, "CLSID\\{A}\\InprocServer32", "", "lib.so"), ERROR_SUCCESS);
  // The same key by its full machine path, with the case changed in most parts, to show that both
  // roots reach one store.
  EXPECT_EQ(fm::reg::read_string(HKEY_LOCAL_MACHINE, "Software\\CLASSES\\clsid\\{a}\\InprocServer32", ""), "lib.so");
  // An empty path names the root key itself.
  EXPECT_EQ(fm::reg::subkeys(HKEY_CLASSES_ROOT, ""), std::vector<std::string>{"CLSID"});
  // Removing the whole of SOFTWARE leaves an empty classes root, as the platform always has one.
  ASSERT_EQ(fm::reg::delete_tree(HKEY_LOCAL_MACHINE, "SOFTWARE"), ERROR_SUCCESS);
  // The hive was loaded and then lost SOFTWARE with all below it, yet the classes root can still
  // be opened. The next check shows it is a fresh, empty one: CLSID is gone.
  EXPECT_TRUE(fm::reg::key_exists(HKEY_CLASSES_ROOT, ""));
  EXPECT_TRUE(fm::reg::subkeys(HKEY_CLASSES_ROOT, "").empty());
}

TEST(Registry, NamesMatchWithoutCaseAndKeepTheirCase) {
  ASSERT_EQ(fm::reg::write_string(HKEY_LOCAL_MACHINE, kFlowmesh, "PATH", "a"), ERROR_SUCCESS);
  // Finds the existing key and value despite the other case and replaces the data. The stored name
  // stays PATH, which is why only one name is listed below.
  ASSERT_EQ(fm::reg::write_string(HKEY_LOCAL_MACHINE, "software\\BRIGHTWELL\\flowmesh", "Path", "b"), ERROR_SUCCESS);
  EXPECT_EQ(fm::reg::read_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\brightwell\\FLOWMESH", "path"), "b");
  EXPECT_EQ(fm::reg::value_names(HKEY_LOCAL_MACHINE, kFlowmesh), std::vector<std::string>{"PATH"});
  // Classes is listed although this test never creates it, because the classes root lives under
  // SOFTWARE.
  EXPECT_EQ(fm::reg::subkeys(HKEY_LOCAL_MACHINE, "Software"),
            (std::vector<std::string>{"Brightwell", "Classes"}));
  // Enumeration order ignores case too.
  for (const char* name : {"beta", "Alpha", "GAMMA"})
    ASSERT_EQ(fm::reg::write_dword(HKEY_CURRENT_USER, std::string("Order\\") + name, "v", 1), ERROR_SUCCESS);
  // A plain byte comparison would put the capitals first and give Alpha, GAMMA, beta.
  EXPECT_EQ(fm::reg::subkeys(HKEY_CURRENT_USER, "Order"), (std::vector<std::string>{"Alpha", "beta", "GAMMA"}));
}

// Walking down key by key and opening the whole path must end at the same key, so both handles are
// asked for the same value.
TEST(Registry, OpenOneLevelAtATimeOrAPathAtOnce) {
  ASSERT_EQ(fm::reg::write_dword(HKEY_CURRENT_USER, "Software\\Brightwell\\Flowmesh", "DebuggerTop", 7),
            ERROR_SUCCESS);
  Key software, company, product, whole;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &software.h), ERROR_SUCCESS);
  ASSERT_EQ(RegOpenKeyExA(software.h, "Brightwell", 0, KEY_READ, &company.h), ERROR_SUCCESS);
  ASSERT_EQ(RegOpenKeyExA(company.h, "Flowmesh", 0, KEY_READ, &product.h), ERROR_SUCCESS);
  // One trailing backslash is accepted, whereas the leading one tried further down is
  // ERROR_BAD_PATHNAME.
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Brightwell\\Flowmesh\\", 0, KEY_READ, &whole.h),
            ERROR_SUCCESS);
  for (HKEY h : {product.h, whole.h}) {
    DWORD value = 0, size = sizeof value, type = 0;
    EXPECT_EQ(RegQueryValueExA(h, "debuggertop", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(value, 7u);
  }
  HKEY bad = nullptr;
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "\\Software", 0, KEY_READ, &bad), ERROR_BAD_PATHNAME);
  // 0x4242 is neither a root constant nor a handle that a call returned. Opening below it and
  // closing it both have to answer with an error rather than follow it as a pointer.
  EXPECT_EQ(RegOpenKeyExA(reinterpret_cast<HKEY>(std::uintptr_t{0x4242}), "x", 0, KEY_READ, &bad),
            ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCloseKey(reinterpret_cast<HKEY>(std::uintptr_t{0x4242})), ERROR_INVALID_HANDLE);
}

TEST(Registry, MissingKeyAndMissingValueAreDistinct) {
  ASSERT_EQ(fm::reg::write_string(HKEY_LOCAL_MACHINE, kFlowmesh, "PATH", "c:\\FM\\Flowmesh"), ERROR_SUCCESS);
  // "Brightwell Inc." differs from the existing "Brightwell", so the path breaks off at a key and
  // never gets as far as the value.
  EXPECT_EQ(fm::reg::lookup(HKEY_LOCAL_MACHINE, "SOFTWARE\\Brightwell Inc.\\Flowmesh", "PATH"), Lookup::KeyMissing);
  EXPECT_EQ(fm::reg::lookup(HKEY_LOCAL_MACHINE, kFlowmesh, "Nope"), Lookup::ValueMissing);
  EXPECT_EQ(fm::reg::lookup(HKEY_LOCAL_MACHINE, kFlowmesh, "path"), Lookup::Found);

  // Starts as a non-null dummy so that the null check below proves the failed open cleared it.
  HKEY missing = reinterpret_cast<HKEY>(std::uintptr_t{1});
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Brightwell Inc.\\Flowmesh", 0, KEY_READ, &missing),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(missing, nullptr);
  Key k;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kFlowmesh, 0, KEY_READ, &k.h), ERROR_SUCCESS);
  // Filled beforehand so that the check for an empty string proves the failed query wrote a
  // terminator. A caller that ignores the error then reads an empty text, not leftovers.
  char buf[8] = "junk";
  DWORD size = sizeof buf;
  EXPECT_EQ(RegQueryValueExA(k.h, "Nope", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size),
            ERROR_FILE_NOT_FOUND);
  EXPECT_STREQ(buf, "");
  // Wrong type: the typed helpers refuse rather than reinterpret.
  EXPECT_EQ(fm::reg::read_dword(HKEY_LOCAL_MACHINE, kFlowmesh, "PATH"), std::nullopt);
  EXPECT_EQ(fm::reg::read_string(HKEY_LOCAL_MACHINE, kFlowmesh, "Nope"), std::nullopt);

  // A handle whose key was deleted answers that, not "missing".
  ASSERT_EQ(fm::reg::delete_tree(HKEY_LOCAL_MACHINE, "SOFTWARE\\Brightwell"), ERROR_SUCCESS);
  // k was opened before the tree was deleted and is still held. ERROR_KEY_DELETED tells its owner
  // that the key went away, where ERROR_FILE_NOT_FOUND would mean only that the value is missing.
  EXPECT_EQ(RegQueryValueExA(k.h, "PATH", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
}

TEST(Registry, QueriesAreBoundedAndTerminated) {
  ASSERT_EQ(fm::reg::write_string(HKEY_LOCAL_MACHINE, kFlowmesh, "PATH", "c:\\FM\\Flowmesh"), ERROR_SUCCESS);
  Key k;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kFlowmesh, 0, KEY_READ, &k.h), ERROR_SUCCESS);
  // sizeof a string literal counts its NUL: 14 characters and the terminator make 15.
  const DWORD whole = sizeof "c:\\FM\\Flowmesh";  // with the terminator

  // One query each: the capacity offered, the code expected and the text the buffer must then
  // hold.
  struct Case { DWORD capacity; LSTATUS result; const char* text; };
  const Case cases[] = {
      {whole, ERROR_SUCCESS, "c:\\FM\\Flowmesh"},
      {whole + 10, ERROR_SUCCESS, "c:\\FM\\Flowmesh"},
      {whole - 1, ERROR_MORE_DATA, ""},  // no room for the terminator: nothing partial
      {1, ERROR_MORE_DATA, ""},
  };
  for (const auto& c : cases) {
    char buf[64];
    // With every byte set to x, a byte the call never touched can be recognized afterwards.
    std::memset(buf, 'x', sizeof buf);
    DWORD size = c.capacity, type = 0;
    EXPECT_EQ(RegQueryValueExA(k.h, "PATH", nullptr, &type, reinterpret_cast<BYTE*>(buf), &size), c.result)
        << c.capacity;
    // The full size of 15 comes back whether or not the value fitted, so after ERROR_MORE_DATA a
    // caller knows how much to allocate for a second try.
    EXPECT_EQ(size, whole) << c.capacity;
    EXPECT_STREQ(buf, c.text) << c.capacity;
    // The first byte beyond the capacity must be untouched. The largest capacity is 25, so this
    // index stays inside the 64 bytes.
    EXPECT_EQ(buf[c.capacity], 'x') << "wrote past the capacity " << c.capacity;
  }
  DWORD size = 0;
  // With no buffer the call is a pure size question, so a size of 0 going in is a success and not
  // ERROR_MORE_DATA.
  EXPECT_EQ(RegQueryValueExA(k.h, "PATH", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, whole);

  // A text stored without its terminator still reads back terminated.
  Key w;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kFlowmesh, 0, KEY_ALL_ACCESS, &w.h), ERROR_SUCCESS);
  // Only 3 of the 6 characters are passed, so neither the stored bytes nor the size given include
  // a terminator.
  ASSERT_EQ(RegSetValueExA(w.h, "Raw", 0, REG_SZ, reinterpret_cast<const BYTE*>("abcdef"), 3), ERROR_SUCCESS);
  char buf[8];
  std::memset(buf, 'x', sizeof buf);
  size = sizeof buf;
  EXPECT_EQ(RegQueryValueExA(w.h, "Raw", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size), ERROR_SUCCESS);
  EXPECT_STREQ(buf, "abc");
  // Three characters and the terminator that the query adds.
  EXPECT_EQ(size, 4u);
  // A DWORD must be four bytes.
  EXPECT_EQ(RegSetValueExA(w.h, "Short", 0, REG_DWORD, reinterpret_cast<const BYTE*>("ab"), 2),
            ERROR_INVALID_PARAMETER);
}

// A caller that reads a text and writes it back without naming a type must not turn REG_EXPAND_SZ
// into REG_SZ, as the reader would then no longer know that the text holds variables to expand.
TEST(Registry, AValueWrittenBackKeepsItsType) {
  const char* env = "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
  ASSERT_EQ(fm::reg::write_string(HKEY_LOCAL_MACHINE, env, "Path", "%SystemRoot%;c:\\FM\\Flowmesh", REG_EXPAND_SZ),
            ERROR_SUCCESS);
  // No type is given, and the name differs in case from the stored Path, so this also checks that
  // the old type is found without regard to case.
  ASSERT_EQ(fm::reg::write_string(HKEY_LOCAL_MACHINE, env, "PATH", "%SystemRoot%"), ERROR_SUCCESS);
  fm::reg::forget_loaded_hives();
  fm::reg::Value v;
  ASSERT_EQ(fm::reg::lookup(HKEY_LOCAL_MACHINE, env, "path", &v), Lookup::Found);
  EXPECT_EQ(v.type, REG_EXPAND_SZ);
  // The text comes back with its variable unexpanded and its percent signs intact after the trip
  // through the file.
  EXPECT_EQ(std::string(v.data.begin(), v.data.end()), "%SystemRoot%");
}

// Rights are fixed when a handle is opened and checked on each later call through it. The helpers
// take a root and a path instead, so these handles don't limit them.
TEST(Registry, AccessMasks) {
  ASSERT_EQ(fm::reg::write_string(HKEY_LOCAL_MACHINE, kFlowmesh, "PATH", "x"), ERROR_SUCCESS);
  Key read, asks_more, none;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kFlowmesh, 0, KEY_READ, &read.h), ERROR_SUCCESS);
  // KEY_READ (0x20019) lacks the bit KEY_SET_VALUE (0x0002), which setting and deleting a value
  // both need.
  EXPECT_EQ(set_sz(read.h, "PATH", "y"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteValueA(read.h, "PATH"), ERROR_ACCESS_DENIED);
  HKEY sub = nullptr;
  // The KEY_READ passed here is for the new key. The refusal comes from the parent handle, which
  // lacks KEY_CREATE_SUB_KEY.
  EXPECT_EQ(RegCreateKeyExA(read.h, "New", 0, nullptr, 0, KEY_READ, nullptr, &sub, nullptr), ERROR_ACCESS_DENIED);

  // The blocks open with 0x2003F only to read: that open works and reads.
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kFlowmesh, 0, 0x2003F, &asks_more.h), ERROR_SUCCESS);
  char buf[16];
  DWORD size = sizeof buf;
  EXPECT_EQ(RegQueryValueExA(asks_more.h, "PATH", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size),
            ERROR_SUCCESS);
  EXPECT_STREQ(buf, "x");

  // Asking for no rights still opens the key; it is the query through the handle that fails, for
  // want of KEY_QUERY_VALUE.
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kFlowmesh, 0, 0, &none.h), ERROR_SUCCESS);
  size = sizeof buf;
  EXPECT_EQ(RegQueryValueExA(none.h, "PATH", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size),
            ERROR_ACCESS_DENIED);
  // Still the first text, so the refused set and the refused delete above changed nothing.
  EXPECT_EQ(fm::reg::read_string(HKEY_LOCAL_MACHINE, kFlowmesh, "PATH"), "x");
}

// Three ways to delete: RegDeleteKeyA takes only a key without subkeys, RegDeleteTreeA with a null
// name empties the key it is given, and delete_tree with a path removes that key too.
TEST(Registry, DeleteKeyAndTree) {
  ASSERT_EQ(fm::reg::write_dword(HKEY_CURRENT_USER, "A\\B\\C", "v", 1), ERROR_SUCCESS);
  ASSERT_EQ(fm::reg::write_dword(HKEY_CURRENT_USER, "A", "keep", 1), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "A\\B"), ERROR_ACCESS_DENIED);  // has a subkey
  // C has a value but no subkey, and values don't prevent the deletion.
  EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "a\\b\\c"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "A\\B\\C"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(fm::reg::delete_tree(HKEY_CURRENT_USER, "Missing"), ERROR_FILE_NOT_FOUND);
  // Puts the branch back, so that the tree deletion below has several levels to remove besides the
  // value "keep" directly in A.
  ASSERT_EQ(fm::reg::write_dword(HKEY_CURRENT_USER, "A\\B\\C\\D", "v", 1), ERROR_SUCCESS);
  {
    Key a;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "A", 0, KEY_ALL_ACCESS, &a.h), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteTreeA(a.h, nullptr), ERROR_SUCCESS);  // contents go, the key stays
  }
  EXPECT_TRUE(fm::reg::key_exists(HKEY_CURRENT_USER, "A"));
  EXPECT_TRUE(fm::reg::subkeys(HKEY_CURRENT_USER, "A").empty());
  EXPECT_TRUE(fm::reg::value_names(HKEY_CURRENT_USER, "A").empty());
  ASSERT_EQ(fm::reg::write_dword(HKEY_CURRENT_USER, "A\\B\\C\\D", "v", 1), ERROR_SUCCESS);
  // With a path, B itself goes along with C and D, while its parent A stays.
  EXPECT_EQ(fm::reg::delete_tree(HKEY_CURRENT_USER, "a\\B"), ERROR_SUCCESS);
  // Reloads so that the two checks below look at what the deletion left in the file, not just in
  // memory.
  fm::reg::forget_loaded_hives();
  EXPECT_FALSE(fm::reg::key_exists(HKEY_CURRENT_USER, "A\\B"));
  EXPECT_TRUE(fm::reg::key_exists(HKEY_CURRENT_USER, "A"));
}

TEST(Registry, Enumeration) {
  // Keys and values are created against alphabetical order, Zeta before alpha and second before
  // first. This way sorted keys can be told from values kept in creation order.
  ASSERT_EQ(fm::reg::write_dword(HKEY_CURRENT_USER, "E\\Zeta", "v", 1), ERROR_SUCCESS);
  ASSERT_EQ(fm::reg::write_dword(HKEY_CURRENT_USER, "E\\alpha", "v", 1), ERROR_SUCCESS);
  ASSERT_EQ(fm::reg::write_string(HKEY_CURRENT_USER, "E", "second", "22"), ERROR_SUCCESS);
  ASSERT_EQ(fm::reg::write_dword(HKEY_CURRENT_USER, "E", "first", 5), ERROR_SUCCESS);
  Key e;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "E", 0, KEY_READ, &e.h), ERROR_SUCCESS);

  std::string trace;
  char name[16];
  for (DWORD i = 0;; ++i) {
    // Set again on every turn, because the call replaces the capacity with the length of the name.
    // Left alone, it would be 5 after "alpha", too small for another name of 5 characters.
    DWORD chars = sizeof name;
    LSTATUS r = RegEnumKeyExA(e.h, i, name, &chars, nullptr, nullptr, nullptr, nullptr);
    if (r == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(r, ERROR_SUCCESS);
    trace += std::string(name) + "(" + std::to_string(chars) + ") ";
  }
  for (DWORD i = 0;; ++i) {
    DWORD chars = sizeof name, type = 0;
    BYTE data[8];
    DWORD size = sizeof data;
    LSTATUS r = RegEnumValueA(e.h, i, name, &chars, nullptr, &type, data, &size);
    if (r == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(r, ERROR_SUCCESS);
    trace += std::string(name) + ":" + std::to_string(type) + ":" + std::to_string(size) + " ";
  }
  // Each key shows its length without the terminator, each value its type and size in bytes. "22"
  // is REG_SZ (1) with 3 bytes including the terminator, and the dword is type 4 with 4 bytes.
  EXPECT_EQ(trace, "alpha(5) Zeta(4) second:1:3 first:4:4 ");

  DWORD chars = 3;  // "alpha" needs 6 with its terminator
  EXPECT_EQ(RegEnumKeyExA(e.h, 0, name, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  DWORD subkeys = 0, values = 0, longest_key = 0, longest_name = 0, largest = 0;
  ASSERT_EQ(RegQueryInfoKeyA(e.h, nullptr, nullptr, nullptr, &subkeys, &longest_key, nullptr, &values, &longest_name,
                             &largest, nullptr, nullptr),
            ERROR_SUCCESS);
  // Two subkeys, the longest name being "alpha" with 5; two values, the longest name being
  // "second" with 6. The largest data is the 4-byte dword, ahead of the 3 bytes of "22".
  EXPECT_EQ((std::vector<DWORD>{subkeys, longest_key, values, longest_name, largest}),
            (std::vector<DWORD>{2, 5, 2, 6, 4}));
}

TEST(Registry, ClassicDefaultValueCalls) {
  // The size given, 10, is the length without the terminator. The call also creates the missing
  // keys on the way to CLSID.
  ASSERT_EQ(RegSetValueA(HKEY_CLASSES_ROOT, "Flowmesh.Block.1\\CLSID", REG_SZ, "{C9557C2D}", 10), ERROR_SUCCESS);
  char buf[32];
  LONG size = sizeof buf;
  ASSERT_EQ(RegQueryValueA(HKEY_CLASSES_ROOT, "FLOWMESH.BLOCK.1\\clsid", buf, &size), ERROR_SUCCESS);
  EXPECT_STREQ(buf, "{C9557C2D}");
  // The query counts the terminator, so the 10 characters stored come back as 11.
  EXPECT_EQ(size, 11);
  size = sizeof buf;
  EXPECT_EQ(RegQueryValueA(HKEY_CLASSES_ROOT, "Nothing", buf, &size), ERROR_FILE_NOT_FOUND);
}

// The loaded hives belong to one machine root. A change of root must drop them, or the second root
// would show, and later save, the keys of the first.
TEST(Registry, HivesFollowTheMachineRoot) {
  const fs::path first = fm::machine_root();
  ASSERT_EQ(fm::reg::write_dword(HKEY_LOCAL_MACHINE, "Software\\Devlib", "BoardcalAutoRun", 1), ERROR_SUCCESS);
  const fs::path second = first / "other-root";
  fm::set_machine_root(second);
  EXPECT_FALSE(fm::reg::key_exists(HKEY_LOCAL_MACHINE, "Software\\Devlib"));
  ASSERT_EQ(fm::reg::write_dword(HKEY_LOCAL_MACHINE, "Software\\Devlib", "BoardcalAutoRun", 2), ERROR_SUCCESS);
  fm::set_machine_root(first);
  // The value 1 written under the first root, read again from its file; the 2 went only to the
  // second root's hive.
  EXPECT_EQ(fm::reg::read_dword(HKEY_LOCAL_MACHINE, "Software\\Devlib", "BoardcalAutoRun"), 1u);
  EXPECT_TRUE(fs::exists(second / "registry" / fm::reg::kMachineHiveFile));
}

TEST(Registry, UnreadableLinesAreSkipped) {
  ASSERT_TRUE(fs::create_directories(fm::machine_root() / "registry"));
  // Written before this test makes any registry call, so the first read below loads it. The text
  // mixes both line endings and puts three bad lines between good ones: a dword that isn't hex, a
  // line of no known form and an odd number of hex digits.
  ASSERT_EQ(fm::replace_file_atomically(hive_file(fm::reg::kMachineHiveFile),
                                        "FLOWMESH-REGISTRY 1\n"
                                        "[Software\\Devlib]\r\n"
                                        "sz RootDir=c:\\devlib\r\n"
                                        "dword Broken=zz\n"
                                        "nonsense\n"
                                        "binary Odd=abc\n"
                                        "dword BoardcalAutoRun=0x00000001\n"),
            ERROR_SUCCESS);
  // Compares equal only if the carriage return at the line's end was dropped and not taken as part
  // of the text.
  EXPECT_EQ(fm::reg::read_string(HKEY_LOCAL_MACHINE, "Software\\Devlib", "RootDir"), "c:\\devlib");
  // This value stands after the bad lines, so loading goes on past them.
  EXPECT_EQ(fm::reg::read_dword(HKEY_LOCAL_MACHINE, "Software\\Devlib", "BoardcalAutoRun"), 1u);
  // The skipped lines leave no trace, not even a name with empty data.
  EXPECT_EQ(fm::reg::value_names(HKEY_LOCAL_MACHINE, "Software\\Devlib"),
            (std::vector<std::string>{"RootDir", "BoardcalAutoRun"}));
}
