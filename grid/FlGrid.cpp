// The FlGrid library's four entries.
#include "grid/FlGridLibrary.h"

FM_DELIVERABLE(flgrid::flgrid_deliverable)
