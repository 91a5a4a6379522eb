// fmVI's entries: the four class-server entries, and the four analysis routines under their own names (C
// linkage, default visibility from their declarations' library), built from the source the math blocks link.
#include "instruments/base/ViClasses.h"
#include "math/analysis/Analysis.h"

using fmvi::vi_deliverable;
FM_DELIVERABLE(vi_deliverable)

namespace {

// Nothing in the library calls the routines; this keeps them in it, and so in its exports.
[[gnu::used]] const void* const kAnalysisExports[] = {
    reinterpret_cast<const void*>(&fmWindowData),
    reinterpret_cast<const void*>(&fmRealFFT),
    reinterpret_cast<const void*>(&fmComplexFFT),
    reinterpret_cast<const void*>(&fmStatistics),
};

}  // namespace
