// Form22 ("Sizing Chart"): the sizing chart.
#pragma once

#include "monitor/windows/ProgramWindow.h"

namespace pulsara {

class SizingChartWindow final : public ProgramWindow<SizingChartWindow> {
 public:
  explicit SizingChartWindow(const std::filesystem::path& layouts) : ProgramWindow("Form22", layouts) {}
};

}  // namespace pulsara
