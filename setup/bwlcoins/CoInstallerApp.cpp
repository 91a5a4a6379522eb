// The co-installer's work per install function, the utility's lookup and the notice.
#include "setup/bwlcoins/CoInstallerApp.h"

#include "platform/registry/Registry.h"
#include "platform/services/DebugOutput.h"
#include "platform/services/Environment.h"
#include "platform/services/FileHandles.h"
#include "platform/services/Files.h"
#include "platform/services/Process.h"
#include "platform/services/ProcessSnapshot.h"
#include "platform/win/Clock.h"
#include "platform/win/MessageBox.h"

#include <cstring>
#include <vector>

namespace bwlcoins {
namespace {

constexpr const char* kDevlibKey = "Software\\Devlib";
// The leading backslash is part of the name because the path is made by appending this to a
// folder.
constexpr const char* kUtilityFile = "\\Brdcal32.exe";
constexpr const char* kUtilityProcess = "brdcal32.exe";
constexpr DWORD kPollMs = 500;

void trace(const char* what) { OutputDebugStringA((std::string("BwlCoIns: ") + what + "\n").c_str()); }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The loop ends at the first difference or where either text ends. The last comparison is true
// only if both end together, so "brdcal32" does not match "brdcal32.exe". Only the letters A to Z
// are folded.
bool same_no_case(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (lower(*a) != lower(*b)) return false;
  return *a == *b;
}

// A snapshot that cannot be taken counts as "not running", so callers go on instead of waiting.
bool utility_running() {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return false;
  PROCESSENTRY32 entry{};
  // Process32First fails unless the structure's size is filled in first.
  entry.dwSize = sizeof entry;
  bool found = false;
  for (BOOL more = Process32First(snapshot, &entry); more && !found; more = Process32Next(snapshot, &entry))
    found = same_no_case(entry.szExeFile, kUtilityProcess);
  CloseHandle(snapshot);
  return found;
}

// A text value read whole; nullopt when missing or not text.
std::optional<std::string> read_text(HKEY key, const char* name) {
  DWORD type = REG_NONE;
  DWORD size = 0;
  if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return std::nullopt;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return std::nullopt;
  // The extra zero byte ends the text even when the stored data has no terminator. Should the
  // value grow between the two queries, the second one fails and the result is nullopt.
  std::vector<BYTE> data(size + 1, 0);
  DWORD got = size;
  if (RegQueryValueExA(key, name, nullptr, &type, data.data(), &got) != ERROR_SUCCESS) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(data.data()));
}

}  // namespace

// Setup makes separate calls for one installation, and m_record carries what was learnt from one
// to the next. The finish and property-change functions first ask for post-processing and do their
// work when they are called again with PostProcessing set. DIF_DESTROYPRIVATEDATA comes at the end
// and decides on the notice from the recorded state.
DWORD CoInstallerApp::co_install(DI_FUNCTION function, HDEVINFO set, SP_DEVINFO_DATA* device,
                                 COINSTALLER_CONTEXT_DATA* context) {
  // The context gets a pointer to a member, not to an allocation, so nothing has to be freed at
  // DIF_DESTROYPRIVATEDATA.
  if (context) context->PrivateData = &m_record;
  const bool post_processing = context && context->PostProcessing;
  switch (function) {
    case DIF_INSTALLDEVICE:
      trace("DIF_INSTALLDEVICE");
      write_class_key_values(device);
      return NO_ERROR;
    case DIF_NEWDEVICEWIZARD_FINISHINSTALL:
      if (!post_processing) {
        trace("DIF_INSTALLDEVICE");
        return ERROR_DI_POSTPROCESSING_REQUIRED;
      }
      trace("DIF_INSTALLDEVICE2");
      read_names(set, device);
      // This function brings no state change of its own, so DICS_START is recorded to let the
      // notice through later.
      m_record.state = DICS_START;
      return NO_ERROR;
    case DIF_PROPERTYCHANGE: {
      if (!post_processing) {
        trace("DIF_PROPERTYCHANGE ERROR_DI_POSTPROCESSING_REQUIRED");
        return ERROR_DI_POSTPROCESSING_REQUIRED;
      }
      trace("Before SetupDiGetClassInstallParams");
      SP_PROPCHANGE_PARAMS params{};
      const BOOL got = SetupDiGetClassInstallParamsA(set, device, &params.ClassInstallHeader, sizeof params, nullptr);
      trace("DIF_PROPERTYCHANGE");
      if (got) m_record.state = params.StateChange;
      read_names(set, device);
      return NO_ERROR;
    }
    case DIF_DESTROYPRIVATEDATA: {
      trace("DIF_DESTROYPRIVATEDATA");
      const DWORD s = m_record.state;
      // The order counts: find_utility runs last, only when a notice is due, and fills
      // m_utility_path, which the worker thread launches. Any state other than these three, such
      // as DICS_DISABLE, shows nothing.
      if (auto_run_enabled() && (s == DICS_ENABLE || s == DICS_PROPCHANGE || s == DICS_START) && find_utility()) {
        show_notification_dialog();
        // Clearing the state keeps a second DIF_DESTROYPRIVATEDATA from showing the notice again.
        m_record.state = 0;
      }
      return NO_ERROR;
    }
    default:
      return NO_ERROR;
  }
}

void CoInstallerApp::write_class_key_values(SP_DEVINFO_DATA* device) {
  if (!device) return;
  const HKEY key = SetupDiOpenClassRegKey(&device->ClassGuid, KEY_ALL_ACCESS);
  // SetupDiOpenClassRegKey reports failure with INVALID_HANDLE_VALUE, not with a null key.
  if (key == reinterpret_cast<HKEY>(INVALID_HANDLE_VALUE)) return;
  static const struct {
    const char* name;
    const char* text;
  } values[] = {{"Icon", "3003"}, {"Installer32", "BwlInst.dll,BwlInstaller"}};
  for (const auto& v : values) {
    DWORD size = 0;
    // Only a value that is missing is written; one that exists keeps its contents, whatever they
    // are. The length includes the terminator, as REG_SZ requires, so "3003" is written as 5
    // bytes.
    if (RegQueryValueExA(key, v.name, nullptr, nullptr, nullptr, &size) == ERROR_FILE_NOT_FOUND)
      RegSetValueExA(key, v.name, 0, REG_SZ, reinterpret_cast<const BYTE*>(v.text),
                     static_cast<DWORD>(std::strlen(v.text) + 1));
  }
  RegCloseKey(key);
}

void CoInstallerApp::read_names(HDEVINFO set, SP_DEVINFO_DATA* device) {
  // Both names are read into local buffers first. If either read fails the record keeps its
  // earlier pair, never one new name beside an old one.
  char manufacturer[sizeof m_record.manufacturer] = {};
  char description[sizeof m_record.description] = {};
  if (!SetupDiGetDeviceRegistryPropertyA(set, device, SPDRP_MFG, nullptr, reinterpret_cast<BYTE*>(manufacturer),
                                         sizeof manufacturer, nullptr))
    return;
  if (!SetupDiGetDeviceRegistryPropertyA(set, device, SPDRP_DEVICEDESC, nullptr, reinterpret_cast<BYTE*>(description),
                                         sizeof description, nullptr))
    return;
  std::memcpy(m_record.manufacturer, manufacturer, sizeof manufacturer);
  std::memcpy(m_record.description, description, sizeof description);
  // A text that fills the whole buffer may come without a terminator, so the last byte is forced
  // to zero.
  m_record.manufacturer[sizeof m_record.manufacturer - 1] = '\0';
  m_record.description[sizeof m_record.description - 1] = '\0';
}

bool CoInstallerApp::auto_run_enabled() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kDevlibKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  DWORD type = REG_NONE;
  DWORD value = 0;
  DWORD size = sizeof value;
  // Only a DWORD of exactly 1 turns the notice on. A missing value, another type, or data longer
  // than the four bytes offered leaves it off.
  const bool on = RegQueryValueExA(key, "BoardcalAutoRun", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) ==
                      ERROR_SUCCESS &&
                  type == REG_DWORD && value == 1;
  RegCloseKey(key);
  return on;
}

// RootDir from the registry comes first. FMDIREC is read only if the key cannot be opened, and its
// folder stays in m_fmdirec for later calls. On success m_utility_path names an existing file; on
// failure it is empty.
bool CoInstallerApp::find_utility() {
  std::optional<std::string> root_dir;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kDevlibKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
    root_dir = read_text(key, "RootDir");
    RegCloseKey(key);
  } else if (const DWORD size = GetEnvironmentVariableA("FMDIREC", nullptr, 0); size > 1) {
    std::string folder(size, '\0');
    const DWORD length = GetEnvironmentVariableA("FMDIREC", folder.data(), size);
    if (length > 0 && length < size) m_fmdirec = folder.substr(0, length);
  }
  if (root_dir)
    m_utility_path = *root_dir + kUtilityFile;
  else if (m_fmdirec)
    m_utility_path = *m_fmdirec + kUtilityFile;
  const DWORD attributes = m_utility_path.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesA(m_utility_path.c_str());
  // A folder of that name does not count as the utility.
  if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return true;
  m_utility_path.clear();
  return false;
}

// The caller waits in join until the user has finished, so the worker can use m_dialog and
// m_utility_path without a lock. The dialog may be destroyed only after the join.
void CoInstallerApp::show_notification_dialog() {
  m_dialog.emplace(m_record);
  m_worker = std::thread([this] { notification_dialog_thread(); });
  m_worker.join();
  m_dialog.reset();
}

void CoInstallerApp::notification_dialog_thread() {
  if (m_dialog->show() != kRunBoardcal) return;
  // If a copy is already running the user chooses between waiting for it to exit and giving up.
  // The wait holds up the installing thread too, since that one is joined to this worker.
  if (utility_running()) {
    if (MessageBox(nullptr,
                   "Only one copy of Boardcal can run at a time. Do you want to launch Boardcal after the current "
                   "Boardcal instance exits ?",
                   nullptr, MB_YESNO) != IDYES)
      return;
    // The utility runs as long as the user needs it: no time-out, but no busy loop either.
    while (utility_running()) Sleep(kPollMs);
  }
  // Asked once more, because another copy may have started since the last look.
  if (utility_running()) {
    MessageBox(nullptr, "Failed to launch Boardcal. The Boardcal is already Runing", nullptr, MB_OK);
    return;
  }
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // The path goes in as the application name with no command line, so spaces in it need no quotes.
  if (!CreateProcessA(m_utility_path.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    MessageBox(nullptr, "CreateProcess failed.", nullptr, MB_OK);
    return;
  }
  // Closing the handles does not end the utility; it runs on by itself and nothing here waits for
  // it.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
}

}  // namespace bwlcoins
