// The blocks' test fixture: a test block in the headless container, late-bound calls, scripted sinks.
#pragma once

#include <gtest/gtest.h>

#include "core/blocks/tests/TestBlock.h"
#include "testing/BlockScene.h"

namespace fmcore::testing {

using fm::testing::kRun;
using fm::testing::ScriptedSink;

// One test block placed as "Block1" in a fresh container, in run or design mode.
using Scene = fm::testing::BlockScene<TestBlock>;

}  // namespace fmcore::testing
