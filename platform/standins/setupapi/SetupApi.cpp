// The device-installation calls over the fake devices of the harness.
#include "platform/standins/setupapi/FakeDevice.h"

#include "platform/win/LastError.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

namespace fm::setupapi {
namespace {

// Stands in for the device-installation API by keeping a process-wide map from made-up handles to
// fake devices. A DeviceSet enters its device under a new handle and removes it when destroyed,
// and the SetupDi calls look that handle up and work on a copy. DifSequence plays the installer:
// it passes a set's handle, its device data and one context to the co-installer entry, which may
// call back into the SetupDi functions, and logs each result. One mutex guards the map and the
// handle counter, and it is not held while the entry runs.
struct Sets {
  std::mutex mu;
  std::map<HDEVINFO, FakeDevice> devices;
  std::uintptr_t next = 0x7000;
};

Sets& sets() {
  static Sets s;
  return s;
}

// The device behind a set, copied under the lock (the calls may come from any thread).
std::optional<FakeDevice> device_of(HDEVINFO set) {
  Sets& s = sets();
  std::lock_guard lk(s.mu);
  const auto it = s.devices.find(set);
  if (it == s.devices.end()) return std::nullopt;
  return it->second;
}

const char* function_name(DI_FUNCTION f) {
  switch (f) {
    case DIF_INSTALLDEVICE: return "INSTALLDEVICE";
    case DIF_DESTROYPRIVATEDATA: return "DESTROYPRIVATEDATA";
    case DIF_PROPERTYCHANGE: return "PROPERTYCHANGE";
    case DIF_NEWDEVICEWIZARD_FINISHINSTALL: return "FINISHINSTALL";
    default: return "OTHER";
  }
}

}  // namespace

DeviceSet::DeviceSet(FakeDevice device) {
  Sets& s = sets();
  std::lock_guard lk(s.mu);
  // The counter moves on before it is used, so the first set gets 0x7004 and the next 0x7008; no
  // handle is null or shared by two sets.
  m_handle = reinterpret_cast<HDEVINFO>(s.next += 4);
  m_data.cbSize = sizeof m_data;
  m_data.ClassGuid = device.class_guid;
  m_data.DevInst = 1;
  s.devices.emplace(m_handle, std::move(device));
}

DeviceSet::~DeviceSet() {
  Sets& s = sets();
  std::lock_guard lk(s.mu);
  s.devices.erase(m_handle);
}

// The lock covers only the lookup. The reference stays good after it because std::map does not
// move its elements, until this set's destructor erases the entry.
FakeDevice& DeviceSet::device() {
  Sets& s = sets();
  std::lock_guard lk(s.mu);
  return s.devices.at(m_handle);
}

DifSequence::DifSequence(CoInstallerEntry entry, FakeDevice device) : m_entry(entry), m_set(std::move(device)) {}

DWORD DifSequence::call(DI_FUNCTION function, bool post_processing, DWORD install_result) {
  // A function's first pass gets a fresh context; its post-processing pass the one the first pass left.
  if (!post_processing) m_context.PrivateData = nullptr;
  m_context.PostProcessing = post_processing ? TRUE : FALSE;
  m_context.InstallResult = install_result;
  const DWORD result = m_entry(function, m_set.handle(), m_set.data(), &m_context);
  // Remembers the first non-null pointer the entry left. Since a first pass starts from null, the
  // entry has to put that same pointer back in later functions too, or the next line clears
  // m_private_data_kept.
  if (!m_first_private_data) m_first_private_data = m_context.PrivateData;
  if (!m_context.PrivateData || m_context.PrivateData != m_first_private_data) m_private_data_kept = false;
  char line[96];
  std::snprintf(line, sizeof line, "%s%s -> 0x%X", function_name(function), post_processing ? " post" : "",
                static_cast<unsigned>(result));
  m_log.emplace_back(line);
  return result;
}

// The second pass runs only when the first asks for it with ERROR_DI_POSTPROCESSING_REQUIRED, and
// then its result is the one returned; any other first result, good or bad, ends the function.
DWORD DifSequence::with_post_processing(DI_FUNCTION function) {
  const DWORD first = call(function, false, NO_ERROR);
  if (first != ERROR_DI_POSTPROCESSING_REQUIRED) return first;
  return call(function, true, NO_ERROR);
}

DWORD DifSequence::install_device() { return call(DIF_INSTALLDEVICE, false, NO_ERROR); }
DWORD DifSequence::finish_install() { return with_post_processing(DIF_NEWDEVICEWIZARD_FINISHINSTALL); }

DWORD DifSequence::property_change(DWORD state_change) {
  SP_PROPCHANGE_PARAMS params{};
  params.ClassInstallHeader.cbSize = sizeof params.ClassInstallHeader;
  params.ClassInstallHeader.InstallFunction = DIF_PROPERTYCHANGE;
  params.StateChange = state_change;
  params.Scope = DICS_FLAG_GLOBAL;
  // SetupDiGetClassInstallParamsA reads the block from the device, so it has to be there before
  // the entry runs and through both passes. Taking it off afterwards makes later functions get
  // ERROR_NO_CLASSINSTALL_PARAMS again.
  m_set.device().class_install_params = params;
  const DWORD result = with_post_processing(DIF_PROPERTYCHANGE);
  m_set.device().class_install_params.reset();
  return result;
}

DWORD DifSequence::single_pass(DI_FUNCTION function) { return call(function, false, NO_ERROR); }

DWORD DifSequence::destroy_private_data() { return call(DIF_DESTROYPRIVATEDATA, false, NO_ERROR); }

std::string DifSequence::log() const {
  std::string text;
  for (const std::string& line : m_log) text += (text.empty() ? "" : ", ") + line;
  return text;
}

}  // namespace fm::setupapi

HKEY SetupDiOpenClassRegKey(const GUID* class_guid, REGSAM access) {
  HKEY key = nullptr;
  const LSTATUS status =
      class_guid ? RegOpenKeyExA(HKEY_LOCAL_MACHINE,
                                 ("SYSTEM\\CurrentControlSet\\Control\\Class\\" + fm::guid_string(*class_guid)).c_str(),
                                 0, access, &key)
                 : ERROR_INVALID_PARAMETER;
  // RegOpenKeyExA hands its status back as the return value, so it is copied to the last error by
  // hand.
  if (status != ERROR_SUCCESS) {
    SetLastError(static_cast<DWORD>(status));
    return reinterpret_cast<HKEY>(static_cast<std::intptr_t>(-1));
  }
  return key;
}

BOOL SetupDiGetDeviceRegistryPropertyA(HDEVINFO set, SP_DEVINFO_DATA* device, DWORD property, DWORD* data_type,
                                       BYTE* buffer, DWORD buffer_size, DWORD* required_size) {
  const std::optional<fm::setupapi::FakeDevice> fake = fm::setupapi::device_of(set);
  if (!fake || !device) {
    SetLastError(ERROR_INVALID_HANDLE_CODE);
    return FALSE;
  }
  if (property != SPDRP_MFG && property != SPDRP_DEVICEDESC) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::string& text = property == SPDRP_MFG ? fake->manufacturer : fake->description;
  const DWORD needed = static_cast<DWORD>(text.size() + 1);
  // Size and type are told before the buffer is tested, so a first call with a null buffer learns
  // the size; "Acme" needs 5 bytes with its terminator.
  if (required_size) *required_size = needed;
  if (data_type) *data_type = REG_SZ;
  if (!buffer || buffer_size < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(buffer, text.c_str(), needed);
  return TRUE;
}

BOOL SetupDiGetClassInstallParamsA(HDEVINFO set, SP_DEVINFO_DATA*, SP_CLASSINSTALL_HEADER* params, DWORD params_size,
                                   DWORD* required_size) {
  const std::optional<fm::setupapi::FakeDevice> fake = fm::setupapi::device_of(set);
  if (!fake) {
    SetLastError(ERROR_INVALID_HANDLE_CODE);
    return FALSE;
  }
  if (!fake->class_install_params) {
    SetLastError(ERROR_NO_CLASSINSTALL_PARAMS);
    return FALSE;
  }
  if (required_size) *required_size = sizeof(SP_PROPCHANGE_PARAMS);
  if (!params || params_size < sizeof(SP_PROPCHANGE_PARAMS)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(params, &*fake->class_install_params, sizeof(SP_PROPCHANGE_PARAMS));
  return TRUE;
}
