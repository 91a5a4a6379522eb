// The name rules of the file dialogs, as tables.
#include "browser/dialogs/NameRules.h"

#include <gtest/gtest.h>

namespace kestraex {
namespace {

// Case plays no part in either comparison, and a trailing point is taken off before the names are
// compared. With two points, "x.." becomes "x." and "x." becomes "x", so the files differ while
// the base names still agree.
TEST(NameRules, Comparisons) {
  struct Case {
    const char* a;
    const char* b;
    bool same_file;
    bool same_base;
  } cases[] = {
      {"C:\\data\\x.ktq", "c:\\DATA\\X.KTQ", true, true},
      {"C:\\data\\x.", "C:\\data\\x", true, true},
      {"C:\\data\\x.ktq", "C:\\data\\x.txt", false, true},
      {"C:\\data\\x.ktq", "C:\\data\\y.ktq", false, false},
      {"C:\\d.ir\\x", "C:\\d.ir\\x.ktq", false, true},  // a point in a folder is no extension
      {"C:\\data\\x..", "C:\\data\\x.", false, true},     // only one trailing point is dropped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(SameFileName(c.a, c.b), c.same_file);
    EXPECT_EQ(SameBaseName(c.a, c.b), c.same_base);
  }
}

// A point anywhere in the last part of the name, even a trailing one, keeps the name as it is.
// Otherwise the first pattern of the list supplies the extension, so "*.ktq;*.dat" gives .ktq, and
// a pattern without a concrete extension adds nothing.
TEST(NameRules, DefaultExtension) {
  struct Case {
    const char* name;
    const char* pattern;
    const char* result;
  } cases[] = {
      {"x", "*.ktq", "x.ktq"},
      {"x.dat", "*.ktq", "x.dat"},
      {"x.", "*.ktq", "x."},
      {".\\x", "*.ktq", ".\\x.ktq"},
      {"..\\..\\x", "*.ktq", "..\\..\\x.ktq"},
      {"C:\\d.ir\\x", "*.ktq;*.dat", "C:\\d.ir\\x.ktq"},
      {"x", "*.*", "x"},
      {"x", "*", "x"},
      {"..", "*.ktq", ".."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ApplyDefaultExtension(c.name, c.pattern), c.result);
  }
  EXPECT_TRUE(HasWildcard("C:\\d\\*.dat"));
  EXPECT_TRUE(HasWildcard("a?c"));
  EXPECT_FALSE(HasWildcard("C:\\d\\a.dat"));
  EXPECT_EQ(ExtensionOf("C:\\d.ir\\x"), "");
  EXPECT_EQ(ExtensionOf("C:\\dir\\x.raw"), "raw");
  EXPECT_EQ(WithExtension("C:\\dir\\x.raw", "ktq"), "C:\\dir\\x.ktq");
}

}  // namespace
}  // namespace kestraex
