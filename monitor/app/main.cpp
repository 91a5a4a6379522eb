// pulsara: the monitor. Uses $FLOWMESH_ROOT, else the build's own root; deliverables the root lacks are
// registered from the build's library folder.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "monitor/app/Monitor.h"
#include "platform/com/ClassRegistry.h"
#include "platform/registry/Registry.h"

#include "platform/services/MachineRoot.h"

namespace {

std::filesystem::path build_dir() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path(".") : exe.parent_path().parent_path();
}

// The deliverables the windows place, each with a class it registers.
struct Deliverable {
  const char* library;
  const char16_t* probe;
};
constexpr Deliverable kDeliverables[] = {
    {"Nestbay", u"NESTBAYLib.LoopStackManager"}, {"FmCore", u"FMCORELib.User"},
    {"Wire", u"WIRELib.Wire"},                   {"FmDaq", u"FMDAQLib.AnalogInScan"},
    {"FmMathCtrl", u"FMMATHCTRLLib.FMAdd"},       {"fmVI", u"fmVI.CScope"},
    {"FmSystem", u"FMSYSTEMLib.FMReadFile"},      {"FmUICtls", u"FmUICtls.CommandButton"},
    {"FmCommonDialogs", u"FMCOMMONDIALOGSLib.FmFileOpenDlg"}, {"FlGrid", u"FlGrid.Grid"},
    {"VerixFile", u"VERIXFILE.WriteVerixFileCtrl.1"}, {"OutsideCtls", u"MathLibX.FFTX"},
};

// One write of the registry for all of them: written through, each key would rewrite its hive file.
bool register_missing() {
  fm::reg::DeferredWrites batch;
  for (const Deliverable& d : kDeliverables) {
    CLSID clsid{};
    if (SUCCEEDED(CLSIDFromProgID(d.probe, &clsid))) continue;
    const auto path = build_dir() / "lib" / (std::string(d.library) + ".so");
    if (FAILED(fm::register_library(path.string()))) {
      std::fprintf(stderr, "pulsara: %s could not be registered\n", path.string().c_str());
      return false;
    }
  }
  if (batch.commit() != ERROR_SUCCESS) {
    std::fprintf(stderr, "pulsara: the registry in %s could not be written\n", fm::machine_root().string().c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  pulsara::RunOptions options;
  std::string error;
  switch (pulsara::parse_run_options(argc, argv, options, error)) {
    case pulsara::ParseResult::Help:
      std::fputs(pulsara::run_usage().c_str(), stdout);
      return 0;
    case pulsara::ParseResult::Bad:
      std::fprintf(stderr, "pulsara: %s\n%s", error.c_str(), pulsara::run_usage().c_str());
      return 2;
    case pulsara::ParseResult::Run:
      break;
  }
  if (!std::getenv("FLOWMESH_ROOT")) fm::set_machine_root(build_dir() / "root");
  OleInitialize(nullptr);
  if (!register_missing()) return 1;
  return pulsara::run_monitor(options).exit_code;
}
