// The FlError deliverable's four entries.
#include "system/flerror/FlErrorClasses.h"

using flerror::flerror_deliverable;
FM_DELIVERABLE(flerror_deliverable)
