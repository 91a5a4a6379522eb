// The FmUICtls library's four entries.
#include "uicontrols/FmUICtlsLibrary.h"

FM_DELIVERABLE(fmui::fmuictls_deliverable)
