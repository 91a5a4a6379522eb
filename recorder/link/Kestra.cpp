// The Kestra deliverable's four entries.
#include "recorder/link/KestraClasses.h"

using kestralink::kestra_deliverable;
FM_DELIVERABLE(kestra_deliverable)
