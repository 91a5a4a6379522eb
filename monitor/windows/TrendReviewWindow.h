// Form6 ("Quick View Trends"): the trend review.
#pragma once

#include "monitor/windows/ProgramWindow.h"

namespace pulsara {

class TrendReviewWindow final : public ProgramWindow<TrendReviewWindow> {
 public:
  explicit TrendReviewWindow(const std::filesystem::path& layouts) : ProgramWindow("Form6", layouts) {}
};

}  // namespace pulsara
