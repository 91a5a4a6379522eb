// One fixture for the control tests: a fresh responder that fails the test on an unscripted dialog, and a
// probe to host.
#pragma once

#include <gtest/gtest.h>

#include "platform/ctl/tests/Probe.h"
#include "platform/win/MessageBox.h"
#include "testing/TestContainer.h"

namespace ctltest {

class ControlFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    fm::dialog_reset();
    fm::dialog_set_unscripted_hook(
        [](const fm::DialogRequest& r) { ADD_FAILURE() << "unscripted dialog " << r.kind << ": " << r.text; });
  }
  void TearDown() override {
    fm::dialog_set_unscripted_hook(nullptr);
    fm::dialog_reset();
  }
  fm::ComPtr<Probe> probe = fm::make_object<Probe>();
};

}  // namespace ctltest
