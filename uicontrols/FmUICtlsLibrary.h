// The FmUICtls library: its class table, its type library and the classes it registers.
#pragma once

#include "core/client/ClassTable.h"
#include "platform/com/ClassRegistry.h"
#include "platform/ctl/Control.h"

namespace fmui {

const fmclasses::ClassTable& fmuictls_classes();
const fm::TypeLibDesc& fmuictls_library();
const fm::Deliverable& fmuictls_deliverable();

}  // namespace fmui
