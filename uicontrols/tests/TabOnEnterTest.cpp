// TabOnEnter on a form: Enter in a single-line text control moves the focus on in tab order before the host sees
// the KeyDown, which it still gets.
#include <gtest/gtest.h>

#include <string>

#include "platform/forms/Typing.h"
#include "uicontrols/tests/FormScene.h"

namespace {

using fmui::testing::control;
using Scene = fmui::testing::FormScene;

struct TabOnEnter : Scene {
  // First, a plain Text2 and NumericText3 in tab order; the host's KeyDown handler and Text2's focus events go
  // into the trace beside the controls' own events.
  void start_three(const char* first_kind, const std::string& first_settings) {
    // A stored NumericText without the Enabled key loads disabled.
    before_load = [this] {
      form->on("Text2_GotFocus", [this](fm::forms::EventArgs&) { seen.push_back("Text2_GotFocus"); });
      form->on("Text2_LostFocus", [this](fm::forms::EventArgs&) { seen.push_back("Text2_LostFocus"); });
      form->on("First_KeyDown", [this](fm::forms::EventArgs&) { seen.push_back("First_KeyDown in " + focused()); });
    };
    start(control(first_kind, "First", "    Enabled = True\n" + first_settings) + control("Forms.TextBox", "Text2") +
          control("FmUICtls.NumericText", "NumericText3"));
    fm::forms::call(form->control("First"), "SetFocus");
    trace();
  }
  std::string focused() {
    fm::ComPtr<IDispatch> c = form->active_control();
    return c ? fm::forms::get(c, "Name").to_text().value_or("?") : "none";
  }
};

// The rest of the keystroke (KeyPress, KeyUp) stays with the box it began in.
const char* const kMoved =
    "Text2_GotFocus, Text2.GotFocus, First_KeyDown in Text2, First.KeyDown(13,0), First.KeyPress(13), First.KeyUp(13,0)";
const char* const kStays = "First_KeyDown in First, First.KeyDown(13,0), First.KeyPress(13), First.KeyUp(13,0)";

// With TabOnEnter Enter moves the focus on and then reaches the host; without it, or in a multi-line box (where
// Enter is a new line), the focus stays.
TEST_F(TabOnEnter, EnterMovesTheFocusOnBeforeTheHostsKeyDown) {
  struct Case {
    const char* kind;
    const char* settings;
    const char* trace;
    const char* focus;
  } cases[] = {
      {"FmUICtls.NumericText", "    TabOnEnter = True\n", kMoved, "Text2"},
      {"FmUICtls.TextBox", "    TabOnEnter = True\n", kMoved, "Text2"},
      {"FmUICtls.NumericText", "    TabOnEnter = False\n", kStays, "First"},
      {"FmUICtls.TextBox", "", kStays, "First"},
      {"FmUICtls.TextBox", "    TabOnEnter = True\n    MultiLine = True\n",
       "First_KeyDown in First, First.KeyDown(13,0), First.KeyPress(13), First.Change, First.RunBlock, "
       "First.ErrorOut(0,\"No Errors\"), First.DataReady, First.ControlOut, First.KeyUp(13,0)",
       "First"},
  };
  for (const Case& c : cases) {
    start_three(c.kind, c.settings);
    form->keystroke(fm::forms::kEnter);
    EXPECT_EQ(trace(), c.trace) << c.kind << " " << c.settings;
    EXPECT_EQ(focused(), c.focus) << c.kind << " " << c.settings;
    sinks.clear();
    fm::forms::reset_forms_for_test();
  }
}

}  // namespace
