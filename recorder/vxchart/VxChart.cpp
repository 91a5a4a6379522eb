// The VxChart deliverable's four entries.
#include "recorder/vxchart/VxChartClasses.h"

using vxchart::vxchart_deliverable;
FM_DELIVERABLE(vxchart_deliverable)
