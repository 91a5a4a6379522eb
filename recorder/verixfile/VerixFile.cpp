// The VerixFile deliverable's four entries.
#include "recorder/verixfile/VerixFileClasses.h"

using verixfile::verixfile_deliverable;
FM_DELIVERABLE(verixfile_deliverable)
