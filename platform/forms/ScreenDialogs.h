// Message boxes on a screen: windows of their own class ("FmMessageBox"), not forms (never in Forms, never
// counted by the close rule). A box is centred on its owner (else on the screen) and is its owner's; every form
// is disabled while one is up. The answer comes from the responder first (its queue or handler; a box kept up
// for after_ms shows its window meanwhile), else from the user at the window: Enter or Space the focused button
// (the MB_DEFBUTTONn one at first), Tab and the arrows move the focus, a click on a button, Esc and the close box
// Cancel (OK on an OK box, nothing on Yes/No). On the virtual clock a box that nobody answers in the loop's time
// counts as unscripted (a test fails at once).
#pragma once

#include <string>
#include <vector>

#include "platform/win/MessageBox.h"

namespace fm::forms {

// The presenter turns them on when it finds a display; a test may, headless. Only the thread that turned them on
// shows boxes as windows; another thread's box is answered by the responder as without a screen. Without
// wait_for_user (the presenter on the virtual clock, where nobody can keep pace) a box nothing answers gets its
// default answer at once, as without a screen; one kept up still shows.
void set_screen_dialogs(bool on, bool wait_for_user = true);
bool screen_dialogs();

// Where a box's parts are, in its client area.
struct BoxLayout {
  RECT client{};
  RECT icon{};  // empty without an icon
  RECT text{};
  std::vector<RECT> buttons;  // 75 x 23 each, in the request's order
};
// The box windows up now, first opened first.
std::vector<HWND> box_windows();
BoxLayout box_layout(HWND box);
// The index of the button that has the focus; -1 for no box.
int box_focus(HWND box);

}  // namespace fm::forms
