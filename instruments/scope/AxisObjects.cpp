// The scope's axis and linear scale objects.
#include "instruments/scope/AxisObjects.h"

#include "instruments/base/ViClasses.h"

namespace fmvi {

const fm::DispatchTable& CAxis::dispatch_table() {
  static const fm::DispatchTable table = vi_dispatch_table(kCoclass, {});
  return table;
}

const fm::DispatchTable& CLinearScale::dispatch_table() {
  static const fm::DispatchTable table = vi_dispatch_table(kCoclass, {});
  return table;
}

}  // namespace fmvi
