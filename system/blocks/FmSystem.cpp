// The FmSystem deliverable's four entries.
#include "system/blocks/FmSystemClasses.h"

using fmsystem::fmsystem_deliverable;
FM_DELIVERABLE(fmsystem_deliverable)
