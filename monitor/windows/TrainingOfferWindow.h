// Form14 ("Kemra"): the training offer.
#pragma once

#include "monitor/windows/ProgramWindow.h"

namespace pulsara {

class TrainingOfferWindow final : public ProgramWindow<TrainingOfferWindow> {
 public:
  explicit TrainingOfferWindow(const std::filesystem::path& layouts);

 protected:
  void after_initialize() override;
};

}  // namespace pulsara
