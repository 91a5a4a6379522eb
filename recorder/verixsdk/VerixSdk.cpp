// The VerixSdk deliverable's four entries.
#include "recorder/verixsdk/VerixSdkClasses.h"

using verixsdk::verixsdk_deliverable;
FM_DELIVERABLE(verixsdk_deliverable)
