// The library's classes as its type library describes them: library order and the "_Name"/"__Name" interfaces.
#include <gtest/gtest.h>

#include "uicontrols/FmUICtlsLibrary.h"

namespace {

// Compares the type library's classes, by position, with a fixed table, so the order of
// registration counts as much as the names. The dispatch interface carries one leading underscore
// and the event interface two.
TEST(FmUICtlsClasses, TypeLibraryNamesEachControlsInterfaces) {
  struct Case {
    const char* coclass;
    const char* dispatch;
    const char* events;
  };
  const Case cases[] = {
      {"CheckBox", "_CheckBox", "__CheckBox"},
      {"CommandButton", "_CommandButton", "__CommandButton"},
      {"OptionButton", "_OptionButton", "__OptionButton"},
      {"HScrollBar", "_HScrollBar", "__HScrollBar"},
      {"VScrollBar", "_VScrollBar", "__VScrollBar"},
      {"NumericText", "_NumericText", "__NumericText"},
      {"TextBox", "_TextBox", "__TextBox"},
      {"Label", "_Label", "__Label"},
      {"ListBox", "_ListBox", "__ListBox"},
      {"ComboBox", "_ComboBox", "__ComboBox"},
  };
  const fm::TypeLibDesc& lib = fmui::fmuictls_library();
  EXPECT_EQ(lib.name, "FmUICtls");
  // The sizes must agree before the loop, which uses one index for both lists.
  ASSERT_EQ(lib.coclasses.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].coclass);
    const fm::CoclassDesc& c = *lib.coclasses[i];
    EXPECT_EQ(c.name, cases[i].coclass);
    ASSERT_NE(c.dispatch, nullptr);
    ASSERT_NE(c.events, nullptr);
    EXPECT_EQ(c.dispatch->name(), cases[i].dispatch);
    EXPECT_EQ(c.events->name(), cases[i].events);
    ASSERT_NE(c.library, nullptr);
    // Addresses are compared, not contents: each class must lead back to the very library object
    // that lists it.
    EXPECT_EQ(&c.library(), &lib);
  }
}

}  // namespace
