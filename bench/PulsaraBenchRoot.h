// The monitor's benchmarks: a machine root of their own and the deliverables the program's layouts place,
// registered from the build's lib folder beside the benchmark's bin folder.
#pragma once

#include <unistd.h>

#include <climits>
#include <filesystem>
#include <string>

#include "platform/com/ClassRegistry.h"
#include "platform/registry/Registry.h"
#include "platform/services/MachineRoot.h"

namespace fm::bench {

// A fresh root named for the benchmark and the process; "" when every deliverable registered, else what failed.
inline std::string register_pulsara_deliverables(const std::string& bench_name) {
  fm::set_machine_root(std::filesystem::temp_directory_path() / (bench_name + "_" + std::to_string(getpid())));
  OleInitialize(nullptr);
  char exe[PATH_MAX] = {};
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  const std::filesystem::path lib =
      std::filesystem::path(std::string(exe, n > 0 ? n : 0)).parent_path().parent_path() / "lib";
  fm::reg::DeferredWrites batch;
  for (const char* d : {"Nestbay", "FmCore", "Wire", "FmDaq", "FmMathCtrl", "fmVI", "FmSystem", "FmUICtls",
                        "FmCommonDialogs", "OutsideCtls", "FlGrid", "VerixFile"})
    if (FAILED(fm::register_library((lib / (std::string(d) + ".so")).string())))
      return std::string(d) + " could not be registered";
  return "";
}

}  // namespace fm::bench
