// The scope's axis and linear scale objects (CAxis, CLinearScale): dispatch objects with type information that
// a scope makes and keeps; so far their identities only.
#pragma once

#include "platform/com/Dispatch.h"

namespace fmvi {

class CAxis {
 public:
  static constexpr const char* kCoclass = "CAxis";
  static const fm::DispatchTable& dispatch_table();
};

class CLinearScale {
 public:
  static constexpr const char* kCoclass = "CLinearScale";
  static const fm::DispatchTable& dispatch_table();
};

}  // namespace fmvi
