// The FlGrid library: its class table, its type library and the classes it registers.
#pragma once

#include "core/client/ClassTable.h"
#include "platform/com/ClassRegistry.h"
#include "platform/ctl/Control.h"

namespace flgrid {

const fmclasses::ClassTable& flgrid_classes();
const fm::TypeLibDesc& flgrid_library();
const fm::Deliverable& flgrid_deliverable();

}  // namespace flgrid
