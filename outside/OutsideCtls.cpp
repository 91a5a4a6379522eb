// The OutsideCtls deliverable's four entries.
#include "outside/OutsideClasses.h"

using fm::outside::outside_deliverable;
FM_DELIVERABLE(outside_deliverable)
