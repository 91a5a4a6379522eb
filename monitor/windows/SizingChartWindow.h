// Form22 ("Sizing Chart"): the sensors' weight ranges, with the way back to the subject selection.
#pragma once

#include "monitor/windows/ProgramWindow.h"

namespace pulsara {

class SizingChartWindow final : public ProgramWindow<SizingChartWindow> {
 public:
  explicit SizingChartWindow(const std::filesystem::path& layouts);

 protected:
  void after_initialize() override;
};

}  // namespace pulsara
