// The base class's own factory: a base with one input group that does nothing when run, and its placeholder
// page ("General", no controls). Both are in the class table as class objects only.
#pragma once

#include "platform/com/TypeInfo.h"

namespace fmcore {

HRESULT (*base_control_create())(const IID& riid, void** ppv);
const fm::DispatchTable& (*base_dispatch_table())();
const fm::EventTable& (*base_event_table())();
HRESULT (*base_page_create())(const IID& riid, void** ppv);

}  // namespace fmcore
