// The FmCore blocks built so far: their tables and creation. A new block adds one line to FmCoreBuilt.cpp.
#pragma once

#include <string_view>

#include "platform/com/TypeInfo.h"

namespace fmcore {

struct BuiltBlock {
  const char* name;  // as in the class table
  const fm::DispatchTable& (*dispatch)();
  const fm::EventTable& (*events)();
  HRESULT (*create)(const IID& riid, void** ppv);
  HRESULT (*create_page)(const IID& riid, void** ppv) = nullptr;  // its property page, when it has one
};

const BuiltBlock* find_built_block(std::string_view name);

// The base class's own factory: a base with one input group that does nothing when run.
HRESULT (*base_control_create())(const IID& riid, void** ppv);
// Its placeholder page ("General", no controls).
HRESULT (*base_page_create())(const IID& riid, void** ppv);

}  // namespace fmcore
