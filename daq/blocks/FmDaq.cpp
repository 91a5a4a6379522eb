// The FmDaq library's four entries.
#include "daq/blocks/FmDaqClasses.h"

FM_DELIVERABLE(fmdaq::fmdaq_deliverable)
