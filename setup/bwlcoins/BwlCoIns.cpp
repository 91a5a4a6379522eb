// BwlCoIns: the device co-installer of the acquisition boards. One application object per process, made when
// the library loads.
#include "setup/bwlcoins/CoInstallerApp.h"

namespace {
bwlcoins::CoInstallerApp g_app;
}

extern "C" __attribute__((visibility("default"))) DWORD BwlCoInstaller(DI_FUNCTION function, HDEVINFO set,
                                                                       SP_DEVINFO_DATA* device,
                                                                       COINSTALLER_CONTEXT_DATA* context) {
  return g_app.co_install(function, set, device, context);
}
