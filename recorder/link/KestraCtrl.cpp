// The recorder-link control.
#include "recorder/link/KestraCtrl.h"

#include "platform/com/SafeArray.h"
#include "platform/gdi/Gdi.h"
#include "platform/services/Libraries.h"
#include "platform/services/Profile.h"
#include "platform/win/LastError.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Messages.h"
#include "platform/win/Timer.h"
#include "platform/win/Window.h"
#include "recorder/common/CallerBuffer.h"
#include "recorder/kestra/Cp437.h"
#include "recorder/kestra/SampleWord.h"
#include "recorder/link/KestraClasses.h"
#include "recorder/verixfile/DesignPicture.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kestralink {

namespace {

constexpr const char* kSettingsFile = "TPVERIX.INI";
constexpr const char* kSection = "Global";
constexpr const char* kDefaultDriver = "vd2s32.dll";
constexpr const char* kInvalidDriver = "Invalid Driver";
constexpr DWORD kSettingsTextSize = 32;  // 31 characters and the terminator
// Counted in bytes of UTF-8; put_DeviceDriver cuts a longer name.
constexpr std::size_t kMaxPutDriverChars = 16;
constexpr int kInfoBlockSize = 104;
constexpr double kStreamVersion = 3.16;
// 112 + 36 * 240 = 8752.
constexpr std::size_t kCopyHeaderSize = 8752;  // 240 channel entries
constexpr int kCopySlots = 240;
// The size of a header with 29 slots, 112 + 36 * 29. copy_header reads this much first and learns
// from it whether there is more.
constexpr int kFirstCopyBytes = 1156;
// Limits channels times scans, not scans alone.
constexpr int kMostFrameSamples = 30000;
// Comes back from status_read and buffer_status in place of a count or an index, so it has to be
// tested before the result is used as a number.
constexpr int kOverrun = 0xFFFF;
constexpr UINT kPollMs = 10;
constexpr UINT_PTR kPollTimer = 1;
// May equal kPollTimer, since timer ids belong to the window they are set on.
constexpr UINT_PTR kHiddenTimer = 1;
// This and kOutOfRangeData lie outside the range of a 16-bit word, so a caller can tell them from
// a sample.
constexpr LONG kNotLinkedData = -99999;
constexpr LONG kOutOfRangeData = 99999;
constexpr const char* kHiddenClass = "KestraVD";
constexpr const char* kHiddenTitle = "VxKestra";
constexpr const char* kOwnClass = "KestraCtrlWindow";

// Registered when the deliverable loads.
const UINT g_exit_message = RegisterWindowMessage("KestraExit");
// The same text gives the same message number in other processes, so a sender needs to know just
// the name.
const UINT g_update_message = RegisterWindowMessage("KestraUpdate");
const UINT g_alarm_message = RegisterWindowMessage("KestraAlarm");

// The process's hidden window and the control it serves.
struct HiddenWindow {
  HWND window = nullptr;
  CKestraCtrl* owner = nullptr;
};
HiddenWindow g_hidden;

// The address of a static variable is the same at each call and belongs to this module alone,
// which lets make_hidden_window tell its own window class from another module's.
HINSTANCE module_instance() {
  static int anchor = 0;
  return reinterpret_cast<HINSTANCE>(&anchor);
}

std::string lower_case(std::string s) {
  // tolower is undefined for negative values, which a plain char above 127 can have.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

int profile_int(const char* key, int def) {
  return static_cast<int>(GetPrivateProfileIntA(kSection, key, def, kSettingsFile));
}

// Decimal text inside the block, bounded by it.
std::string block_text(const unsigned char* block, int at) {
  const char* p = reinterpret_cast<const char*>(block + at);
  // strnlen stops at the end of the block when the text there has no terminator.
  return std::string(p, strnlen(p, static_cast<std::size_t>(kInfoBlockSize - at)));
}

// Stands in wherever no entry can be read: in the header at construction and in entry() for
// channels outside the copy. 4096 counts add 4096 * 10 / 8192 = 5 to the intercept.
kestra::ChannelEntry default_entry() {
  kestra::ChannelEntry e;
  e.DisplayScale = 1.0f;
  e.Slope = 10.0 / 8192.0;
  kestra::SetUnitsTag(e, "Volt");
  return e;
}

// The 240 slots also set the size of m_header to 8752 bytes. copy_header writes into that buffer
// without resizing it, so the slot count and kCopyHeaderSize have to change together.
std::vector<std::uint8_t> construction_header() {
  kestra::TavisHeader h = kestra::TavisHeader::Current(kCopySlots, 1);
  h.DataByteCount = 0;
  for (auto& e : h.Channels) e = default_entry();
  return kestra::EncodeHeader(h);
}

bool is_recorder_message(UINT msg) {
  return msg == g_exit_message || msg == g_update_message || msg == g_alarm_message;
}

// Passes the recorder's messages to the owning control. While the window is being created
// g_hidden.window is still null, so nothing reaches the owner before it is stored.
LRESULT hidden_window_proc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  // Its own timer only keeps it ticking; the ticks are ignored.
  if (is_recorder_message(msg) && hwnd == g_hidden.window && g_hidden.owner) {
    g_hidden.owner->OnRecorderMessage(msg, l);
    // An event handler may have released the control, whose destructor destroys this window; a
    // dead handle must not go on to DefWindowProc.
    if (!IsWindow(hwnd)) return 0;
  }
  return DefWindowProc(hwnd, msg, w, l);
}

LRESULT own_window_proc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  // Zero until ensure_own_window stores the control and again once the destructor clears it, so
  // messages of creation and destruction get the default handling.
  auto* ctrl = reinterpret_cast<CKestraCtrl*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  if (ctrl) {
    if (msg == WM_TIMER) ctrl->OnPoll();
    else if (msg == g_update_message || msg == g_exit_message) ctrl->OnRecorderMessage(msg, l);
    // A handler may have released the control, and its window with it.
    if (!IsWindow(hwnd)) return 0;
  }
  return DefWindowProc(hwnd, msg, w, l);
}

}  // namespace

// ---- Tables ----------------------------------------------------------------------------------------------------

const fm::DispatchTable& CKestraCtrl::dispatch_table() {
  using M = fm::Members<CKestraCtrl>;
  using C = CKestraCtrl;
  // The first type after the function is that of the result, the rest are those of the arguments:
  // GetMaxLimit returns a VT_R8 and takes a VT_I2. They must match the C++ signatures.
  static const fm::DispatchTable table = kestra_classes().dispatch_table(
      "Kestra",
      {
          M::prop<&C::get_DeviceDriver, &C::put_DeviceDriver, VT_BSTR>("DeviceDriver", DISPID_DeviceDriver),
          M::get<&C::get_ChannelCount, VT_I2>("ChannelCount", DISPID_ChannelCount),
          M::get<&C::get_SampleRate, VT_R8>("SampleRate", DISPID_SampleRate),
          M::get<&C::get_AvailableData, VT_I4>("AvailableData", DISPID_AvailableData),
          M::prop<&C::get_EventLevel, &C::put_EventLevel, VT_I2>("EventLevel", DISPID_EventLevel),
          M::method<&C::GetMaxLimit, VT_R8, VT_I2>("GetMaxLimit", DISPID_GetMaxLimit),
          M::method<&C::GetMinLimit, VT_R8, VT_I2>("GetMinLimit", DISPID_GetMinLimit),
          M::method<&C::GetBinaryData, VT_I4, VT_I2>("GetBinaryData", DISPID_GetBinaryData),
          M::method<&C::GetScaledData, VT_R8, VT_I2>("GetScaledData", DISPID_GetScaledData),
          M::method<&C::GetSlope, VT_R8, VT_I2>("GetSlope", DISPID_GetSlope),
          M::method<&C::GetIntercept, VT_R8, VT_I2>("GetIntercept", DISPID_GetIntercept),
          M::method<&C::GetPhysicalChannel, VT_I2, VT_I2>("GetPhysicalChannel", DISPID_GetPhysicalChannel),
          M::method<&C::DAOutput, VT_EMPTY, VT_R8, VT_I2>("DAOutput", DISPID_DAOutput),
          M::method<&C::Start, VT_EMPTY>("Start", DISPID_Start),
          M::method<&C::Stop, VT_EMPTY>("Stop", DISPID_Stop),
          M::method<&C::DigitalOutput, VT_EMPTY, VT_I2>("DigitalOutput", DISPID_DigitalOutput),
          M::method<&C::DigitalInput, VT_I2>("DigitalInput", DISPID_DigitalInput),
          M::method<&C::GetDataFrameEx, VT_I2, VT_VARIANT, VT_I2>("GetDataFrameEx", DISPID_GetDataFrameEx),
          M::method<&C::GetDataStream, VT_VARIANT, VT_I4>("GetDataStream", DISPID_GetDataStream),
          M::method<&C::GetDataFrame, VT_VARIANT, VT_I2, VT_I4>("GetDataFrame", DISPID_GetDataFrame),
          M::method<&C::GetUnit, VT_BSTR, VT_I2>("GetUnit", DISPID_GetUnit),
          M::method<&C::GetDataStreamEx, VT_I2, VT_VARIANT, VT_I2>("GetDataStreamEx", DISPID_GetDataStreamEx),
      });
  return table;
}

const fm::EventTable& CKestraCtrl::event_table() {
  // The braces list the argument types of each event, which must match what FireEvent is given,
  // such as one LONG for KestraAlarm.
  static const fm::EventTable table = kestra_classes().event_table(
      "Kestra", {
                    {"KestraUpdate", eventKestraUpdate, {}},
                    {"KestraExit", eventKestraExit, {}},
                    {"OverRun", eventOverRun, {}},
                    {"KestraAlarm", eventKestraAlarm, {VT_I4}},
                    {"NewData", eventNewData, {VT_I2}},
                    {"ControlError", eventControlError, {VT_I4}},
                });
  return table;
}

const fm::ctl::ControlClass& CKestraCtrl::control_class() {
  static const fm::ctl::ControlClass c = kestra_classes().control_class("Kestra");
  return c;
}

// ---- Life ------------------------------------------------------------------------------------------------------

CKestraCtrl::CKestraCtrl() : m_header(construction_header()) {
  char buf[kSettingsTextSize] = {};
  // Just the name is read here. The library is loaded by bind(), which Start or put_DeviceDriver
  // calls.
  GetPrivateProfileStringA(kSection, "DLLName", kDefaultDriver, buf, kSettingsTextSize, kSettingsFile);
  m_driver_name = lower_case(buf);
  profile_int("Debug", 0);  // read again when it matters, at a refused class
}

CKestraCtrl::~CKestraCtrl() {
  // Has to come before free_library, since sclose points into the library.
  if (m_stream_state == 1 && m_e.sclose) m_e.sclose();
  if (m_own_window) {
    // Cleared first, so messages sent while the window is destroyed no longer reach this object.
    SetWindowLongPtr(m_own_window, GWLP_USERDATA, 0);
    DestroyWindow(m_own_window);  // its timer goes with it
  }
  // Only the control the hidden window serves takes it along: the others would lose their messages.
  if (g_hidden.owner == this) {
    // Cleared before the window goes, for the same reason: hidden_window_proc finds no owner.
    g_hidden.owner = nullptr;
    if (g_hidden.window && IsWindow(g_hidden.window)) {
      KillTimer(g_hidden.window, kHiddenTimer);
      DestroyWindow(g_hidden.window);
    }
    g_hidden.window = nullptr;
  }
  free_library();
}

// Asks IsWindow as well, because a stored handle can outlive its window.
HWND CKestraCtrl::hidden_window() { return g_hidden.window && IsWindow(g_hidden.window) ? g_hidden.window : nullptr; }

void CKestraCtrl::OnResetState() {
  ControlBase::OnResetState();
  // After a reset the control has to be started again before it delivers data.
  m_linked = false;
}

// ---- Driver ----------------------------------------------------------------------------------------------------

void CKestraCtrl::free_library() {
  if (m_module) FreeLibrary(m_module);
  m_module = nullptr;
  // The entries point into the library just freed and must not stay behind.
  m_e = Entries{};
}

// Loads the named library and adopts it when every required entry is found; otherwise it is freed
// again. The link is dropped in either case, so Start has to follow.
void CKestraCtrl::bind() {
  m_linked = false;
  m_version_flag = false;
  m_driver_number = 0;
  free_library();
  HMODULE module = LoadLibraryA(m_driver_name.c_str());
  if (module) {
    // Filled on the side, so m_e stays empty unless the set is complete.
    Entries e;
    auto look = [&](auto& slot, const char* name) {
      slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(GetProcAddress(module, name));
      return slot != nullptr;
    };
    bool all = true;
    // &= evaluates the lookup even after an earlier one has failed, so all the names are tried.
    all &= look(e.info, "vd_info");
    all &= look(e.open, "vd_open");
    all &= look(e.strerr, "vd_strerr");
    all &= look(e.digin, "vd_digin");
    all &= look(e.digout, "vd_digout");
    all &= look(e.anout, "vd_anout");
    all &= look(e.buffer_size, "vd_buffer_size");
    all &= look(e.buffer_status, "vd_buffer_status");
    all &= look(e.copy_buffer, "vd_copy_buffer");
    all &= look(e.copy_header, "vd_copy_header");
    all &= look(e.status_read, "vd_status_read");
    all &= look(e.status_reset, "vd_status_reset");
    const bool sopen = look(e.sopen, "vd_sopen");  // both are looked up, each logged when missing
    const bool sclose = look(e.sclose, "vd_sclose");
    // m_stream_state is -1 when the library lacks the pair, 0 when the stream is closed and 1 when
    // it is open.
    const bool stream = sopen && sclose;
    // Optional, so the result is ignored; Start tests the pointer before calling it.
    look(e.window, "gethWndApp");
    // An open stream stays marked open.
    if (!stream) m_stream_state = -1;
    else if (m_stream_state == -1) m_stream_state = 0;
    if (all) {
      m_module = module;
      m_e = e;
      unsigned char block[kInfoBlockSize] = {};
      m_e.info(block, kInfoBlockSize);
      // The version is text and is compared as a number: 3.2 passes, 3.15 does not. Text without a
      // number reads as 0 and leaves the flag false.
      m_version_flag = std::strtod(block_text(block, vd::kInfoVersion).c_str(), nullptr) >= kStreamVersion;
      m_driver_number = std::strtol(block_text(block, vd::kInfoModel).c_str(), nullptr, 10);
    } else {
      FreeLibrary(module);
    }
  }
  // This is how a caller learns of the failure: DeviceDriver then reads as Invalid Driver. An
  // empty name stays empty.
  if (!m_module && !m_driver_name.empty()) m_driver_name = kInvalidDriver;
}

// Refreshes the header, channel count, sample rate and ring size from the driver. It calls through
// m_e without a test, so the callers make sure a library is bound.
void CKestraCtrl::copy_header() {
  if (!m_e.copy_header(0, m_header.data(), kFirstCopyBytes, 0)) {
    m_sample_rate = 0;
    m_channel_count = 0;
    return;
  }
  // Kept for first_index; GetDataFrame compares it with the driver's current size.
  m_ring_size = m_e.buffer_size();
  auto fixed = kestra::DecodeFixedPart(m_header);
  if (!fixed) return;
  int count = 0;
  // More than 29 slots: copy again with room for 240. The size also decides the count bits: a word
  // of 0x0124 means 36 channels here and 4 in the branch for small headers. If the second copy
  // fails, the fixed part from the first still serves.
  if (fixed->HeaderSize > kFirstCopyBytes) {
    if (m_e.copy_header(0, m_header.data(), static_cast<int>(kCopyHeaderSize), 0)) fixed = kestra::DecodeFixedPart(m_header);
    if (!fixed) return;
    count = fixed->ChannelCountWord & 0xFF;
  } else {
    count = fixed->ChannelCountWord & 0x1F;
  }
  const double interval = fixed->SampleInterval;
  // Keeps 1 / interval finite. With a zero or non-finite interval the earlier rate and count stay,
  // and the header is not marked valid.
  if (interval != 0 && std::isfinite(interval)) {
    m_sample_rate = 1.0 / interval;
    m_channel_count = static_cast<SHORT>(count);
    m_header_valid = true;
  }
}

kestra::ChannelEntry CKestraCtrl::entry(int channel) const {
  // Headers may have up to 254 slots, but the copy ends at 240, so higher channels get the default
  // entry.
  if (channel < 0 || channel >= kCopySlots) return default_entry();
  auto e = kestra::DecodeChannelEntryAt(m_header, static_cast<std::size_t>(channel));
  return e ? e.value() : default_entry();
}

// Gives the driver's position in the ring, or -1 after an overrun. The overrun is reset here so
// that the next call can succeed; each caller decides what -1 means to it.
int CKestraCtrl::write_index() {
  const int p = m_e.buffer_status(0);
  if (p == kOverrun) {
    m_e.status_reset();
    return -1;
  }
  return p;
}

// Finds where a run of samples ending with the last whole scan begins. With a ring of 7000, 7
// channels and p = 23, the unfinished scan is dropped, 23 - 2 = 21, and 14 samples start at 7.
// With p = 3 the start would be -14 and wraps to 6986. The result is -1 if the run is longer than
// the ring or there are no channels.
int CKestraCtrl::first_index(int p, long long samples) const {
  const long long n = m_channel_count;
  if (m_ring_size <= 0 || n <= 0 || samples > m_ring_size) return -1;
  long long first = p - p % n - samples;
  if (first < 0) first += m_ring_size;
  return first < 0 ? -1 : static_cast<int>(first);
}

void CKestraCtrl::read_latest_scan() {
  int p = write_index();
  // After an overrun the scan is taken from just before index 0, which wraps to the end of the
  // ring.
  if (p < 0) p = 0;
  const int first = first_index(p, m_channel_count);
  if (first < 0) {
    m_latest.fill(0);  // a ring too small for a scan holds none
    return;
  }
  // The channel count comes from an 8-bit mask, so m_latest needs room for up to 255 words.
  m_e.copy_buffer(first, m_latest.data(), m_channel_count);
}

// SampleValue leaves out the two mark bits: the word 0x4000 counts as 4096. The cast to unsigned
// keeps the bit pattern of negative words.
double CKestraCtrl::scaled(std::int16_t word, int channel) const {
  const kestra::ChannelEntry e = entry(channel);
  return kestra::SampleValue(static_cast<std::uint16_t>(word)) * e.Slope + e.Intercept;
}

// Packs scans into a two-dimensional array, channels first. The first dimension of a SAFEARRAY
// varies fastest, which is the order of the words, so they go in one after another and i %
// channels is the channel. It needs at least channels * scans words and a channel count above
// zero. Formats other than FormatBinary give scaled doubles; binary words keep their mark bits.
fm::Variant CKestraCtrl::frame_of(const std::vector<std::int16_t>& words, int scans, LONG format) const {
  const ULONG channels = static_cast<ULONG>(m_channel_count);
  fm::SafeArray data = fm::SafeArray::create(format == FormatBinary ? VT_I2 : VT_R8,
                                             {{channels, 0}, {static_cast<ULONG>(scans), 0}});
  if (!data) return fm::Variant();
  if (format == FormatBinary) {
    auto out = data.elements<SHORT>();
    std::copy_n(words.begin(), out.size(), out.begin());
  } else {
    auto out = data.elements<double>();
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = scaled(words[i], static_cast<int>(i % channels));
  }
  return fm::Variant(std::move(data));
}

// ---- Windows ---------------------------------------------------------------------------------------------------

void CKestraCtrl::make_hidden_window() {
  // There is one hidden window per process. A later control leaves it to the first, and can make a
  // new one at a Start after that owner is gone.
  if (hidden_window()) return;
  WNDCLASS mine{};
  // Only a class this deliverable registered is taken as its own; another module's means a design environment.
  if (!::GetClassInfo(module_instance(), kHiddenClass, &mine) || mine.hInstance != module_instance()) {
    WNDCLASS wc{};
    wc.style = CS_GLOBALCLASS;
    wc.lpfnWndProc = &hidden_window_proc;
    wc.hInstance = module_instance();
    wc.lpszClassName = kHiddenClass;
    if (!RegisterClass(&wc)) {
      // Read at once, because the profile call that follows may change the last error.
      const DWORD error = GetLastError();
      if (profile_int("Debug", 0) > 0) {
        char text[96];
        std::snprintf(text, sizeof text, "Sorry, but Kestra event can't be handled in IDE: %ld",
                      static_cast<long>(error));
        MessageBox(nullptr, text, "Kestra", MB_OK);
      }
      // Without the class there are no recorder messages through this window, but Start carries on
      // and data can still be read.
      return;
    }
  }
  g_hidden.owner = this;
  HWND hwnd = CreateWindowEx(0, kHiddenClass, kHiddenTitle, 0, 0, 0, 0, 0, nullptr, nullptr, module_instance(),
                             nullptr);
  if (!hwnd) {
    g_hidden.owner = nullptr;
    control_error(kNoHiddenWindow);
    return;
  }
  g_hidden.window = hwnd;
  SetTimer(hwnd, kHiddenTimer, kPollMs, nullptr);
}

bool CKestraCtrl::ensure_own_window() {
  if (m_own_window) return true;
  WNDCLASS wc{};
  wc.lpfnWndProc = &own_window_proc;
  wc.hInstance = module_instance();
  wc.lpszClassName = kOwnClass;
  RegisterClass(&wc);  // already registered by another control of the process: fine
  HWND hwnd = CreateWindowEx(0, kOwnClass, "", 0, 0, 0, 0, 0, nullptr, nullptr, module_instance(), nullptr);
  if (!hwnd) return false;
  // Set after creation, so own_window_proc treats earlier messages as not its own.
  SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  m_own_window = hwnd;
  return true;
}

void CKestraCtrl::OnPoll() {
  // The timer can still run after the level is set to 0 or the link is lost. The test for channels
  // also guards the modulo below.
  if (m_event_level <= 0 || !m_linked || m_channel_count <= 0) return;
  // Holds a reference to the control, since an event handler may release the last one outside
  // while this method is still running.
  fm::ComPtr<IDispatch> hold(self_dispatch());
  // Without a buffer the call returns the number of waiting samples and fetches none.
  const int n = m_e.status_read(nullptr, 0);
  if (n == kOverrun) {
    m_e.status_reset();
    // What was waiting is lost with the overrun, so the next filling has to be announced afresh.
    m_armed = true;
    FireEvent(eventOverRun);
    return;
  }
  // Counts whole scans: with 7 channels, 23 waiting samples become 21.
  const int waiting = (n & 0xFFFF) - (n & 0xFFFF) % m_channel_count;
  if (waiting >= m_event_level && m_armed) {
    // Cleared before the event, because the handler may fetch the data and arm it again; clearing
    // it afterwards would undo that. While it is clear, further polls stay silent.
    m_armed = false;
    fire_new_data(waiting);
  }
}

void CKestraCtrl::OnRecorderMessage(UINT msg, LPARAM l) {
  fm::ComPtr<IDispatch> hold(self_dispatch());
  if (msg == g_update_message) {
    if (!m_version_flag) return;
    // The header is refreshed before the event, so the handler already reads the new rate and
    // channel count.
    if (m_linked) copy_header();
    FireEvent(eventKestraUpdate);
  } else if (msg == g_exit_message) {
    // The message carries a window handle. Just the recorder whose window Start stored may end the
    // link, not another one that closes.
    if (!m_version_flag || l != m_recorder_window) return;
    m_channel_count = 0;
    // The link ends before the event, so the handler finds the control stopped. It is cleared once
    // more afterwards, so a link made inside the handler does not last.
    Stop();
    FireEvent(eventKestraExit);
    m_linked = false;
  } else if (msg == g_alarm_message) {
    FireEvent(eventKestraAlarm, static_cast<LONG>(l));
  }
}

// ---- Properties ------------------------------------------------------------------------------------------------

HRESULT CKestraCtrl::get_DeviceDriver(BSTR* out) {
  *out = fm::alloc_bstr_utf8(m_driver_name);
  return S_OK;
}

HRESULT CKestraCtrl::put_DeviceDriver(BSTR value) {
  std::string name = fm::bstr_to_utf8(value);
  if (name.size() > kMaxPutDriverChars) name.resize(kMaxPutDriverChars);
  m_driver_name = lower_case(std::move(name));
  // The new library is loaded at once and the link is dropped. The call returns S_OK even when
  // loading fails.
  bind();
  SetModifiedFlag();
  return S_OK;
}

HRESULT CKestraCtrl::get_ChannelCount(SHORT* out) {
  *out = 0;
  if (!bound()) {
    control_error(kNoDriver);
    return S_OK;
  }
  // Each reading asks the driver again, which also refreshes the rate that get_SampleRate returns
  // from memory.
  copy_header();
  *out = m_channel_count;
  return S_OK;
}

HRESULT CKestraCtrl::get_SampleRate(double* out) {
  *out = m_sample_rate;
  return S_OK;
}

HRESULT CKestraCtrl::get_AvailableData(LONG* out) {
  *out = 0;
  if (!m_header_valid || !m_linked) return S_OK;
  copy_header();
  const int n = m_e.status_read(nullptr, 0);
  // An overrun gives 0 here and raises no event, unlike in OnPoll and GetDataStream.
  if (n == kOverrun) {
    m_e.status_reset();
    return S_OK;
  }
  *out = n;
  return S_OK;
}

HRESULT CKestraCtrl::get_EventLevel(SHORT* out) {
  *out = m_event_level;
  return S_OK;
}

HRESULT CKestraCtrl::put_EventLevel(SHORT value) {
  if (value < 0) value = 0;
  if (m_header_valid && bound()) m_e.status_reset();
  m_armed = true;
  // Start sets the poll timer when the level is above zero, so a level raised from 0 on a running
  // link takes effect at the next Start.
  m_event_level = value;
  SetModifiedFlag();
  return S_OK;
}

// ---- Methods ---------------------------------------------------------------------------------------------------

HRESULT CKestraCtrl::GetMaxLimit(SHORT channel, double* out) {
  // The limits are the values at +8192 and -8192 counts: a slope of 10 / 8192 and an intercept of
  // 0 give 10 and -10. entry() accepts any channel, so it can be called ahead of the range test.
  const kestra::ChannelEntry e = entry(channel);
  *out = m_linked && in_range(channel) ? e.Slope * 8192 + e.Intercept : 0.0;
  return S_OK;
}

HRESULT CKestraCtrl::GetMinLimit(SHORT channel, double* out) {
  const kestra::ChannelEntry e = entry(channel);
  *out = m_linked && in_range(channel) ? e.Intercept - e.Slope * 8192 : 0.0;
  return S_OK;
}

HRESULT CKestraCtrl::GetBinaryData(SHORT channel, LONG* out) {
  // The order matters: -1 and -2 ask for the recorder window and the driver number, and must be
  // caught before the range test refuses them. A sample is returned as the raw word, mark bits
  // included.
  if (!m_linked) *out = kNotLinkedData;
  else if (channel == -1) *out = static_cast<LONG>(m_recorder_window);
  else if (channel == -2) *out = m_driver_number;
  else if (!in_range(channel)) *out = kOutOfRangeData;
  else {
    read_latest_scan();
    *out = m_latest[static_cast<std::size_t>(channel)];
  }
  return S_OK;
}

HRESULT CKestraCtrl::GetScaledData(SHORT channel, double* out) {
  *out = 0.0;
  if (!m_linked || !in_range(channel)) return S_OK;
  // The whole scan is read even for one channel, and it is read anew at each call.
  read_latest_scan();
  *out = scaled(m_latest[static_cast<std::size_t>(channel)], channel);
  return S_OK;
}

HRESULT CKestraCtrl::GetSlope(SHORT channel, double* out) {
  *out = m_linked && in_range(channel) ? entry(channel).Slope : 0.0;
  return S_OK;
}

HRESULT CKestraCtrl::GetIntercept(SHORT channel, double* out) {
  *out = m_linked && in_range(channel) ? entry(channel).Intercept : 0.0;
  return S_OK;
}

HRESULT CKestraCtrl::GetPhysicalChannel(SHORT channel, SHORT* out) {
  *out = m_linked && in_range(channel) ? entry(channel).AcquisitionChannel : 0;
  return S_OK;
}

HRESULT CKestraCtrl::DAOutput(double data, SHORT port) {
  if (!m_linked) return S_OK;
  // 10 units are full scale: 5 becomes 4096 counts and 10 becomes 8192, which the clamp lowers to
  // 8191.
  double v = data * 0.1 * 8192;
  // clamp would hand NaN on, and converting NaN to int is undefined.
  if (!(v == v)) v = 0;
  v = std::trunc(std::clamp(v, -8192.0, 8191.0));
  // Times 4 moves the value into the upper 14 bits. After the clamp it runs from -32768 to 32764
  // and fits 16 bits.
  const auto code = static_cast<std::int16_t>(static_cast<int>(v) * 4);
  m_e.anout(code, port);
  return S_OK;
}

// Binds if needed, reads the header, opens the stream, notes the recorder's window and then links.
// Failures are reported through control_error and not in the result, which is S_OK.
HRESULT CKestraCtrl::Start() {
  fm::ComPtr<IDispatch> hold(self_dispatch());
  if (!bound()) bind();
  if (!bound()) {
    control_error(kNoDriver);
    return S_OK;
  }
  copy_header();
  if (m_channel_count <= 0) return S_OK;
  // State 1 means the stream is already open, so a second Start does not open it again; -1 means
  // there is none.
  if (m_stream_state == 0 && m_e.sopen) {
    m_e.sopen();
    m_stream_state = 1;
  }
  // -1 when the library is too old or has no such entry.
  m_recorder_window = m_version_flag && m_e.window ? reinterpret_cast<LONG_PTR>(m_e.window()) : -1;
  // Reset before the timer starts, so that an old overrun is not reported as a new one.
  m_e.status_reset();
  m_armed = true;
  if (m_event_level > 0 && ensure_own_window()) SetTimer(m_own_window, kPollTimer, kPollMs, nullptr);
  make_hidden_window();
  if (m_header_valid) {
    m_linked = true;
  } else {
    m_linked = false;
    control_error(kNoDriver);
  }
  return S_OK;
}

HRESULT CKestraCtrl::Stop() {
  // A stream opened through a library since replaced is closed only by a library that has the entry.
  if (m_stream_state == 1 && m_e.sclose) {
    m_e.sclose();
    m_stream_state = 0;
  }
  // The hidden window stays, so updates and alarms still raise events after Stop.
  if (m_event_level > 0 && m_own_window) KillTimer(m_own_window, kPollTimer);
  m_linked = false;
  return S_OK;
}

HRESULT CKestraCtrl::DigitalOutput(SHORT data) {
  // Digital lines need a bound library but no link, so they work before Start.
  if (bound()) m_e.digout(data);
  return S_OK;
}

HRESULT CKestraCtrl::DigitalInput(SHORT* out) {
  *out = bound() ? static_cast<SHORT>(m_e.digin()) : 0;
  return S_OK;
}

// Copies the newest samples into the caller's buffer. The answer is -1 without a link, 0 when
// nothing was copied, else the count. That count is in samples, not scans: 10 samples of 7
// channels start in the middle of a scan, at channel 4.
HRESULT CKestraCtrl::GetDataFrameEx(const VARIANT& buffer, SHORT count, SHORT* out) {
  *out = -1;
  if (!bound() || !m_linked) return S_OK;
  *out = 0;
  const int p = write_index();
  if (p < 0 || count < 1) return S_OK;
  const int first = first_index(p, count);
  std::int16_t* dest = recorder::caller_words(buffer, count);
  if (first < 0 || !dest) return S_OK;
  m_e.copy_buffer(first, dest, count);
  *out = count;
  return S_OK;
}

HRESULT CKestraCtrl::GetDataStream(LONG format, VARIANT* out) {
  fm::ComPtr<IDispatch> hold(self_dispatch());
  // Asking for data arms NewData again, even if this call returns nothing.
  m_armed = true;
  if (!m_linked) return S_OK;
  if (m_channel_count <= 0) {
    control_error(kFrameFailed);
    return S_OK;
  }
  const int n = m_e.status_read(nullptr, 0);
  if (n == kOverrun) {
    m_e.status_reset();
    FireEvent(eventOverRun);
    return S_OK;
  }
  // 23 samples of 7 channels make 3 scans. 21 words are fetched and the other 2 stay with the
  // driver until their scan is complete.
  const int scans = std::max(0, n) / m_channel_count;
  if (scans == 0) return S_OK;
  std::vector<std::int16_t> words(static_cast<std::size_t>(scans) * m_channel_count, 0);
  m_e.status_read(words.data(), static_cast<int>(words.size()));
  fm::Variant result = frame_of(words, scans, format);
  *out = result.detach();
  return S_OK;
}

HRESULT CKestraCtrl::GetDataFrame(SHORT count, LONG format, VARIANT* out) {
  fm::ComPtr<IDispatch> hold(self_dispatch());
  // If the ring has changed size since the last copy_header, positions worked out from m_ring_size
  // would be wrong. The test for the link comes first, so buffer_size is not called without a
  // library.
  if (!m_linked || m_channel_count <= 0 || count <= 0 || m_e.buffer_size() != m_ring_size) {
    control_error(kFrameFailed);
    return S_OK;
  }
  const long long samples = static_cast<long long>(m_channel_count) * count;
  // With 7 channels 4285 scans pass, being 29995 samples; 4286 make 30002 and are refused.
  if (samples > kMostFrameSamples) {
    control_error(kFrameTooLarge);
    return S_OK;
  }
  int p = write_index();
  if (p < 0) return S_OK;
  // A frame larger than the ring cannot be read from it.
  if (first_index(p, samples) < 0) {
    control_error(kFrameFailed);
    return S_OK;
  }
  std::vector<std::int16_t> words(static_cast<std::size_t>(samples), 0);
  // For scaled data the position is read a second time. It may have moved or overrun since, so the
  // start is worked out and tested again.
  if (format != FormatBinary) p = write_index();
  const int first = p < 0 ? -1 : first_index(p, samples);
  if (first < 0) return S_OK;
  m_e.copy_buffer(first, words.data(), static_cast<int>(samples));
  fm::Variant result = frame_of(words, count, format);
  *out = result.detach();
  return S_OK;
}

HRESULT CKestraCtrl::GetUnit(SHORT channel, BSTR* out) {
  // Answers from the header in memory, linked or not; before the first copy that is Volt for each
  // of the 240 channels.
  const std::string units = channel >= 0 && channel < kCopySlots ? kestra::UnitsTagText(entry(channel)) : "";
  *out = fm::alloc_bstr_utf8(kestra::Cp437ToUtf8(units));
  return S_OK;
}

HRESULT CKestraCtrl::GetDataStreamEx(const VARIANT& buffer, SHORT count, SHORT* out) {
  *out = -1;
  if (!bound() || !m_linked) return S_OK;
  m_armed = true;
  std::int16_t* dest = recorder::caller_words(buffer, count);
  *out = dest ? static_cast<SHORT>(m_e.status_read(dest, count)) : 0;
  return S_OK;
}

// ---- Persistence and picture -----------------------------------------------------------------------------------

void CKestraCtrl::DoPropExchange(fm::ctl::PropExchange& px) {
  using namespace fm::ctl;
  ExchangeVersion(px, 1, 0);
  ControlBase::DoPropExchange(px);
  // The event level is the one setting of its own that this class stores; the driver name comes
  // from the settings file at construction.
  PX_Short(px, "EventLevel", m_event_level, 0);
}

void CKestraCtrl::OnDraw(HDC dc, const RECT& bounds, const RECT&) {
  verixfile::DrawDesignPicture(dc, bounds, verixfile::BlockBitmap::Writer, "Kestra Control");
}

}  // namespace kestralink
