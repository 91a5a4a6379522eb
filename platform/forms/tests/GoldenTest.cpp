// Golden screenshots of window surfaces, headless and true colour: the value columns in alarm with the error-code
// line, and a message box.
#include "platform/forms/LateBound.h"
#include "platform/forms/ScreenDialogs.h"
#include "platform/forms/tests/Fixture.h"
#include "platform/forms/tests/Golden.h"
#include "platform/gdi/Display.h"
#include "platform/win/Input.h"
#include "platform/win/User.h"
#include "testing/PerTestSetup.h"

namespace formstest {
namespace {

class GoldenTest : public FormsFixture {
 protected:
  void SetUp() override {
    FormsFixture::SetUp();
    fm::gdi::set_display_colours(0);
  }
};

// A value column as the monitor window lays it out: label, value, unit box; the message line under them.
std::string column(int row, const char* label, const char* value, const char* unit, int index) {
  const int top = 120 + row * 420;
  return "  Begin Forms.Label Label" + std::to_string(row) + "\n    Left = 120\n    Top = " + std::to_string(top + 30) +
         "\n    Width = 1800\n    Height = 255\n    Caption = \"" + label + "\"\n  End\n" +
         "  Begin Forms.TextBox Value" + std::to_string(row) + "\n    Left = 2000\n    Top = " + std::to_string(top) +
         "\n    Width = 900\n    Height = 315\n    Text = \"" + value + "\"\n    ForeColor = &HFF&\n    Locked = True\n  End\n" +
         "  Begin Forms.TextBox Text13(" + std::to_string(index) + ")\n    Left = 3000\n    Top = " + std::to_string(top) +
         "\n    Width = 700\n    Height = 315\n    Text = \"" + unit + "\"\n    BackColor = &HFFFFFF&\n    BorderStyle = 0\n" +
         "    Locked = True\n  End\n";
}

TEST_F(GoldenTest, TheValueColumnsInAlarm) {
  std::string layout = "Form Values\n  Width = 4200\n  Height = 2700\n  Caption = \"Monitor Anesthetized Subject\"\n";
  layout += column(0, "Pulse Distention:", "43.2", "um", 0);
  layout += column(1, "Heart Rate:", "612", "bpm", 1);
  layout += column(2, "Oxygen Saturation:", "97.4", "%", 2);
  layout += column(3, "Breath Rate:", "38", "brpm", 3);
  layout += "  Begin Forms.TextBox Text12\n    Left = 120\n    Top = 1850\n    Width = 3600\n    Height = 315\n"
            "    Text = \"2-Lost Pulse\"\n    BackColor = &H4040&\n    ForeColor = &HFFFF&\n    BorderStyle = 0\n"
            "    Locked = True\n  End\nEnd\n";
  TestForm* f = declare("Values", layout);
  ASSERT_EQ(f->Show(), S_OK);
  // Code 2 with a low breath rate alarm: the values grey but the saturation, the breath rate's unit box yellow.
  for (const char* v : {"Value0", "Value1", "Value3"}) fm::forms::put(f->control(v), "ForeColor", 0xE0E0E0);
  fm::forms::put(f->control("Text13", 3), "BackColor", 0x80FFFF);
  fm::pump_pending();
  EXPECT_TRUE(matches_golden(shot_of(f->hwnd()), "value-columns-in-alarm"));
}

TEST_F(GoldenTest, AMessageBox) {
  TestForm* f = declare("Monitor", "Form Monitor\n  Width = 9000\n  Height = 6000\nEnd\n");
  ASSERT_EQ(f->Show(), S_OK);
  fm::forms::set_screen_dialogs(true);
  fm::input::at_ms(10, [] {
    const HWND box = fm::forms::box_windows().at(0);
    fm::pump_pending();
    EXPECT_TRUE(matches_golden(shot_of(box), "message-box"));
    fm::input::key_press(VK_ESCAPE);
  });
  EXPECT_EQ(MessageBox(f->hwnd(), "Must stop recording before closing program", "Kemra",
                       MB_OKCANCEL | MB_ICONEXCLAMATION),
            IDCANCEL);
  fm::forms::set_screen_dialogs(false);
}

}  // namespace
}  // namespace formstest
