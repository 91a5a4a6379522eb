// The FlString deliverable's four entries.
#include "system/strings/FlStringClasses.h"

using flstring::flstring_deliverable;
FM_DELIVERABLE(flstring_deliverable)
