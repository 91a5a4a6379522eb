// The blocks' property pages: one line that says what the block is for, no fields.
#pragma once

#include "platform/ole/PropertyFrame.h"

namespace verixfile {

class CWriteVerixFilePropPage final : public fm::ole::PropertyPage {
 public:
  CWriteVerixFilePropPage();
};

class CReadVerixFilePropPage final : public fm::ole::PropertyPage {
 public:
  CReadVerixFilePropPage();
};

}  // namespace verixfile
