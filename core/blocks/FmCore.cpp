// The FmCore library's four entries.
#include "core/blocks/FmCoreClasses.h"

FM_DELIVERABLE(fmcore::fmcore_deliverable)
