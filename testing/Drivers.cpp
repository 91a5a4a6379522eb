// Links built driver libraries into a test's root.
#include "testing/Drivers.h"

#include "platform/services/Libraries.h"
#include "platform/services/MachineRoot.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fm::testing {

bool install_driver(std::string_view file_name, std::string_view library) {
  const char* build = std::getenv("FLOWMESH_BUILD");
  if (!build) return false;
  namespace fs = std::filesystem;
  const fs::path folder = fm::map_path(std::string(fm::kDriversFolder));
  std::error_code ec;
  fs::create_directories(folder, ec);
  const fs::path target = fs::path(build) / "lib" / std::string(library);
  const fs::path link = folder / std::string(file_name);
  // A link left under this name would make create_symlink fail. The error code is overwritten by
  // the next call, so having nothing to remove does no harm.
  fs::remove(link, ec);
  fs::create_symlink(target, link, ec);
  // A symbolic link can be made to a file that does not exist, so the target is checked as well.
  return !ec && fs::exists(target);
}

}  // namespace fm::testing
