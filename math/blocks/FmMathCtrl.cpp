// The FmMathCtrl deliverable's four entries.
#include "math/blocks/FmMathClasses.h"

using fmmath::fmmath_deliverable;
FM_DELIVERABLE(fmmath_deliverable)
