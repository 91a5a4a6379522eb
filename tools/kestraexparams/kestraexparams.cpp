// kestraexparams [--root <machine root>]: writes C:\KESTRA\TAVISPAR.BIN with the browser's defaults when the
// root has none, so that the browser starts at once. An existing file is never touched.
#include "browser/startup/DefaultParameters.h"
#include "platform/services/Files.h"
#include "platform/services/MachineRoot.h"

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--root") == 0 && i + 1 < argc) {
      fm::set_machine_root(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: kestraexparams [--root <machine root>]\n");
      return 2;
    }
  }
  const auto target = fm::map_path("C:\\KESTRA\\TAVISPAR.BIN");
  if (fm::file_exists(target)) return 0;
  const auto image = kestraex::DefaultParameterImage();
  const DWORD error = fm::replace_file_atomically(
      target, std::string_view(reinterpret_cast<const char*>(image.data()), image.size()));
  if (error != 0) {
    std::fprintf(stderr, "kestraexparams: cannot write %s (error %lu)\n", target.string().c_str(),
                 static_cast<unsigned long>(error));
    return 1;
  }
  return 0;
}
