// Who takes the user's input, and where the keys go: a control's own Enabled, the extender's state for a control
// without one, the frame or picture box that holds it, the user control around a constituent, and the window it
// sits in; the keystrokes of the control that holds the focus.
#pragma once

#include "platform/com/Unknown.h"
#include "platform/forms/Typing.h"

namespace fm::forms {

// False when a click, a key or the focus must not reach the control now.
bool accepts_input(IUnknown* control);

// A control that takes keystrokes while it holds the focus (the plain controls and the user controls).
class KeyTarget {
 public:
  virtual ~KeyTarget() = default;
  virtual void key_stroke(const Keystroke& k) = 0;
};

// A constituent as the user control around it shows it: a child window of the user control's, at its place
// (pixels inside the user control), shown while the constituent is.
class WindowedPart {
 public:
  virtual ~WindowedPart() = default;
  virtual RECT part_rect() = 0;
  virtual bool part_shown() = 0;
};

}  // namespace fm::forms
