// The gtest listener that gives each test its own machine root.
#include "testing/PerTestSetup.h"

#include "platform/registry/Registry.h"
#include "platform/services/Files.h"
#include "platform/services/MachineRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Hooks {
  std::vector<std::function<void()>> setups;
  std::vector<std::function<void()>> teardowns;
  fs::path root;
};

// A function-local static, because other source files register through static initializers: the
// first caller builds it, whatever order those files initialise in.
Hooks& hooks() {
  static Hooks h;
  return h;
}

// Gives an empty path on failure, which OnTestStart takes as no root. An unset or empty TMPDIR
// falls back to /tmp.
fs::path make_temp_root() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/fmroot-XXXXXX";
  // mkdtemp writes the chosen suffix over the X characters in place, so afterwards the pattern is
  // the real path.
  if (!::mkdtemp(pattern.data())) {
    ADD_FAILURE() << "cannot create a temporary machine root under " << pattern;
    return {};
  }
  return fs::path(pattern);
}

class FreshRootListener : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override {
    Hooks& h = hooks();
    h.root = make_temp_root();
    // Without a root no setup runs, but OnTestEnd still runs the teardowns.
    if (h.root.empty()) return;
    std::error_code ec;
    fs::create_directories(h.root / "drive_c", ec);
    ::setenv("FLOWMESH_ROOT", h.root.c_str(), 1);
    fm::set_machine_root(h.root);
    for (auto& setup : h.setups) setup();
  }

  void OnTestEnd(const ::testing::TestInfo&) override {
    Hooks& h = hooks();
    // Teardowns run in reverse order of registration, and before the root is deleted, so they can
    // still reach its files.
    for (auto it = h.teardowns.rbegin(); it != h.teardowns.rend(); ++it) (*it)();
    fm::reg::set_rename_failure_for_test(false);
    fm::set_disk_full_for_test(false);
    fm::reg::forget_loaded_hives();
    if (h.root.empty()) return;
    const char* keep = std::getenv("FM_KEEP_ROOT");
    if (!(keep && std::string(keep) == "1")) {
      std::error_code ec;
      fs::remove_all(h.root, ec);
    }
    h.root.clear();
  }
};

// Runs at static initialization; gtest's listener list takes ownership of the listener.
const bool g_registered = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshRootListener);
  return true;
}();

}  // namespace

namespace fm::testing {

void add_per_test_setup(std::function<void()> setup) { hooks().setups.push_back(std::move(setup)); }
void add_per_test_teardown(std::function<void()> teardown) { hooks().teardowns.push_back(std::move(teardown)); }
fs::path test_root() { return hooks().root; }

}  // namespace fm::testing
