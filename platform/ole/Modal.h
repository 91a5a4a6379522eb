// A modal dialog of a control (About box, property frame, file dialog) through the one responder: the owner is
// disabled while it is up, and the thread's loop runs for as long as the answer keeps the dialog up.
#pragma once

#include "platform/win/MessageBox.h"

namespace fm::ole {

DialogAnswer run_modal(const DialogRequest& request);

}  // namespace fm::ole
