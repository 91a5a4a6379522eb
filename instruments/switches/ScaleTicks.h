// Tick values of a linear scale and their labels: a 1-2-5 step that gives 5 to 10 ticks over the range, the
// numbers written in the C locale whatever the process's locale is.
#pragma once

#include <string>
#include <vector>

namespace fmvi {

struct ScaleTick {
  double value;
  std::string label;
};

// The ticks from the lower to the upper end of lo..hi (either order). An empty or non-finite range gives the one
// finite end, or nothing.
std::vector<ScaleTick> scale_ticks(double lo, double hi);

}  // namespace fmvi
