// The fake devices behind the device-installation calls, and the harness that plays a device's installation
// through a co-installer: each call's function, pass and result, as text.
#pragma once

#include "platform/standins/setupapi/SetupApi.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fm::setupapi {

struct FakeDevice {
  std::string manufacturer;
  std::string description;
  GUID class_guid{};
  std::optional<SP_PROPCHANGE_PARAMS> class_install_params;  // set by the harness for a property change
};

// One device information set holding one device, as the calls see it.
class DeviceSet {
 public:
  explicit DeviceSet(FakeDevice device);
  ~DeviceSet();
  DeviceSet(const DeviceSet&) = delete;
  DeviceSet& operator=(const DeviceSet&) = delete;

  HDEVINFO handle() const { return m_handle; }
  SP_DEVINFO_DATA* data() { return &m_data; }
  FakeDevice& device();

 private:
  HDEVINFO m_handle = nullptr;
  SP_DEVINFO_DATA m_data{};
};

// Plays the calls a device's installation makes of its co-installer. Every call logs one line
// "<function>[ post] -> 0x<result>"; the context keeps its private data from call to call.
class DifSequence {
 public:
  DifSequence(CoInstallerEntry entry, FakeDevice device);

  DWORD install_device();
  // The first pass and, when it asks for one, the post-processing pass.
  DWORD finish_install();
  DWORD property_change(DWORD state_change);
  DWORD destroy_private_data();
  // Any other function, once.
  DWORD single_pass(DI_FUNCTION function);

  const COINSTALLER_CONTEXT_DATA& context() const { return m_context; }
  // Whether every call left the same, non-null private data in the context.
  bool private_data_kept() const { return m_private_data_kept; }
  DeviceSet& device_set() { return m_set; }
  std::string log() const;

 private:
  DWORD call(DI_FUNCTION function, bool post_processing, DWORD install_result);
  DWORD with_post_processing(DI_FUNCTION function);

  CoInstallerEntry m_entry;
  DeviceSet m_set;
  COINSTALLER_CONTEXT_DATA m_context{};
  std::vector<std::string> m_log;
  void* m_first_private_data = nullptr;
  bool m_private_data_kept = true;
};

}  // namespace fm::setupapi
