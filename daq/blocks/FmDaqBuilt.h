// The FmDaq blocks built so far: their tables and creation. A new block adds one line to FmDaqBuilt.cpp.
#pragma once

#include <string_view>

#include "platform/com/TypeInfo.h"

namespace fmdaq {

struct BuiltBlock {
  const char* name;
  const fm::DispatchTable& (*dispatch)();
  const fm::EventTable& (*events)();
  HRESULT (*create)(const IID& riid, void** ppv);
};

const BuiltBlock* find_built_block(std::string_view name);

}  // namespace fmdaq
