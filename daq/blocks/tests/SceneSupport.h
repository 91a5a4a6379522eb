// The FmDaq blocks' test fixture: one block in the headless container, late-bound calls, scripted sinks.
#pragma once

#include <gtest/gtest.h>

#include "testing/BlockScene.h"

namespace fmdaq::testing {

using fm::testing::ScriptedSink;

// Block T placed as "Block1" in a fresh container; a method's HRESULT is the test's to check.
template <class T>
class Scene : public fm::testing::BlockScene<T> {
 public:
  using fm::testing::BlockScene<T>::BlockScene;
  HRESULT call(const char* name, fm::Variant* result = nullptr) { return this->invoke(name, {}, result); }
};

}  // namespace fmdaq::testing
