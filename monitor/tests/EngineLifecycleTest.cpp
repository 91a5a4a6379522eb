// The engine window's ways to the other windows and its file test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "monitor/engine/EngineWindow.h"
#include "monitor/tests/PulsaraFixture.h"
#include "platform/forms/Runtime.h"
#include "platform/services/Files.h"
#include "platform/services/MachineRoot.h"

namespace pulsara {
namespace {

using fm::ComPtr;
using fm::Variant;

using Lifecycle = testing::ProgramTest;

// Presses the engine window's buttons and records, from inside each opened window's activation,
// whether it is modal and whether the engine is still visible; a second test asks FileExist about
// files of known content. The activation handlers go in between prepare() and load(), ahead of any
// showing. The trace is compared as one string, so the order of events counts as much as the
// events.
TEST_F(Lifecycle, EachButtonShowsItsWindowModelessTheTrendsButtonAfterHidingTheEngine) {
  prepare();
  std::vector<std::string> trace;
  for (const char* shown : {"Form12", "Form3", "Form4"})
    fm::forms::form(shown)->on("Form_Activate", [&trace, shown](fm::forms::EventArgs&) {
      const ComPtr<fm::forms::Form> f = fm::forms::form(shown);
      trace.push_back(std::string(shown) + (f->modal() ? " shown modal" : " shown") + ", Form1 " +
                      (fm::forms::form("Form1")->visible() ? "visible" : "hidden"));
    });
  load();
  ComPtr<fm::forms::Form> engine = fm::forms::form("Form1");
  engine->Show();
  for (const char* button : {"Command1", "Command2", "Command3"}) {
    // Putting True into a command button's Value presses it. The "returned" entry follows
    // directly, whereas a modal window would hold the call until closed.
    fm::forms::put(engine->control_object(button), "Value", true);
    trace.push_back(std::string(button) + " returned");
  }
  std::string joined;
  for (const std::string& t : trace) joined += t + "; ";
  EXPECT_EQ(joined,
            "Form12 shown, Form1 visible; Command1 returned; Form3 shown, Form1 visible; Command2 returned; "
            "Form4 shown, Form1 hidden; Command3 returned; ");
  for (const char* shown : {"Form12", "Form3", "Form4", "Form5"}) EXPECT_TRUE(fm::forms::form(shown)->visible()) << shown;
  EXPECT_FALSE(engine->visible());
}

TEST_F(Lifecycle, FileExistAsksForALengthInTheMachineRoot) {
  start();
  // A file of length 0 must still count as existing, unlike a missing one.
  ASSERT_EQ(fm::replace_file_atomically(fm::map_path("C:\\Data\\empty.dat"), ""), 0u);
  ASSERT_EQ(fm::replace_file_atomically(fm::map_path("C:\\Data\\three.txt"), "abc"), 0u);
  struct Case {
    const char* name;
    bool exists;
  };
  const Case cases[] = {
      {"C:\\Data\\empty.dat", true},  {"c:\\data\\EMPTY.DAT", true}, {"C:\\Data\\three.txt", true},
      {"C:\\Data\\missing.txt", false}, {"C:\\Nowhere\\missing.txt", false}, {"C:\\Data", false},
      {"", false},
  };
  fm::forms::clear_runtime_errors();
  for (const Case& c : cases) {
    std::string name = c.name;
    EXPECT_EQ(engine_window()->FileExist(name), c.exists) << c.name;
    // Passed as a variable, the name must come back unchanged.
    EXPECT_EQ(name, c.name);
    // Late-bound too, as another window would ask.
    Variant answer;
    ASSERT_EQ(fm::forms::try_call(fm::forms::form("Form1").get(), "FileExist", std::vector<Variant>{Variant(c.name)},
                                  &answer),
              S_OK)
        << c.name;
    EXPECT_EQ(answer.vt, VT_BOOL);
    // Compared with VARIANT_FALSE because a COM true is -1, not 1.
    EXPECT_EQ(answer.boolVal != VARIANT_FALSE, c.exists) << c.name;
  }
  // Missing files, a folder and an empty name answer False without raising an error.
  EXPECT_TRUE(fm::forms::runtime_errors().empty());
}

}  // namespace
}  // namespace pulsara
