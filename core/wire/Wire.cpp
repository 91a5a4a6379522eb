// The Wire library's four entries.
#include "core/wire/WireCtrl.h"

FM_DELIVERABLE(fm::wire::wire_deliverable)
