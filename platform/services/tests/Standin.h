// The stand-in program copied into the test's machine root under a Windows name.
#pragma once

#include "platform/services/MachineRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fm::testing {

inline void install_standin(const std::string& windows_path) {
  const char* build = std::getenv("FLOWMESH_BUILD");
  ASSERT_NE(build, nullptr);
  const auto host = fm::map_path(windows_path);
  std::filesystem::create_directories(host.parent_path());
  std::filesystem::copy_file(std::filesystem::path(build) / "bin" / "fmstandin", host,
                             std::filesystem::copy_options::overwrite_existing);
}

}  // namespace fm::testing
