// The co-installer's application object: the device record SetupAPI carries from call to call, the notice and
// its worker thread while they exist, the FMDIREC folder and the path of the board configuration utility.
#pragma once

#include "platform/standins/setupapi/SetupApi.h"
#include "setup/bwlcoins/DeviceRecord.h"
#include "setup/bwlcoins/NotificationDialog.h"

#include <optional>
#include <string>
#include <thread>

namespace bwlcoins {

class CoInstallerApp {
 public:
  CoInstallerApp() = default;
  CoInstallerApp(const CoInstallerApp&) = delete;
  CoInstallerApp& operator=(const CoInstallerApp&) = delete;

  // The co-installer entry: the record becomes the context's private data, then the function's work.
  DWORD co_install(DI_FUNCTION function, HDEVINFO set, SP_DEVINFO_DATA* device, COINSTALLER_CONTEXT_DATA* context);

  // "Icon" and "Installer32" in the device's class key, each only when missing.
  static void write_class_key_values(SP_DEVINFO_DATA* device);
  // The manufacturer, then the description; the record changes only when both were read.
  void read_names(HDEVINFO set, SP_DEVINFO_DATA* device);
  // "BoardcalAutoRun" 1 under HKLM "Software\Devlib".
  static bool auto_run_enabled();
  // Sets the utility path from "RootDir" (or FMDIREC without the Devlib key); true when the file is there, else
  // the path is emptied.
  bool find_utility();
  // The notice on a worker thread of its own, waited for without time-out.
  void show_notification_dialog();

  DeviceRecord& record() { return m_record; }
  const std::string& utility_path() const { return m_utility_path; }

 private:
  void notification_dialog_thread();

  DeviceRecord m_record;
  std::optional<NotificationDialog> m_dialog;
  std::thread m_worker;
  std::optional<std::string> m_fmdirec;
  std::string m_utility_path;
};

}  // namespace bwlcoins
