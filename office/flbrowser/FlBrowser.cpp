// The FlBrowser deliverable's four entries.
#include "office/flbrowser/FlBrowserClasses.h"

using fmbrowser::flbrowser_deliverable;
FM_DELIVERABLE(flbrowser_deliverable)
