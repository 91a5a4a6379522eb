// The device SDK's side of the driver interface: binding a driver library by name (Link2DLL) and the open
// sequence (ChangeBoard). The control keeps its own state; what this needs of it comes in as arguments, and a
// binding failure reaches it through the error callback (the control stores the code and raises ControlError).
#pragma once

#include "platform/com/WinTypes.h"
#include "platform/vdsim/VdDriver.h"
#include "recorder/verixsdk/DriverRecords.h"
#include "recorder/verixsdk/ModelRules.h"
#include "recorder/verixsdk/SdkLog.h"

#include <cstdint>
#include <functional>
#include <string>

namespace fm::sdk {

inline constexpr const char* kDefaultDriver = "vd2s32.dll";
inline constexpr const char* kInvalidDriver = "Invalid Driver";

// Every entry the control binds. The three vd_open slots are one entry, bound for its three forms.
struct DriverEntries {
  vd::InfoFn info = nullptr;
  vd::InfoFn info32 = nullptr;
  vd::OpenFn open = nullptr;
  vd::OpenFn open_id = nullptr;
  vd::OpenFn open_url = nullptr;
  vd::VoidFn close = nullptr;
  vd::IntIntFn buffer_alloc = nullptr;
  vd::IntFn buffer_free = nullptr;
  vd::VoidFn digin = nullptr;
  vd::IntFn anin = nullptr;
  vd::IntFn digout = nullptr;
  vd::BlockFn mode = nullptr;
  vd::VoidFn start_scan = nullptr;
  vd::VoidFn stop_scan = nullptr;
  vd::ListFn inlist = nullptr;
  vd::ListFn outlist = nullptr;
  vd::IntIntFn list_length = nullptr;
  vd::IntIntFn anout = nullptr;
  vd::IntFn burst_rate = nullptr;
  vd::StrErrFn strerr = nullptr;
  vd::VoidFn buffer_size = nullptr;
  vd::SamplesFn copy_array = nullptr;
  vd::VoidFn trigger_status = nullptr;
  vd::SamplesFn status_read = nullptr;
  vd::VoidFn status_reset = nullptr;
  vd::CopyBufferFn copy_buffer = nullptr;
  vd::IntFn buffer_status = nullptr;
  // Optional.
  vd::MsgEnableFn msg_enable = nullptr;
  vd::IntFn set_data_mode = nullptr;
  vd::VoidFn get_data_mode = nullptr;
};

// How the device is named: a serial port with a model, a network name, or a numeric identifier.
struct DeviceTarget {
  bool serial = false;
  bool network_name = false;
  std::int32_t id = 0;          // the numeric identifier, or the serial identifier
  std::string text;             // the DeviceID text (a network name)
  int serial_model = 0;
};

class SdkDriver {
 public:
  using ErrorCallback = std::function<void(long code)>;

  SdkDriver(SdkLog& log, ErrorCallback on_error) : m_log(log), m_on_error(std::move(on_error)) {}
  ~SdkDriver();  // closes the device and frees the library, without logging
  SdkDriver(const SdkDriver&) = delete;
  SdkDriver& operator=(const SdkDriver&) = delete;

  // Link2DLL. A library already loaded is closed and freed first (the caller clears its started flag). Only a
  // bare name in the drivers folder loads. On failure library_name becomes "Invalid Driver", the callback gets
  // -1 and the result is false; simulation binds nothing and is false too.
  bool Bind(std::string& library_name, bool simulate);
  // ChangeBoard: 0, or the driver's error. The rate state gets the connection kind, the clock and the model
  // rules; the information block is kept (info()).
  long ChangeBoard(const DeviceTarget& target, const std::string& library_name, int wsastartup, bool simulate,
                   RateState& rates);
  // Closes the device and frees the library.
  void Disconnect();

  bool loaded() const { return m_module != nullptr; }
  const DriverEntries& entries() const { return m_entries; }  // all null while not loaded
  const DeviceInfo& info() const { return m_info; }

 private:
  bool bind_entries();

  SdkLog& m_log;
  ErrorCallback m_on_error;
  HMODULE m_module = nullptr;
  DriverEntries m_entries;
  DeviceInfo m_info;
};

}  // namespace fm::sdk
