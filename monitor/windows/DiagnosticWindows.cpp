// The diagnostic scope windows' buttons: they rescale and widen scopes, flip the filtered-signal choice and show
// or hide windows. What the scopes show is put by the engine, also while the windows are hidden.
#include "monitor/globals/Globals.h"
#include "monitor/windows/BreathPlethWindow.h"
#include "monitor/windows/HeartRateFrequencyWindow.h"
#include "monitor/windows/InverseFftWindow.h"
#include "monitor/windows/MessageCenterWindow.h"
#include "monitor/windows/RailEvaluationWindow.h"
#include "monitor/windows/ScopeScale.h"
#include "platform/forms/Forms.h"
#include "platform/forms/LateBound.h"

namespace pulsara {

namespace {

// The form is looked up by name at each click. When the lookup gives null the click does nothing,
// so a button whose window is not there raises no error.
void show_window(std::string_view form) {
  if (const fm::ComPtr<fm::forms::Form> w = fm::forms::form(form)) w->Show();
}

// A list of one, so that the zoom helpers take it in the same way as the longer lists below.
constexpr ScopeTarget kMessageCenterScope[] = {{"Form3", "CScope1"}};
// Form12's zoom buttons act on its spectrum and the breath filter window's three.
constexpr ScopeTarget kHeartRateScopes[] = {
    {"Form12", "CScope1"}, {"Form13", "CScope1"}, {"Form13", "CScope2"}, {"Form13", "CScope3"}};
// The Y buttons start with the scope that never gets data.
constexpr ScopeTarget kRailScopesForY[] = {
    {"Form16", "CScope4"}, {"Form16", "CScope1"}, {"Form16", "CScope2"}, {"Form16", "CScope3"}};
// The same four scopes as the Y list, so a width change reaches all of them. Only the order
// differs: CScope4 comes last instead of first.
constexpr ScopeTarget kRailScopesForX[] = {
    {"Form16", "CScope1"}, {"Form16", "CScope2"}, {"Form16", "CScope3"}, {"Form16", "CScope4"}};
// Form17's four zoom buttons reach CScope3 alone; another scope on that window keeps its scale
// unless it is added here.
constexpr ScopeTarget kCompensationScope[] = {{"Form17", "CScope3"}};

}  // namespace

// ---- Form3 ------------------------------------------------------------------------------------------------------

MessageCenterWindow::MessageCenterWindow(const std::filesystem::path& layouts) : ProgramWindow("Form3", layouts) {
  // The key is the control's name, an underscore and the event's name. It must match the layout,
  // and the compiler cannot check it, so a control renamed there has to be renamed here too.
  on("Command1_Click", &MessageCenterWindow::Command1_Click);
  on("Command2_Click", &MessageCenterWindow::Command2_Click);
  on("Command3_Click", &MessageCenterWindow::Command3_Click);
  on("Command4_Click", &MessageCenterWindow::Command4_Click);
  on("Command5_Click", &MessageCenterWindow::Command5_Click);
}

// Hiding keeps the form and its scopes, so the engine can go on putting data and the next Show
// brings the window back as it was left.
void MessageCenterWindow::Command1_Click() { Hide(); }
// The factors 2 and 0.5 undo each other: a Y maximum of 100 goes to 200 with this button and back
// to 100 with the next.
void MessageCenterWindow::Command2_Click() { zoom_y_max(kMessageCenterScope, 2); }
void MessageCenterWindow::Command3_Click() { zoom_y_max(kMessageCenterScope, 0.5); }
// The width factors are no exact inverses: 0.75 times 1.5 is 1.125, so a width of 1000 goes to 750
// and then to 1125. Pressing both buttons once does not restore the first width.
void MessageCenterWindow::Command4_Click() { zoom_width(kMessageCenterScope, 0.75); }
void MessageCenterWindow::Command5_Click() { zoom_width(kMessageCenterScope, 1.5); }

// ---- Form10 -----------------------------------------------------------------------------------------------------

BreathPlethWindow::BreathPlethWindow(const std::filesystem::path& layouts) : ProgramWindow("Form10", layouts) {
  on("Command1_Click", &BreathPlethWindow::Command1_Click);
}

void BreathPlethWindow::Command1_Click() { Hide(); }

// ---- Form12 -----------------------------------------------------------------------------------------------------

HeartRateFrequencyWindow::HeartRateFrequencyWindow(const std::filesystem::path& layouts)
    : ProgramWindow("Form12", layouts) {
  on("Command1_Click", &HeartRateFrequencyWindow::Command1_Click);
  on("Command2_Click", &HeartRateFrequencyWindow::Command2_Click);
  on("Command3_Click", &HeartRateFrequencyWindow::Command3_Click);
  on("Command4_Click", &HeartRateFrequencyWindow::Command4_Click);
  on("Command5_Click", &HeartRateFrequencyWindow::Command5_Click);
  on("Command6_Click", &HeartRateFrequencyWindow::Command6_Click);
  on("Command7_Click", &HeartRateFrequencyWindow::Command7_Click);
  on("Command8_Click", &HeartRateFrequencyWindow::Command8_Click);
  on("Command9_Click", &HeartRateFrequencyWindow::Command9_Click);
}

// The choice is kept in Globals, not in the window. Without this step the LED would keep the
// layout's own value until the first click on Command6.
void HeartRateFrequencyWindow::after_initialize() {
  fm::forms::put(control("CLed1"), "Value", globals().ShowFilteredSignal);
}

void HeartRateFrequencyWindow::Command1_Click() { Hide(); }
void HeartRateFrequencyWindow::Command2_Click() { zoom_y_max(kHeartRateScopes, 2); }
void HeartRateFrequencyWindow::Command3_Click() { zoom_y_max(kHeartRateScopes, 0.5); }
void HeartRateFrequencyWindow::Command4_Click() { zoom_width(kHeartRateScopes, 0.75); }
void HeartRateFrequencyWindow::Command5_Click() { zoom_width(kHeartRateScopes, 1.5); }

// The engine reads the flag from its next block on.
void HeartRateFrequencyWindow::Command6_Click() {
  // The LED is written from the flag after the flip rather than flipped itself, so the two agree
  // after each click even if the flag was changed elsewhere in between.
  Globals& g = globals();
  g.ShowFilteredSignal = !g.ShowFilteredSignal;
  fm::forms::put(control("CLed1"), "Value", g.ShowFilteredSignal);
}

// This and the next two buttons open a window beside this one; unlike Command1, none of them hides
// Form12.
void HeartRateFrequencyWindow::Command7_Click() { show_window("Form13"); }
void HeartRateFrequencyWindow::Command8_Click() { show_window("Form16"); }
void HeartRateFrequencyWindow::Command9_Click() { show_window("Form17"); }

// ---- Form16 -----------------------------------------------------------------------------------------------------

RailEvaluationWindow::RailEvaluationWindow(const std::filesystem::path& layouts) : ProgramWindow("Form16", layouts) {
  // The numbering skips Command3. The four buttons bound here only scale scopes, and none of them
  // hides the window.
  on("Command1_Click", &RailEvaluationWindow::Command1_Click);
  on("Command2_Click", &RailEvaluationWindow::Command2_Click);
  on("Command4_Click", &RailEvaluationWindow::Command4_Click);
  on("Command5_Click", &RailEvaluationWindow::Command5_Click);
}

// A finer step than the factors 2 and 0.5 of the other windows. The pair does not cancel exactly:
// 100 goes to 110 and then, with 0.9, to 99, so repeated pairs slowly lower the maximum.
void RailEvaluationWindow::Command1_Click() { zoom_y_max(kRailScopesForY, 1.1); }
void RailEvaluationWindow::Command2_Click() { zoom_y_max(kRailScopesForY, 0.9); }
// Width uses the same coarse factors as the other windows, 0.75 and 1.5; only the Y steps are
// finer here.
void RailEvaluationWindow::Command4_Click() { zoom_width(kRailScopesForX, 0.75); }
void RailEvaluationWindow::Command5_Click() { zoom_width(kRailScopesForX, 1.5); }

// ---- Form17 -----------------------------------------------------------------------------------------------------

InverseFftWindow::InverseFftWindow(const std::filesystem::path& layouts) : ProgramWindow("Form17", layouts) {
  on("Command1_Click", &InverseFftWindow::Command1_Click);
  on("Command2_Click", &InverseFftWindow::Command2_Click);
  on("Command3_Click", &InverseFftWindow::Command3_Click);
  on("Command4_Click", &InverseFftWindow::Command4_Click);
  on("Command5_Click", &InverseFftWindow::Command5_Click);
}

void InverseFftWindow::Command1_Click() { Hide(); }
// The doubling and halving act on a single scope here, so they cancel exactly as they do on Form3.
void InverseFftWindow::Command2_Click() { zoom_y_max(kCompensationScope, 2); }
void InverseFftWindow::Command3_Click() { zoom_y_max(kCompensationScope, 0.5); }
void InverseFftWindow::Command4_Click() { zoom_width(kCompensationScope, 0.75); }
void InverseFftWindow::Command5_Click() { zoom_width(kCompensationScope, 1.5); }

}  // namespace pulsara
