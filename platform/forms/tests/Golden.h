// Screenshots compared with golden PNGs in platform/forms/tests/golden: a channel off by more than 24 is a miss,
// and more than 0.3 % of the pixels missing fails, writing <name>.actual.png and <name>.diff.png into the build's
// golden-out folder. FM_UPDATE_GOLDEN=1 writes the golden file instead, for review.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/com/WinTypes.h"

namespace formstest {

// A top-level window as the screen shows it (its surface and its visible children's), rows of 0x00RRGGBB.
struct Shot {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;
};
Shot shot_of(HWND top_level);

::testing::AssertionResult matches_golden(const Shot& shot, const std::string& name);

}  // namespace formstest
