// The FmCommonDialogs deliverable's four entries.
#include "system/dialogs/FmCommonDialogsClasses.h"

using fmsystem::fmdialogs_deliverable;
FM_DELIVERABLE(fmdialogs_deliverable)
