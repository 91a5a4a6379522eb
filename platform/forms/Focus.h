// Who takes the user's input: a control's own Enabled, the extender's state for a control without one, the frame
// or picture box that holds it, the user control around a constituent, and the window it sits in.
#pragma once

#include "platform/com/Unknown.h"

namespace fm::forms {

// False when a click, a key or the focus must not reach the control now.
bool accepts_input(IUnknown* control);

}  // namespace fm::forms
