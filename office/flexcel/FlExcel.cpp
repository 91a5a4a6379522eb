// The FlExcel deliverable's four entries.
#include "office/flexcel/FlExcelClasses.h"

using fmexcel::flexcel_deliverable;
FM_DELIVERABLE(flexcel_deliverable)
