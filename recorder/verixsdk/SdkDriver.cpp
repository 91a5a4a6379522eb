// Link2DLL and ChangeBoard.
#include "recorder/verixsdk/SdkDriver.h"

#include "platform/services/Libraries.h"

#include <strings.h>

namespace fm::sdk {

namespace {

// Binds a driver library's entry points into a table of function pointers and runs the close, open
// and information calls that put a device into use. Bind comes first: it drops the library held
// before, loads the new one and accepts it only if every required entry is found. ChangeBoard then
// works through that table, picks one of the open forms from the target, and leaves the connection
// kind and model data in the caller's rate state. A set m_module means that the required slots are
// filled, so later calls test the module and not each pointer.
template <typename Fn>
bool bind_one(HMODULE module, Fn& slot, const char* entry, const char* shown, SdkLog& log) {
  slot = reinterpret_cast<Fn>(GetProcAddress(module, entry));
  if (!slot) log.Line(std::string(shown) + " not found in the DLL");
  return slot != nullptr;
}

// A missing entry leaves the slot null without a log line and does not fail the binding, so
// callers must test the slot before calling through it.
template <typename Fn>
void bind_optional(HMODULE module, Fn& slot, const char* entry) {
  slot = reinterpret_cast<Fn>(GetProcAddress(module, entry));
}

}  // namespace

// The device is closed before the library is freed, because the close entry is code inside that
// library.
SdkDriver::~SdkDriver() {
  if (m_module) {
    m_entries.close();
    FreeLibrary(m_module);
  }
}

void SdkDriver::Disconnect() {
  if (!m_module) return;
  m_entries.close();
  FreeLibrary(m_module);
  m_module = nullptr;
  // Clearing the table keeps entries() from handing out pointers into the freed library.
  m_entries = DriverEntries{};
}

// Every required entry is looked up (each missing one logged), in the order the driver documents them.
bool SdkDriver::bind_entries() {
  DriverEntries& e = m_entries;
  HMODULE h = m_module;
  // The &= form does not short-circuit, so a failed lookup does not stop the ones after it and one
  // pass logs all the missing names.
  bool all = true;
  all &= bind_one(h, e.info, "vd_info", "vd_info", m_log);
  all &= bind_one(h, e.info32, "vd_info32", "vd_info32", m_log);
  all &= bind_one(h, e.open, "vd_open", "vd_open", m_log);
  // The three open slots take the same entry, so the separate shown names tell the log which form
  // was being bound.
  all &= bind_one(h, e.open_id, "vd_open", "vd_open_id", m_log);
  all &= bind_one(h, e.open_url, "vd_open", "vd_open_url", m_log);
  all &= bind_one(h, e.close, "vd_close", "vd_close", m_log);
  all &= bind_one(h, e.buffer_alloc, "vd_buffer_alloc", "vd_buffer_alloc", m_log);
  all &= bind_one(h, e.buffer_free, "vd_buffer_free", "vd_buffer_free", m_log);
  all &= bind_one(h, e.digin, "vd_digin", "vd_digin", m_log);
  all &= bind_one(h, e.anin, "vd_anin", "vd_anin", m_log);
  all &= bind_one(h, e.digout, "vd_digout", "vd_digout", m_log);
  all &= bind_one(h, e.mode, "vd_mode", "vd_mode", m_log);
  all &= bind_one(h, e.start_scan, "vd_start_scan", "vd_start_scan", m_log);
  all &= bind_one(h, e.stop_scan, "vd_stop_scan", "vd_stop_scan", m_log);
  all &= bind_one(h, e.inlist, "vd_inlist", "vd_inlist", m_log);
  all &= bind_one(h, e.outlist, "vd_outlist", "vd_outlist", m_log);
  all &= bind_one(h, e.list_length, "vd_list_length", "vd_list_length", m_log);
  all &= bind_one(h, e.anout, "vd_anout", "vd_anout", m_log);
  all &= bind_one(h, e.burst_rate, "vd_burst_rate", "vd_burst_rate", m_log);
  all &= bind_one(h, e.strerr, "vd_strerr", "X_vd_strerr", m_log);
  all &= bind_one(h, e.buffer_size, "vd_buffer_size", "vd_buffer_size", m_log);
  all &= bind_one(h, e.copy_array, "vd_copy_array", "vd_copy_array", m_log);
  all &= bind_one(h, e.trigger_status, "vd_trigger_status", "vd_trigger_status", m_log);
  all &= bind_one(h, e.status_read, "vd_status_read", "vd_status_read", m_log);
  all &= bind_one(h, e.status_reset, "vd_status_reset", "vd_status_reset", m_log);
  all &= bind_one(h, e.copy_buffer, "vd_copy_buffer", "vd_copy_buffer", m_log);
  all &= bind_one(h, e.buffer_status, "vd_buffer_status", "vd_buffer_status", m_log);
  return all;
}

bool SdkDriver::Bind(std::string& library_name, bool simulate) {
  m_log.Line("Link2DLL");
  if (simulate) {
    m_log.Line("***** SIMULATING *****");
    return false;
  }
  Disconnect();
  m_log.Line(library_name);
  // A name from a settings file or a put is only ever looked up in the drivers folder.
  m_module = LoadLibraryA(library_name.c_str());
  // No device has been opened through this library yet, and its close slot may be null, so it is
  // freed directly and not through Disconnect.
  if (m_module && !bind_entries()) {
    FreeLibrary(m_module);
    m_module = nullptr;
  }
  if (!m_module) {
    // A partial binding can have filled some slots before failing; they are reset along with the
    // module.
    m_entries = DriverEntries{};
    library_name = kInvalidDriver;
    if (m_on_error) m_on_error(-1);
    m_log.Line(kInvalidDriver);
    return false;
  }
  bind_optional(m_module, m_entries.msg_enable, "vd_msg_enable");
  bind_optional(m_module, m_entries.set_data_mode, "vd_set_data_mode");
  bind_optional(m_module, m_entries.get_data_mode, "vd_get_data_mode");
  return true;
}

// Returns 0 under simulation before looking at the module, and -1 when no library is bound. The
// previous device is closed before the new one is opened.
long SdkDriver::ChangeBoard(const DeviceTarget& target, const std::string& library_name, int wsastartup,
                            bool simulate, RateState& rates) {
  m_log.Line("ChangeBoard");
  if (simulate) return 0;
  if (!m_module) return -1;
  const DriverEntries& e = m_entries;
  e.close();
  m_log.Line("VD_CLOSE");
  // Both data-mode entries are optional, so the mode is adjusted only when the pair exists, and
  // this happens before any open call.
  if (e.set_data_mode && e.get_data_mode) {
    m_log.Line("iWSASTARTUP=", wsastartup);
    const auto mode = static_cast<std::uint16_t>(e.get_data_mode());
    e.set_data_mode(DataModeAtOpen(mode, wsastartup));
  }
  // Clears the old block so that a failed open does not leave the previous device's information in
  // info().
  m_info = DeviceInfo{};
  if (target.serial) {
    m_log.Line("VD_OPEN_SERIAL", target.id);
    const int r = e.open_id(vd::kOpenById, target.id, nullptr);
    m_log.Line("VD_OPEN_SERIAL Returns", r);  // only logged: a serial open goes on to the block
    const int info = e.info(m_info.bytes.data(), vd::kInfoSize);
    // This path skips ResetClockForOpen and RulesAfterOpen, so the clock already in the rate state
    // is kept, and the model code comes from the target and not from the information block.
    rates.connection_kind = 2;
    rates.model_code = target.serial_model;
    rates.board_info_valid = true;
    return info;
  }
  int result = 0;
  if (target.network_name) {
    result = e.open_url(vd::kOpenByName, 0, target.text.c_str());
    m_log.Line("VD_OPEN_URL " + target.text);
    rates.connection_kind = 2;
  } else if (strcasecmp(library_name.c_str(), kDefaultDriver) == 0) {
    m_log.Line("VD_OPEN");
    result = e.open(vd::kOpenDefault, 0, nullptr);
    m_log.Line("VD_OPEN returns", result);
    rates.connection_kind = 0;
  } else {
    m_log.Line("VD_OPEN_ID", target.id);
    result = e.open_id(vd::kOpenById, target.id, nullptr);
    m_log.Line("VD_OPEN_ID returns", result);
    // The third character decides: "vd7s32.dll" gives 1, while a name of two characters or fewer
    // gives 0.
    rates.connection_kind = library_name.size() > 2 && library_name[2] == '7' ? 1 : 0;
  }
  // Runs before the result is checked, so a failed open also resets the clock.
  ResetClockForOpen(rates);
  if (result != 0) {
    m_log.Line("VD_OPEN failed");
    return result;
  }
  m_log.Line("VD_OPEN ok, entering VD_INFO");
  const int info = e.info(m_info.bytes.data(), vd::kInfoSize);
  m_log.Line("VD_INFO");
  if (info != 0) return info;
  RulesAfterOpen(rates, m_info, m_log);
  return 0;
}

}  // namespace fm::sdk
