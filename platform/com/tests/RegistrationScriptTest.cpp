/*
 * Runs registration scripts against the registry and compares the resulting keys, or the error
 * text, with what is expected. The first test registers one script twice and unregisters it twice,
 * over keys that were there before. The second feeds in malformed scripts and checks that each is
 * refused with its line number and leaves no key A behind. Both take their replacements from
 * kFill.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/com/RegistrationScript.h"
#include "platform/registry/Registry.h"
#include "testing/RegistryDump.h"

namespace {

std::string dump(HKEY root, const std::string& path) { return fm::testing::registry_dump(root, path); }

// The keep row protects its key from unregistering, though not the Kept value written into it. The
// replace row empties its key before writing, and %% yields one percent sign.
constexpr const char* kScript = R"(# a class
keep    HKCR\Top
replace HKCR\Top\%ID% = "Thing %NAME%"
string  HKCR\Top\%ID% "Path" = "%MODULE%, 1"
dword   HKCR\Top\%ID%\Features "Required" = %FEATURES%
key     "HKCR\Top\%ID%\Two Words"
string  HKCR\Top "Kept" = "100%%"
key     HKCR\Thing.1 = "Thing"
)";

// The names differ in case from those in the script, so lookup must ignore case. The second value
// holds quotes, a backslash and percent signs, which would break the row if replaced text were
// parsed again.
const std::vector<fm::ScriptReplacement> kFill{
    {"id", "{1}"}, {"Name", "\"A\" = \\ %x%"}, {"MODULE", "/lib/t.so"}, {"features", "1189"}};

TEST(RegistrationScript, RegistersReplacesAndUnregistersKeepingTheKeptKey) {
  // Stray lies under the replaced key and must vanish on registering; Other is a sibling and must
  // outlive both directions.
  fm::reg::write_string(HKEY_CLASSES_ROOT, "Top\\{1}\\Stray", "", "old");
  fm::reg::write_string(HKEY_CLASSES_ROOT, "Top\\Other", "", "someone else's");
  ASSERT_EQ(fm::run_registration_script(kScript, kFill, false), S_OK);
  ASSERT_EQ(fm::run_registration_script(kScript, kFill, false), S_OK);  // twice: still one class key
  // The replacement stays one value whole, quotes, backslash and percent signs included.
  EXPECT_EQ(dump(HKEY_CLASSES_ROOT, "Top"),
            "Top\n"
            "  Kept = 100%\n"
            "Top\\Other\n"
            "  @ = someone else's\n"
            "Top\\{1}\n"
            "  @ = Thing \"A\" = \\ %x%\n"
            "  Path = /lib/t.so, 1\n"
            "Top\\{1}\\Features\n"
            "  Required = dword 1189\n"
            "Top\\{1}\\Two Words\n");
  EXPECT_EQ(fm::reg::read_string(HKEY_CLASSES_ROOT, "Thing.1", ""), "Thing");

  // The flag true selects unregistering: the class key and Thing.1 go, while Top stays because of
  // its keep row.
  ASSERT_EQ(fm::run_registration_script(kScript, kFill, true), S_OK);
  EXPECT_EQ(dump(HKEY_CLASSES_ROOT, "Top"), "Top\nTop\\Other\n  @ = someone else's\n");
  EXPECT_FALSE(fm::reg::key_exists(HKEY_CLASSES_ROOT, "Thing.1"));
  EXPECT_EQ(fm::run_registration_script(kScript, kFill, true), S_OK);  // nothing left to remove
}

TEST(RegistrationScript, ABadScriptWritesNothing) {
  struct Case {
    const char* script;
    const char* error;
  };
  const Case cases[] = {
      {"key HKCR\\A\nfrob HKCR\\B", "line 2: unknown row \"frob\""},
      {"key HKXX\\A", "line 1: unknown root \"HKXX\""},
      {"key HKCR", "line 1: a key below the root is needed"},
      {"key HKCR\\A = \"open", "line 1: no closing quote"},
      {"key HKCR\\A = bare", "line 1: a text value is written in quotes"},
      {"key HKCR\\%NOPE%", "line 1: no replacement for %NOPE%"},
      {"key HKCR\\A = \"50%\"", "line 1: a % without its closing %"},
      {"key HKCR\\%SLASH%", "line 1: the key name \"a\\b\" is not valid"},
      {"key HKCR\\A\\\\B", "line 1: the key name \"\" is not valid"},
      {"dword HKCR\\A \"N\" = %ID%", "line 1: \"{1}\" is not a DWORD"},
      {"dword HKCR\\A \"N\" = 4294967296", "line 1: \"4294967296\" is not a DWORD"},
      {"string HKCR\\A N = \"x\"", "line 1: a quoted value name is needed"},
      {"string HKCR\\A \"N\"", "line 1: a value is needed"},
      {"keep HKCR\\A = \"x\"", "line 1: a kept key takes no value"},
      {"key HKCR\\A = \"x\" more", "line 1: unexpected text after the row"},
  };
  std::vector<fm::ScriptReplacement> fill = kFill;
  // A backslash inside a replacement must be refused as part of one key name, not taken as a
  // further key level.
  fill.push_back({"slash", "a\\b"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    std::string error;
    EXPECT_EQ(fm::run_registration_script(c.script, fill, false, &error), E_FAIL);
    EXPECT_EQ(error, c.error);
    EXPECT_FALSE(fm::reg::key_exists(HKEY_CLASSES_ROOT, "A"));
  }
}

}  // namespace
