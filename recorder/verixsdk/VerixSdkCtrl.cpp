// The device SDK control.
#include "recorder/verixsdk/VerixSdkCtrl.h"

#include "platform/com/SafeArray.h"
#include "platform/gdi/Gdi.h"
#include "platform/services/Profile.h"
#include "platform/services/Random.h"
#include "platform/services/SystemInfo.h"
#include "platform/win/Clock.h"
#include "platform/win/Timer.h"
#include "platform/win/Window.h"
#include "recorder/common/CallerBuffer.h"
#include "recorder/verixsdk/VerixSdkClasses.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <limits>
#include <cmath>
#include <cstdio>
#include <vector>

namespace verixsdk {

using namespace fm::sdk;

namespace {

// The 32-bit Long's bounds (the C long is wider here).
constexpr LONG kLeastLong = std::numeric_limits<LONG>::min(), kGreatestLong = std::numeric_limits<LONG>::max();
// profile_text and profile_int both read the section named below from this file.
constexpr const char* kSettingsFile = "TPVERIX.INI";
constexpr const char* kSection = "Global";
constexpr const char* kLogFile = "VerixSDK.log";
constexpr long kLogLimitKb = 10000;
constexpr int kMaxDeviceIdChars = 255;
constexpr std::size_t kMaxPutDriverChars = 16;
constexpr DWORD kSettingsTextSize = 32;  // 31 characters and the terminator
// The largest ADChannelCount that the put and the load accept; the smallest is 1.
constexpr int kChannelLimit = 254;
constexpr int kSimulatedWaiting = 100;
// The overrun limits that follow are in samples and lie below 65536, the range waiting_samples can
// report. A larger one could never be reached.
constexpr int kGetDataOverrun = 32768;
constexpr int kTimerOverrun = 60000;
constexpr int kGetDataExOverrun = 60001;
// More than a short holds, so OnTimer's capped count can still be cut again in fire_new_data.
constexpr int kMostAnnounced = 36000;
constexpr int kMostFrameSamples = 30000;
// Samples asked for in Start's first allocation; the next constant is the smaller second try.
constexpr int kFirstBuffer = 65500;
constexpr int kSecondBuffer = 32750;
constexpr UINT kTimerPeriodMs = 10;
constexpr const char* kTimerClass = "VerixSdkTimerWindow";

// The cast to unsigned char matters: tolower is undefined for a negative char, which any byte
// above 127 is where char is signed.
std::string lower_case(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Values longer than 31 characters arrive cut, since the buffer holds 32 with the terminator. A
// missing key gives def.
std::string profile_text(const char* key, const char* def) {
  char buf[kSettingsTextSize] = {};
  GetPrivateProfileStringA(kSection, key, def, buf, kSettingsTextSize, kSettingsFile);
  return buf;
}

int profile_int(const char* key, int def) {
  return static_cast<int>(GetPrivateProfileIntA(kSection, key, def, kSettingsFile));
}

// The simulated samples: -16384..16383.
SHORT random_sample() { return static_cast<SHORT>(fm::crt_rand() - 16384); }

// A ring position wrapped into 0..size-1 (size above 0).
int wrap(long long start, int size) {
  // The remainder takes the sign of the dividend in C++, so a start before the ring's beginning
  // needs size added: -112 in a ring of 65488 gives 65376.
  long long r = start % size;
  return static_cast<int>(r < 0 ? r + size : r);
}

// A double element as the list methods take it: truncated, then its low 16 bits.
std::uint16_t truncated_word(double v) {
  // NaN is the one value unequal to itself; it is stored as 0.
  if (!(v == v)) return 0;
  const double t = std::trunc(v);
  // Converting a double outside long long's range is undefined, so such values become 0. LLONG_MAX
  // rounds up to 2^63 as a double, hence >= and not >.
  if (t <= static_cast<double>(LLONG_MIN) || t >= static_cast<double>(LLONG_MAX)) return 0;
  // Examples: -1.5 truncates to -1 and gives 0xFFFF; 65537.9 truncates to 65537 and gives 1.
  return static_cast<std::uint16_t>(static_cast<long long>(t) & 0xFFFF);
}

// Leads each WM_TIMER to the control whose address ensure_timer left in the window's user data.
// The address is null once the destructor has cleared it, and the tick is then ignored.
LRESULT timer_window_proc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_TIMER) {
    auto* ctrl = reinterpret_cast<CVerixSdkCtrl*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
    if (ctrl) ctrl->OnTimer();
    // A handler of the tick may have released the control, and its window with it.
    if (!IsWindow(hwnd)) return 0;
  }
  return DefWindowProc(hwnd, msg, w, l);
}

// The address of a static serves as the handle: it is not null and is the same at each call, so
// registering the class and creating the window agree on it.
HINSTANCE module_instance() {
  static int anchor = 0;
  return reinterpret_cast<HINSTANCE>(&anchor);
}

}  // namespace

// How one list method reads its elements and where it puts them.
struct CVerixSdkCtrl::ListRule {
  const char* name;
  const char* bad_dimensions;
  const char* bad_length;
  const char* bad_type;  // nullptr: other types are ignored without a line
  // True accepts VT_I2 elements only; false accepts VT_I4 and VT_R8 too.
  bool only_short;
  // Receives the element already reduced to 16 bits; each list method supplies a lambda that puts
  // it into its own field.
  void (*store)(ChannelEntry&, std::uint16_t);
};

// ---- Tables ----------------------------------------------------------------------------------------------------

const fm::DispatchTable& CVerixSdkCtrl::dispatch_table() {
  using M = fm::Members<CVerixSdkCtrl>;
  using C = CVerixSdkCtrl;
  // Built on the first call and shared by all controls of the process. A property gives its
  // getter, its setter and one type; a method gives its result type first, VT_EMPTY for none, then
  // its parameter types. These must match the C++ signatures.
  static const fm::DispatchTable table = verixsdk_classes().dispatch_table(
      "VerixSdk",
      {
          M::prop<&C::get_DeviceDriver, &C::put_DeviceDriver, VT_BSTR>("DeviceDriver", DISPID_DeviceDriver),
          M::prop<&C::get_DeviceID, &C::put_DeviceID, VT_BSTR>("DeviceID", DISPID_DeviceID),
          M::prop<&C::get_ADChannelCount, &C::put_ADChannelCount, VT_I2>("ADChannelCount", DISPID_ADChannelCount),
          M::prop<&C::get_SampleRate, &C::put_SampleRate, VT_R8>("SampleRate", DISPID_SampleRate),
          M::prop<&C::get_MaxBurstRate, &C::put_MaxBurstRate, VT_R8>("MaxBurstRate", DISPID_MaxBurstRate),
          M::prop<&C::get_EventPoint, &C::put_EventPoint, VT_I4>("EventPoint", DISPID_EventPoint),
          M::prop<&C::get_BurstCounter, &C::put_BurstCounter, VT_I4>("BurstCounter", DISPID_BurstCounter),
          M::prop<&C::get_TrigMode, &C::put_TrigMode, VT_I4>("TrigMode", DISPID_TrigMode),
          M::prop<&C::get_TrigLevel, &C::put_TrigLevel, VT_I2>("TrigLevel", DISPID_TrigLevel),
          M::prop<&C::get_TrigSlope, &C::put_TrigSlope, VT_I4>("TrigSlope", DISPID_TrigSlope),
          M::prop<&C::get_TrigScnChnIdx, &C::put_TrigScnChnIdx, VT_I2>("TrigScnChnIdx", DISPID_TrigScnChnIdx),
          M::prop<&C::get_TrigPreLength, &C::put_TrigPreLength, VT_I2>("TrigPreLength", DISPID_TrigPreLength),
          M::prop<&C::get_TrigPostLength, &C::put_TrigPostLength, VT_I2>("TrigPostLength", DISPID_TrigPostLength),
          M::prop<&C::get_TrigHysteresisIdx, &C::put_TrigHysteresisIdx, VT_I4>("TrigHysteresisIdx",
                                                                              DISPID_TrigHysteresisIdx),
          M::prop<&C::get_DigitalOutput, &C::put_DigitalOutput, VT_I2>("DigitalOutput", DISPID_DigitalOutput),
          M::get<&C::get_AvailableData, VT_I4>("AvailableData", DISPID_AvailableData),
          M::get<&C::get_DigitalInput, VT_I2>("DigitalInput", DISPID_DigitalInput),
          M::get<&C::get_InfoBoardID, VT_I2>("InfoBoardID", DISPID_InfoBoardID),
          M::get<&C::get_InfoSerial, VT_BSTR>("InfoSerial", DISPID_InfoSerial),
          M::get<&C::get_InfoPGL, VT_BOOL>("InfoPGL", DISPID_InfoPGL),
          M::get<&C::get_LastErrorCode, VT_I4>("LastErrorCode", DISPID_LastErrorCode),
          M::get<&C::get_InfoRev, VT_I2>("InfoRev", DISPID_InfoRev),
          M::prop<&C::get_ADCounter, &C::put_ADCounter, VT_I4>("ADCounter", DISPID_ADCounter),
          M::method<&C::GetData, VT_VARIANT>("GetData", DISPID_GetData),
          M::method<&C::ADChannelList, VT_EMPTY, VT_VARIANT>("ADChannelList", DISPID_ADChannelList),
          M::method<&C::ADCounterList, VT_EMPTY, VT_VARIANT>("ADCounterList", DISPID_ADCounterList),
          M::method<&C::ADDiffList, VT_EMPTY, VT_VARIANT>("ADDiffList", DISPID_ADDiffList),
          M::method<&C::ADGainList, VT_EMPTY, VT_VARIANT>("ADGainList", DISPID_ADGainList),
          M::method<&C::ADMethodList, VT_EMPTY, VT_VARIANT>("ADMethodList", DISPID_ADMethodList),
          M::method<&C::GetDataEx, VT_I2, VT_VARIANT, VT_I2>("GetDataEx", DISPID_GetDataEx),
          M::method<&C::DAOutput, VT_EMPTY, VT_I2, VT_I2>("DAOutput", DISPID_DAOutput),
          M::method<&C::Start, VT_EMPTY>("Start", DISPID_Start),
          M::method<&C::Stop, VT_EMPTY>("Stop", DISPID_Stop),
          M::method<&C::GetDataFrameEx, VT_I2, VT_VARIANT, VT_I2>("GetDataFrameEx", DISPID_GetDataFrameEx),
          M::method<&C::GetDataFrame, VT_VARIANT, VT_I2>("GetDataFrame", DISPID_GetDataFrame),
          fm::ctl::Stock<C>::AboutBox(),
      });
  return table;
}

const fm::EventTable& CVerixSdkCtrl::event_table() {
  // The type lists must match the arguments given to FireEvent: a SHORT count for NewData, nothing
  // for OverRun, a LONG code for ControlError.
  static const fm::EventTable table = verixsdk_classes().event_table(
      "VerixSdk", {
                      {"NewData", eventNewData, {VT_I2}},
                      {"OverRun", eventOverRun, {}},
                      {"ControlError", eventControlError, {VT_I4}},
                  });
  return table;
}

const fm::ctl::ControlClass& CVerixSdkCtrl::control_class() {
  static const fm::ctl::ControlClass c = verixsdk_classes().control_class("VerixSdk");
  return c;
}

// ---- Life ------------------------------------------------------------------------------------------------------

CVerixSdkCtrl::CVerixSdkCtrl()
    : m_log(kLogFile, kLogLimitKb, true), m_driver(m_log, [this](long code) { control_error(code); }) {
  // Every new control sets the log file back to length 0, so lines written earlier by another
  // control that uses the same file go too.
  m_log.file().Empty();

  m_driver_name = lower_case(profile_text("DLLName", kDefaultDriver));
  const std::string ini_device_id = profile_text("DeviceID", "");
  // Set before the first line is written, since log_request, DoPropExchange and OnDraw all act on
  // this level: 1 logs the data requests, 2 skips persistence and changes the picture.
  m_log.set_debug(profile_int("Debug", 0));
  m_simulate = profile_int("Simulate", 0);
  // Seeding from the clock makes the simulated samples differ between runs started in different
  // seconds.
  fm::crt_srand(static_cast<std::uint32_t>(fm::clock_unix_seconds()));
  m_wsastartup = profile_int("WSASTARTUP", 1);
  m_check_gap = profile_int("CheckGap", 0);
  m_hires = profile_int("HiRes", 0);
  // The same key was read as text above; here its leading digits are taken as a number, 0 if there
  // is no such key.
  m_naming.target.id = profile_int("DeviceID", 0);

  m_device_id = ini_device_id;
  // Three characters or more count as a network name: "12" does not, "123" does. parse_device_id
  // at the end of the constructor hands m_naming on to the parser.
  m_naming.target.network_name = ini_device_id.size() > 2;
  m_naming.fourth = 0;
  m_naming.fifth = 0;

  m_log.Line("Constructor");
  OSVERSIONINFOA version{};
  // GetVersionExA needs the structure's size filled in beforehand and fails without it. On failure
  // the version fields keep the values they had.
  version.dwOSVersionInfoSize = sizeof version;
  if (GetVersionExA(&version)) {
    m_rates.os_major = static_cast<int>(version.dwMajorVersion);
    m_rates.os_minor = static_cast<int>(version.dwMinorVersion);
  }
  m_log.Line("WinVerEx.dwMajorVersion", m_rates.os_major);
  m_log.Line("WinVerEx.dwMinorVersion", m_rates.os_minor);

  // Comes last because the parser is given the system version, the driver name and the naming
  // fields set above. It also leaves m_reconnect set, so the first use binds the driver.
  parse_device_id(ini_device_id);
}

CVerixSdkCtrl::~CVerixSdkCtrl() {
  if (m_timer_window) {
    // Cleared before the window is destroyed, so that no message handled on the way can reach a
    // control that is being torn down.
    SetWindowLongPtr(m_timer_window, GWLP_USERDATA, 0);
    DestroyWindow(m_timer_window);  // its timer goes with it
  }
  if (m_driver.loaded()) {
    m_log.Line("Disconnect device driver");
    m_driver.Disconnect();
  }
  m_log.Line("Done Destructor");
}

std::string CVerixSdkCtrl::AboutText() const { return "VerixSdk Control, Version 2.0"; }

bool CVerixSdkCtrl::OnCreate() {
  m_log.Line("OnCreate");
  return true;
}

void CVerixSdkCtrl::OnResetState() {
  m_log.Line("OnResetState");
  ControlBase::OnResetState();
}

// ---- Helpers ---------------------------------------------------------------------------------------------------

void CVerixSdkCtrl::control_error(LONG code, bool store) {
  // With store false the event still goes out but LastErrorCode keeps its earlier value. GetData
  // and the frame methods use this for refused calls.
  if (store) m_last_error = code;
  FireEvent(eventControlError, code);
}

// Keeps the log short when a client polls. Only the first kLoggedCalls requests since Start or
// Stop reset m_calls are considered, and their text is written only at debug level 1. The request
// that reaches the limit adds the dots at any level; later ones return at once.
void CVerixSdkCtrl::log_request(const std::string& text) {
  if (m_calls >= kLoggedCalls) return;
  if (m_log.debug() == 1) m_log.Line(text);
  if (++m_calls == kLoggedCalls) m_log.Line(".....");
}

void CVerixSdkCtrl::parse_device_id(std::string_view text) {
  // The ID is cut to 255 characters before it is kept, logged and parsed.
  m_device_id = std::string(text.substr(0, kMaxDeviceIdChars));
  m_log.Line("SetDeviceID " + m_device_id);
  ParseDeviceId(m_device_id, m_naming, m_rates, m_driver_name, m_log);
  // The change does not touch a loaded driver yet: the next connect_lazily or Start sees this flag
  // and binds again.
  m_reconnect = true;
  SetModifiedFlag();
}

bool CVerixSdkCtrl::bind() {
  // A library that goes is closed with its scan.
  if (m_driver.loaded()) m_started = false;
  // The return value tells whether a library is bound; the simulation setting is passed on as a
  // plain yes or no.
  return m_driver.Bind(m_driver_name, m_simulate != 0);
}

// Lets the digital and analog calls work without Start. It returns true at once when a driver is
// loaded and neither the device ID nor the driver name was put since; otherwise it binds and
// selects the board, and 0 from ChangeBoard means success. Binding over a loaded driver clears
// m_started, so a put DeviceID followed by DigitalInput ends a running scan.
bool CVerixSdkCtrl::connect_lazily() {
  if (m_driver.loaded() && !m_reconnect) return true;
  if (!bind()) return false;
  m_reconnect = false;
  return m_driver.ChangeBoard(m_naming.target, m_driver_name, m_wsastartup, false, m_rates) == 0;
}

// Start and Stop branch on this: such a model gets no trigger block, a data mode instead, and no
// release of buffer 1.
bool CVerixSdkCtrl::fixed_rate_model() const { return ModelGroupOf(m_rates.model_code) == kFixedRateGroup; }

// A null buffer with length 0 asks for the count alone and takes no samples. The mask limits the
// answer to 0..65535. Callers test loaded() first.
int CVerixSdkCtrl::waiting_samples() const { return m_driver.entries().status_read(nullptr, 0) & 0xFFFF; }

// Start calls this each time, but only the first success does anything: the hidden window and its
// timer then stay through Stop until the destructor. OnTimer therefore has to check m_started
// itself.
void CVerixSdkCtrl::ensure_timer() {
  if (m_timer_window) return;
  WNDCLASS wc{};
  wc.lpfnWndProc = &timer_window_proc;
  wc.hInstance = module_instance();
  wc.lpszClassName = kTimerClass;
  RegisterClass(&wc);  // already registered by another control of the process: fine
  HWND hwnd = CreateWindowEx(0, kTimerClass, "", WS_OVERLAPPEDWINDOW & ~WS_VISIBLE, 0, 0, 0, 0, nullptr, nullptr,
                             module_instance(), nullptr);
  if (!hwnd) return;
  // The pointer must be in place before the timer runs, or a tick would find no control.
  SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  if (!SetTimer(hwnd, 0, kTimerPeriodMs, nullptr)) {
    DestroyWindow(hwnd);
    return;
  }
  // Kept only when both window and timer exist, so a failed attempt is repeated at the next Start.
  m_timer_window = hwnd;
}

// NewData's count is a short: a larger count would arrive negative, so it is cut to whole scans below 32768.
void CVerixSdkCtrl::fire_new_data(int count) {
  // Example: 36000 samples of 16 channels become 32767 - 15 = 32752, which is 2047 scans. The
  // lower bound of 1 keeps the remainder from dividing by zero.
  if (count > SHRT_MAX) count = SHRT_MAX - SHRT_MAX % std::max<int>(m_channel_count, 1);
  if (log_this_request()) m_log.Line("NewData", count);
  FireEvent(eventNewData, static_cast<SHORT>(count));
}

// ---- Properties ------------------------------------------------------------------------------------------------

HRESULT CVerixSdkCtrl::get_DeviceDriver(BSTR* out) {
  *out = fm::alloc_bstr_utf8(m_driver_name);
  return S_OK;
}

// The name is cut to 16 bytes of UTF-8 and put in lower case. The library itself is exchanged only
// at the next bind, which m_reconnect brings about.
HRESULT CVerixSdkCtrl::put_DeviceDriver(BSTR value) {
  std::string name = fm::bstr_to_utf8(value);
  if (name.size() > kMaxPutDriverChars) name.resize(kMaxPutDriverChars);
  m_driver_name = lower_case(std::move(name));
  m_reconnect = true;
  m_log.Line("SetDeviceDriver " + m_driver_name);
  SetModifiedFlag();
  return S_OK;
}

HRESULT CVerixSdkCtrl::get_DeviceID(BSTR* out) {
  *out = fm::alloc_bstr_utf8(m_device_id);
  return S_OK;
}

HRESULT CVerixSdkCtrl::put_DeviceID(BSTR value) {
  parse_device_id(fm::bstr_to_utf8(value));
  return S_OK;
}

HRESULT CVerixSdkCtrl::get_ADChannelCount(SHORT* out) {
  *out = m_channel_count;
  return S_OK;
}

HRESULT CVerixSdkCtrl::put_ADChannelCount(SHORT value) {
  m_log.Line("SetADChannelCount", value);
  // A count outside 1..254 is dropped without an error and the old one stays. GetData and OnTimer
  // divide by this field, so it must never become 0.
  if (value >= 1 && value <= kChannelLimit) m_channel_count = value;
  SetModifiedFlag();
  return S_OK;
}

// Reads the rate that Start obtained from GetBCInfo, not the requested rate the put stores, so the
// two may differ.
HRESULT CVerixSdkCtrl::get_SampleRate(double* out) {
  *out = m_rates.obtained_rate;
  return S_OK;
}

HRESULT CVerixSdkCtrl::put_SampleRate(double value) {
  m_log.LineReal("SetSampleRate", value);
  // Negative values and NaN fail this test and leave the old request. 0 is kept and makes Start
  // skip the real scan.
  if (value >= 0) m_rates.requested_rate = value;
  // SampleRate clears this flag, ADCounter and ADCounterList set it, so the last one written
  // decides.
  m_rates.bc_priority = false;
  SetModifiedFlag();
  return S_OK;
}

HRESULT CVerixSdkCtrl::get_MaxBurstRate(double* out) {
  *out = m_rates.max_burst_rate;
  return S_OK;
}

HRESULT CVerixSdkCtrl::put_MaxBurstRate(double value) {
  PutMaxBurstRate(m_rates, value, m_log);
  SetModifiedFlag();
  return S_OK;
}

HRESULT CVerixSdkCtrl::get_EventPoint(LONG* out) {
  *out = m_event_point;
  return S_OK;
}

// A negative point asks for exactly that many samples per GetData; its magnitude is what is kept.
HRESULT CVerixSdkCtrl::put_EventPoint(LONG value) {
  m_log.Line("SetEventPoint", value);
  m_deliver_all = value >= 0;
  // The least Long has no positive counterpart in 32 bits, so -2147483648 becomes 2147483647.
  // Otherwise -500 is kept as 500 with m_deliver_all false.
  m_event_point = value >= 0 ? value : value == kLeastLong ? kGreatestLong : -value;
  if (m_driver.loaded()) {
    m_log.Line("X_vd_status_reset", 0, 0);
    m_driver.entries().status_reset();
  }
  // Lets the next tick announce data again. The threshold that OnTimer and GetData compare with is
  // m_effective_event_point, which Start copies from m_event_point; a new point counts from the
  // next Start.
  m_armed = true;
  SetModifiedFlag();
  return S_OK;
}

HRESULT CVerixSdkCtrl::get_BurstCounter(LONG* out) {
  *out = static_cast<LONG>(BurstCounterReading(m_rates));
  return S_OK;
}

HRESULT CVerixSdkCtrl::put_BurstCounter(LONG value) {
  m_log.Line("SetBurstCounter", value);
  PutBurstCounter(m_rates, value);
  SetModifiedFlag();
  return S_OK;
}

HRESULT CVerixSdkCtrl::get_TrigMode(LONG* out) {
  *out = m_trigger_word & 0x000F;
  return S_OK;
}

// Three properties share m_trigger_word: bits 0-3 hold the mode, bits 4-7 the hysteresis index,
// bits 8-15 the scan channel index. Mode 1, hysteresis 5 and channel 3 make 0x0351. Each put must
// mask out only its own bits.
HRESULT CVerixSdkCtrl::put_TrigMode(LONG value) {
  m_log.Line("SetTrigMode", value);
  m_trigger_word = static_cast<std::uint16_t>((m_trigger_word & ~0x000F) | (value & 0x000F));
  SetModifiedFlag();
  return S_OK;
}

HRESULT CVerixSdkCtrl::get_TrigLevel(SHORT* out) {
  *out = static_cast<SHORT>(m_trig_level);
  return S_OK;
}

HRESULT CVerixSdkCtrl::put_TrigLevel(SHORT value) {
  m_log.Line("SetTrigLevel", value);
  // Kept as 16 unsigned bits; the getter's cast restores the sign, so -100 is stored as 65436 and
  // reads back as -100.
  m_trig_level = static_cast<std::uint16_t>(value);
  SetModifiedFlag();
  return S_OK;
}

HRESULT CVerixSdkCtrl::get_TrigSlope(LONG* out) {
  *out = m_trig_slope;
  return S_OK;
}

HRESULT CVerixSdkCtrl::put_TrigSlope(LONG value) {
  m_log.Line("SetTrigSlope", value);
  // Only the low 16 bits survive, and the getter widens them unsigned: -1 reads back as 65535.
  m_trig_slope = static_cast<std::uint16_t>(value);
  SetModifiedFlag();
  return S_OK;
}

HRESULT CVerixSdkCtrl::get_TrigScnChnIdx(SHORT* out) {
  *out = static_cast<SHORT>(m_trigger_word >> 8);
  return S_OK;
}

HRESULT CVerixSdkCtrl::put_TrigScnChnIdx(SHORT value) {
  m_log.Line("SetTrigScnChnIdx", value);
  // Only the low byte is kept, so -1 is stored as 0xFF and reads back as 255.
  m_trigger_word = static_cast<std::uint16_t>((m_trigger_word & 0x00FF) | ((value & 0xFF) << 8));
  SetModifiedFlag();
  return S_OK;
}

HRESULT CVerixSdkCtrl::get_TrigPreLength(SHORT* out) {
  *out = static_cast<SHORT>(m_trig_pre);
  return S_OK;
}

HRESULT CVerixSdkCtrl::put_TrigPreLength(SHORT value) {
  m_log.Line("SetTrigPreLength", value);
  m_trig_pre = static_cast<std::uint16_t>(value);
  SetModifiedFlag();
  return S_OK;
}

HRESULT CVerixSdkCtrl::get_TrigPostLength(SHORT* out) {
  *out = static_cast<SHORT>(m_trig_post);
  return S_OK;
}

HRESULT CVerixSdkCtrl::put_TrigPostLength(SHORT value) {
  m_log.Line("SetTrigPostLength", value);
  m_trig_post = static_cast<std::uint16_t>(value);
  SetModifiedFlag();
  return S_OK;
}

HRESULT CVerixSdkCtrl::get_TrigHysteresisIdx(LONG* out) {
  *out = (m_trigger_word >> 4) & 0x000F;
  return S_OK;
}

HRESULT CVerixSdkCtrl::put_TrigHysteresisIdx(LONG value) {
  m_log.Line("SetTrigHysteresisIdx", value);
  // The value is an index, not a number of counts: 5 means Hysteresis6 in enumHystIdx. Only four
  // bits are kept, so 17 becomes 1.
  m_trigger_word = static_cast<std::uint16_t>((m_trigger_word & ~0x00F0) | ((value & 0x000F) << 4));
  SetModifiedFlag();
  return S_OK;
}

HRESULT CVerixSdkCtrl::get_DigitalOutput(SHORT* out) {
  *out = m_digital_output;
  return S_OK;
}

HRESULT CVerixSdkCtrl::put_DigitalOutput(SHORT value) {
  // A driver error or an event can run client code that releases its last reference. This one
  // keeps the control alive until the method returns; the other methods that reach the driver or
  // fire events hold one for the same reason.
  fm::ComPtr<IDispatch> hold(self_dispatch());
  m_log.Line("SetDigitalOutput");
  SetModifiedFlag();
  // In simulation, or without a connection, the value is neither sent nor kept, so the getter goes
  // on returning the last value that was sent.
  if (m_simulate || !connect_lazily()) return S_OK;
  if (log_this_request()) m_log.Line("SetDigitalOutput", value);
  m_driver.entries().digout(static_cast<std::uint16_t>(value));
  m_digital_output = value;
  return S_OK;
}

// Does not connect: without a loaded driver the answer is 0, in simulation 100.
HRESULT CVerixSdkCtrl::get_AvailableData(LONG* out) {
  *out = m_simulate ? kSimulatedWaiting : m_driver.loaded() ? waiting_samples() : 0;
  return S_OK;
}

HRESULT CVerixSdkCtrl::get_DigitalInput(SHORT* out) {
  fm::ComPtr<IDispatch> hold(self_dispatch());
  *out = 0;
  if (!connect_lazily()) return S_OK;
  if (log_this_request()) m_log.Line("GetDigitalInput");
  *out = static_cast<SHORT>(m_driver.entries().digin() & 0xFFFF);
  return S_OK;
}

HRESULT CVerixSdkCtrl::get_InfoBoardID(SHORT* out) {
  // Refreshes the code that fixed_rate_model also reads. With no driver loaded the last known code
  // is returned.
  if (m_driver.loaded()) m_rates.model_code = m_driver.info().model_code();
  *out = static_cast<SHORT>(m_rates.model_code);
  return S_OK;
}

HRESULT CVerixSdkCtrl::get_InfoSerial(BSTR* out) {
  char text[16];
  // Eight hexadecimal digits with leading zeros: serial 0x1A2B reads "00001A2B", and no driver
  // reads "00000000".
  std::snprintf(text, sizeof text, "%08lX", m_driver.loaded() ? static_cast<unsigned long>(m_driver.info().serial()) : 0ul);
  *out = fm::alloc_bstr_utf8(text);
  return S_OK;
}

HRESULT CVerixSdkCtrl::get_InfoPGL(VARIANT_BOOL* out) {
  *out = m_driver.info().gain_config() == 0 ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// Holds the last code that control_error stored; a successful Start does not set it back to 0.
HRESULT CVerixSdkCtrl::get_LastErrorCode(LONG* out) {
  *out = m_last_error;
  return S_OK;
}

HRESULT CVerixSdkCtrl::get_InfoRev(SHORT* out) {
  *out = m_driver.info().revision();
  return S_OK;
}

HRESULT CVerixSdkCtrl::get_ADCounter(LONG* out) {
  *out = static_cast<LONG>(ADCounterReading(m_rates));
  return S_OK;
}

HRESULT CVerixSdkCtrl::put_ADCounter(LONG value) {
  m_log.Line("SetADCounter", value);
  m_rates.ad_counter = static_cast<std::uint32_t>(value);
  // Fills the whole channel table, not just the channels in use, so raising ADChannelCount later
  // finds the same value. Each entry takes the low 16 bits, while ad_counter above takes all 32.
  for (auto& e : m_channels) e.averaging = static_cast<std::uint16_t>(value);
  m_rates.bc_priority = true;
  SetModifiedFlag();
  return S_OK;
}

// ---- Methods: data ---------------------------------------------------------------------------------------------

HRESULT CVerixSdkCtrl::GetData(VARIANT* out) {
  fm::ComPtr<IDispatch> hold(self_dispatch());
  // Set before any return, so that even a call that delivers nothing lets OnTimer announce data
  // again.
  m_armed = true;
  // Read before log_request raises the counter. It marks the last logged request, the one call for
  // which a shortage of data is worth a line.
  const bool fortieth = m_calls == kLoggedCalls - 1;
  log_request("GetData");
  if (!m_started) {
    m_log.Line("Try to GetData before Start");
    control_error(kNotStarted, false);
    return S_OK;
  }
  int available = kSimulatedWaiting;
  if (!m_simulate) {
    if (!m_driver.loaded()) {
      m_log.Line("Try to GetData before Link2DLL");
      return S_OK;
    }
    available = waiting_samples();
    // A backlog above 32768 samples is thrown away by the reset and reported as OverRun instead of
    // being delivered.
    if (available > kGetDataOverrun) {
      m_driver.entries().status_reset();
      FireEvent(eventOverRun);
      return S_OK;
    }
  }
  // Less than one whole scan is left waiting and the result stays as it was.
  if (available < m_channel_count) {
    if (fortieth) m_log.Line("iTotal < sADChannelCount");
    return S_OK;
  }
  // After a negative EventPoint the client gets that many samples or nothing. With -160 and 16
  // channels, 159 waiting gives nothing and 1000 waiting gives 10 scans.
  if (!m_deliver_all) {
    if (available < m_effective_event_point) return S_OK;
    available = m_effective_event_point;
  }
  // Only whole scans are read: 1000 waiting samples of 16 channels give 62 scans, so 992 are
  // taken. The array's first dimension is the channel, the second the scan.
  const int scans = available / m_channel_count;
  fm::SafeArray data = fm::SafeArray::create(
      VT_I2, {{static_cast<ULONG>(m_channel_count), 0}, {static_cast<ULONG>(scans), 0}});
  // An array that cannot be created is reported to the client as an overrun.
  if (!data) {
    FireEvent(eventOverRun);
    m_log.Line("OverRun");
    return S_OK;
  }
  const auto samples = data.elements<SHORT>();
  if (m_simulate) {
    for (SHORT& s : samples) s = random_sample();
  } else {
    m_driver.entries().status_read(samples.data(), static_cast<int>(samples.size()));
  }
  fm::Variant result(std::move(data));
  *out = result.detach();
  return S_OK;
}

HRESULT CVerixSdkCtrl::GetDataEx(const VARIANT& buffer, SHORT count, SHORT* out) {
  fm::ComPtr<IDispatch> hold(self_dispatch());
  *out = 0;
  // Null means the caller's variant offers no usable memory for count samples; both branches below
  // then return 0.
  SHORT* words = recorder::caller_words(buffer, count);
  if (m_simulate) {
    m_armed = true;
    if (!words || count < 0) return S_OK;
    for (int i = 0; i < count; ++i) words[i] = random_sample();
    *out = count;
    return S_OK;
  }
  log_request("GetDataEx " + std::to_string(count));
  m_armed = true;
  if (!m_driver.loaded() || count < 0 || !words) return S_OK;
  // The caller sets the size of the read here, so the backlog may grow to 60000 samples before it
  // counts as an overrun.
  if (waiting_samples() >= kGetDataExOverrun) {
    m_driver.entries().status_reset();
    m_log.Line("OverRun");
    FireEvent(eventOverRun);
    return S_OK;
  }
  *out = static_cast<SHORT>(m_driver.entries().status_read(words, count));
  return S_OK;
}

HRESULT CVerixSdkCtrl::GetDataFrame(SHORT count, VARIANT* out) {
  fm::ComPtr<IDispatch> hold(self_dispatch());
  log_request("GetDataFrame");
  const int n = m_channel_count;
  // count is a number of scans and count * n the number of samples, at most 30000: with 16
  // channels 1875 scans pass and 1876 fail. Both factors are shorts, so the product fits an int.
  if (!m_started || (!m_driver.loaded() && !m_simulate) || count <= 0 || n <= 0 || count * n > kMostFrameSamples) {
    control_error(kFrameFailed, false);
    return S_OK;
  }
  int size = 0;
  long long start = 0;
  if (!m_simulate) {
    // Without a ring there is nothing to wrap a start into.
    size = m_driver.entries().buffer_size();
    if (size <= 0) {
      control_error(kFrameFailed, false);
      return S_OK;
    }
    // Taken as the ring's write position; the term p % n below drops the scan still being written.
    const int p = m_driver.entries().buffer_status(0);
    // Example with 16 channels and 10 scans: at position 1003 the unfinished part is 11, so the
    // copy starts at 1003 - 160 - 11 = 832 and ends before 992, a scan boundary. Near the ring's
    // beginning the start turns negative and wrap moves it to the end.
    start = wrap(static_cast<long long>(p) - count * n - p % n, size);
  }
  fm::SafeArray data =
      fm::SafeArray::create(VT_I2, {{static_cast<ULONG>(n), 0}, {static_cast<ULONG>(count), 0}});
  if (!data) {
    control_error(kFrameFailed, false);
    return S_OK;
  }
  const auto samples = data.elements<SHORT>();
  if (m_simulate) {
    for (SHORT& s : samples) s = random_sample();
  } else {
    m_driver.entries().copy_buffer(static_cast<int>(start), samples.data(), static_cast<int>(samples.size()));
  }
  fm::Variant result(std::move(data));
  *out = result.detach();
  return S_OK;
}

// Returns 1 for failure and 0 for success, set to 1 first so that each early return reports
// failure. Here count is a number of samples, while GetDataFrame counts scans.
HRESULT CVerixSdkCtrl::GetDataFrameEx(const VARIANT& buffer, SHORT count, SHORT* out) {
  fm::ComPtr<IDispatch> hold(self_dispatch());
  *out = 1;
  log_request("GetDataFrameEx");
  if (!m_simulate) {
    if (!m_driver.loaded()) {
      control_error(kFrameFailed, false);
      m_log.Line("Failed GetDataFrameEx: No DLL");
      return S_OK;
    }
    if (m_driver.entries().buffer_size() <= 0) {
      control_error(kFrameFailed, false);
      m_log.Line("Failed GetDataFrameEx: No receive buffer");
      return S_OK;
    }
  }
  SHORT* words = recorder::caller_words(buffer, count);
  // A bad count or buffer is answered with 1 alone, without a ControlError event.
  if (count <= 0 || !words) return S_OK;
  if (m_simulate) {
    for (int i = 0; i < count; ++i) words[i] = random_sample();
    *out = 0;
    return S_OK;
  }
  const int n = std::max<int>(m_channel_count, 1);
  const int size = m_driver.entries().buffer_size();
  const int p = m_driver.entries().buffer_status(0);
  // The copy ends at the last whole scan. From position 1003 with 16 channels, 160 samples start
  // at 832 on channel 0, but 100 samples start at 892, in the middle of a scan, on channel 12.
  const int start = wrap(static_cast<long long>(p) - p % n - count, size);
  m_driver.entries().copy_buffer(start, words, count);
  *out = 0;
  return S_OK;
}

// ---- Methods: channel lists ------------------------------------------------------------------------------------

bool CVerixSdkCtrl::fill_list(const VARIANT& values, const ListRule& rule) {
  m_log.Line(rule.name);
  const VARTYPE vt = values.vt;
  SAFEARRAY* psa = nullptr;
  // The array may come by value or by reference; a null reference counts as no array and is
  // refused below.
  if (vt & VT_ARRAY) psa = (vt & VT_BYREF) ? (values.pparray ? *values.pparray : nullptr) : values.parray;
  const auto element = static_cast<VARTYPE>(vt & ~(VT_ARRAY | VT_BYREF));
  if (!psa) {
    if (rule.bad_type) m_log.Line(rule.bad_type, vt);
    return false;
  }
  const UINT dims = SafeArrayGetDim(psa);
  if (dims > 2) {
    m_log.Line(rule.bad_dimensions, dims);
    return false;
  }
  // A two-dimensional array is read along its second dimension, as the bounds below are asked for
  // with dims: a 1 x N row gives N elements.
  if (dims == 2) m_log.Line("Matlab Conversion needed");
  LONG lower = 0, upper = -1;
  if (dims == 0 || FAILED(SafeArrayGetLBound(psa, dims, &lower)) || FAILED(SafeArrayGetUBound(psa, dims, &upper)))
    upper = lower - 1;
  // Computed in 64 bits, since the bounds of a Long array can differ by more than a Long holds.
  long long total = static_cast<long long>(upper) - lower + 1;
  // Longer lists are cut to the channel table, so the store below cannot index past its end.
  if (total > kChannelTableSize) total = kChannelTableSize;
  if (total <= 0) {
    m_log.Line(rule.bad_length, total);
    return false;
  }
  // VT_I2 is taken by every rule. Arrays of variants, as some script languages pass, are refused.
  const bool accepted = element == VT_I2 || (!rule.only_short && (element == VT_I4 || element == VT_R8));
  if (!accepted) {
    if (rule.bad_type) m_log.Line(rule.bad_type, vt);
    return false;
  }
  // The elements in storage order, never more than the array holds.
  total = std::min<long long>(total, fm::safearray_count(psa));
  for (long long i = 0; i < total; ++i) {
    std::uint16_t word = 0;
    std::string shown;
    if (element == VT_I2) {
      const SHORT v = static_cast<const SHORT*>(psa->pvData)[i];
      word = static_cast<std::uint16_t>(v);
      shown = std::to_string(v);
    } else if (element == VT_I4) {
      // Keeps the low 16 bits: 70000 is stored as 4464. The log shows the reduced value, not the
      // one passed.
      word = static_cast<std::uint16_t>(static_cast<const LONG*>(psa->pvData)[i] & 0xFFFF);
      shown = std::to_string(static_cast<std::int16_t>(word));
    } else {
      const double v = static_cast<const double*>(psa->pvData)[i];
      word = truncated_word(v);
      char buf[64];
      std::snprintf(buf, sizeof buf, "%f", v);
      shown = buf;
    }
    // Every element is stored, even past the current channel count; only the log below stops
    // there. A list may therefore be set before ADChannelCount is raised.
    rule.store(m_channels[static_cast<std::size_t>(i)], word);
    if (i < m_channel_count) m_log.Line("[" + std::to_string(i) + "]= " + shown);
  }
  return true;
}

HRESULT CVerixSdkCtrl::ADChannelList(const VARIANT& channel) {
  static const ListRule rule{"ADChannelList", "Invalid Dimension", "Invalid length: ", "Invalid Type: ", false,
                             [](ChannelEntry& e, std::uint16_t w) { e.input = static_cast<std::int16_t>(w); }};
  // The outcome is ignored in the list methods that have no further step: a refused list leaves
  // the table unchanged, the client still gets S_OK, and the log alone tells why.
  fill_list(channel, rule);
  return S_OK;
}

HRESULT CVerixSdkCtrl::ADCounterList(const VARIANT& counter) {
  // Takes shorts only. With no type message, an array of another type is passed over without a
  // word on its type.
  static const ListRule rule{"ADCounterList", "Invalid Dimension", "Error: iTotal<=0", nullptr, true,
                             [](ChannelEntry& e, std::uint16_t w) { e.averaging = w; }};
  if (fill_list(counter, rule)) {
    // Follows put_ADCounter: the counter takes priority over the sample rate, and the first
    // channel's value stands for the whole list. A refused list changes neither.
    m_rates.bc_priority = true;
    m_rates.ad_counter = m_channels[0].averaging;
  }
  return S_OK;
}

HRESULT CVerixSdkCtrl::ADDiffList(const VARIANT& diff) {
  static const ListRule rule{"ADDiffList", "Invalid Dimension", "Error: iTotal<=0", "Error: Diff.vt invalid type",
                             false, [](ChannelEntry& e, std::uint16_t w) { e.differential = w; }};
  fill_list(diff, rule);
  return S_OK;
}

HRESULT CVerixSdkCtrl::ADGainList(const VARIANT& gain) {
  static const ListRule rule{"ADGainList", "Error: cDims >2", "Error: iTotal<=0", "Error: Gain.vt is invalid type",
                             false, [](ChannelEntry& e, std::uint16_t w) { e.gain = w; }};
  fill_list(gain, rule);
  return S_OK;
}

HRESULT CVerixSdkCtrl::ADMethodList(const VARIANT& method) {
  static const ListRule rule{"ADMethodList", "Error: cDims >2", "Error: iTotal<=0", "Error: Method.vt invalid type",
                             false, [](ChannelEntry& e, std::uint16_t w) { e.method = w; }};
  fill_list(method, rule);
  return S_OK;
}

// ---- Methods: outputs, Start and Stop --------------------------------------------------------------------------

HRESULT CVerixSdkCtrl::DAOutput(SHORT data, SHORT port) {
  fm::ComPtr<IDispatch> hold(self_dispatch());
  if (log_this_request()) m_log.Line("DAOutput", data, port);
  if (m_simulate || !connect_lazily()) return S_OK;
  // A refusal is stored in LastErrorCode as well as fired, since control_error stores by default.
  if (m_driver.entries().anout(data, port) != 0) control_error(kDAOutputRefused);
  return S_OK;
}

// Brings the device up in a fixed order: library, board, rate, trigger, buffer, channel list,
// scan. Each driver step that fails reports its code and returns before m_started is set at the
// end. The client sees failure only through ControlError and LastErrorCode, as the result is S_OK
// throughout.
HRESULT CVerixSdkCtrl::Start() {
  fm::ComPtr<IDispatch> hold(self_dispatch());
  m_calls = 0;
  m_log.Line("Start");
  // Comes before the simulation branch because simulated data is announced by the same timer.
  ensure_timer();
  if (m_simulate) {
    m_started = true;
    return S_OK;
  }
  // The result shows in loaded() on the next line. A bind is needed for a first use or after a new
  // device ID or driver name.
  if (!m_driver.loaded() || m_reconnect) bind();
  if (!m_driver.loaded()) {
    control_error(kNoDriver);
    return S_OK;
  }
  m_reconnect = false;
  if (const long r = m_driver.ChangeBoard(m_naming.target, m_driver_name, m_wsastartup, false, m_rates); r != 0) {
    control_error(r);
    m_started = false;
    return S_OK;
  }
  const DriverEntries& e = m_driver.entries();
  const int n = m_channel_count;
  // Works out the rate for the n channels in use; SampleRate reads this result from now on.
  m_rates.obtained_rate = GetBCInfo(m_rates, m_channels, n, m_rates.requested_rate, m_log);

  const bool fixed_rate = fixed_rate_model();
  if (fixed_rate) m_trigger_word &= static_cast<std::uint16_t>(~0x000F);  // this model has no trigger
  const TriggerBlock trigger =
      BuildTriggerBlock(m_trigger_word, m_trig_level, m_trig_slope, m_trig_pre, m_trig_post);
  if (TriggerMode(m_trigger_word) != 0) {
    m_log.Line("hystx", (m_trigger_word >> 4) & 0x0F);
    m_log.Line("mode", m_trigger_word & 0x0F);
    m_log.Line("scnx", m_trigger_word >> 8);
    m_log.Line("trig_level", m_trig_level);
    m_log.Line("trig_post", m_trig_post);
    m_log.Line("trig_slope", m_trig_slope);
    // With a trigger any waiting sample is announced, and the client's event point is set aside
    // until a Start without one.
    m_effective_event_point = 1;
  } else {
    m_effective_event_point = m_event_point;
  }
  // A requested rate of 0 leaves the device connected and the control started but scans nothing.
  // No buffer or channel list is set up.
  if (m_rates.requested_rate == 0) {
    m_log.Line("Start without real scanning");
    m_armed = true;
    m_started = true;
    return S_OK;
  }
  if (!fixed_rate) {
    if (const int r = e.mode(trigger.data()); r != 0) {
      control_error(r);
      m_log.Line("VD_MODE err!");
      return S_OK;
    }
    m_log.Line("VD_MODE");
  } else if (e.set_data_mode) {
    e.set_data_mode(FixedRateDataMode(m_hires, m_check_gap));
  }
  if (const int r = e.burst_rate(static_cast<int>(m_rates.burst_counter)); r != 0) {
    control_error(r);
    return S_OK;
  }
  m_log.Line("VD_BURST_RATE", m_rates.burst_counter);

  const DeviceInfo& info = m_driver.info();
  // The factor doubles what is taken off the buffer size when either of the first two model digits
  // is 2.
  const int factor = info.model_digit(0) == '2' || info.model_digit(1) == '2' ? 2 : 1;
  // The size is reduced by the remainder of a scan: with 16 channels 65500 % 16 is 12, so 65488
  // samples are asked for, or 65476 with factor 2. A result of 0 means failure here, unlike the
  // other entries, where 0 means success.
  if (e.buffer_alloc(0, kFirstBuffer - (kFirstBuffer % n) * factor) == 0) {
    // Reported even if the smaller buffer then succeeds, so LastErrorCode can hold this code while
    // the scan runs.
    control_error(kFirstAllocationFailed);
    m_log.Line("Failed in 1st try: vd_buffer_alloc");
    // For 16 channels the second try asks for 32750 - 14 = 32736 samples with factor 1.
    if (e.buffer_alloc(0, kSecondBuffer - (kSecondBuffer % n) * factor) == 0) {
      m_log.Line("Failed in vd_buffer_alloc");
      control_error(kSecondAllocationFailed);
      return S_OK;
    }
  }
  m_log.Line("VD_BUFFER_ALLOC");

  if (const int r = e.list_length(n, 0); r != 0) {
    m_log.Line("VD_List_Length Error", n);
    control_error(r);
    return S_OK;
  }
  m_log.Line("VD_LIST_LENGTH");

  const std::vector<ScanEntry> list = BuildScanList(m_channels, n);
  for (int i = 0; i < n; ++i) {
    const ChannelEntry& c = m_channels[static_cast<std::size_t>(i)];
    // Only for the log; the driver receives the entries that BuildScanList made.
    switch (KindOf(c.input)) {
      case InputKind::Bipolar: m_log.Line("Bipolar", i, c.input); break;
      case InputKind::Unipolar: m_log.Line("Unipolar", i, c.input); break;
      case InputKind::Digital: m_log.Line("Digital Channel", i); break;
    }
  }
  m_log.Line("AverageCounter", m_channels[0].averaging);
  // The driver reads n entries in a row from the first one's address, which relies on the vector's
  // contiguous storage and on n being at least 1.
  if (const int r = e.inlist(list.front().data(), n); r != 0) {
    m_log.Line("VD_INLIST", r);
    control_error(r);
    return S_OK;
  }
  if (const int r = e.status_reset(); r != 0) {
    m_log.Line("VD_STATUS_RESET", r);
    control_error(r);
    return S_OK;
  }
  m_log.Line("Next: VD_START_SCAN");
  if (const int r = e.start_scan(); r != 0) {
    m_log.Line("VD_START_SCAN", r);
    control_error(r);
    return S_OK;
  }
  // Set only once the scan runs, so OnTimer and GetData do not act on a half-prepared device.
  m_armed = true;
  m_started = true;
  return S_OK;
}

HRESULT CVerixSdkCtrl::Stop() {
  m_log.Line("Stop");
  if (m_driver.loaded()) {
    const DriverEntries& e = m_driver.entries();
    // The scan has to end before its buffer is freed, or the driver could go on writing into
    // released memory.
    e.stop_scan();
    e.status_reset();
    e.buffer_free(0);
    if (!fixed_rate_model()) e.buffer_free(1);
  }
  // Lets the next requests be logged again from the first.
  m_calls = 0;
  m_started = false;
  return S_OK;
}

// ---- The timer -------------------------------------------------------------------------------------------------

void CVerixSdkCtrl::OnTimer() {
  // Runs every 10 ms from timer_window_proc. A handler may release the control during an event;
  // this reference puts its end off until the method returns.
  fm::ComPtr<IDispatch> hold(self_dispatch());
  // The simulated branch leaves m_armed set, so once armed and started each tick announces 100
  // samples, whether or not the client fetched the last ones.
  if (m_simulate) {
    // Only while started: after Stop, GetData would refuse what NewData announced.
    if (m_armed && m_started) FireEvent(eventNewData, static_cast<SHORT>(kSimulatedWaiting));
    return;
  }
  if (!m_driver.loaded() || m_effective_event_point <= 0 || !m_started) return;
  // With a trigger each tick announces whatever is waiting, without looking at m_armed, the event
  // point or whole scans.
  if (TriggerMode(m_trigger_word) != 0) {
    const int n = waiting_samples();
    if (n >= 1) {
      m_armed = false;
      fire_new_data(n);
    }
    return;
  }
  int n = waiting_samples();
  if (n > kTimerOverrun) {
    m_driver.entries().status_reset();
    // Stopped before the event goes out, so a handler that calls Start is not undone by this Stop
    // afterwards.
    Stop();
    m_log.Line("Overrun");
    FireEvent(eventOverRun);
    return;
  }
  // One announcement per fetch: after NewData the timer stays quiet until GetData, GetDataEx,
  // EventPoint or Start arms it again. The overrun check above runs regardless. The frame methods
  // do not arm it.
  if (!m_armed) return;
  n = std::min(n, kMostAnnounced);
  // Announces whole scans only: 1000 waiting samples of 16 channels become 992, and it is this
  // number that must reach the event point.
  n -= n % m_channel_count;
  if (n >= m_effective_event_point) {
    // Cleared before the event, because a handler that calls GetData inside NewData sets it again;
    // clearing it afterwards would silence the timer for good.
    m_armed = false;
    fire_new_data(n);
  }
}

// ---- Persistence and picture -----------------------------------------------------------------------------------

void CVerixSdkCtrl::DoPropExchange(fm::ctl::PropExchange& px) {
  using namespace fm::ctl;
  ExchangeVersion(px, 1, 0);
  if (m_log.debug() == 2) return;  // the constructor's values stay
  ControlBase::DoPropExchange(px);
  // Loaded into a copy, so that a count out of range never reaches the field others divide by.
  SHORT channels = m_channel_count;
  PX_Short(px, "ADChannelCount", channels, 1);
  PX_Double(px, "SampleRate", m_rates.requested_rate, 1000);
  // The stored name differs from the property's, MaxBurstRate. Stored names must stay as they are,
  // or saved values would no longer be found.
  PX_Double(px, "MaxSampleRate", m_rates.max_burst_rate, 0);
  PX_Long(px, "EventPoint", m_event_point, 0);
  SHORT mode = static_cast<SHORT>(m_trigger_word & 0x0F);
  SHORT channel = static_cast<SHORT>(m_trigger_word >> 8);
  SHORT hysteresis = static_cast<SHORT>((m_trigger_word >> 4) & 0x0F);
  PX_Short(px, "TrigMode", mode, 0);
  PX_Short(px, "TrigScnChnIdx", channel, 0);
  // This spelling is the key in saved documents and has to be kept.
  PX_Short(px, "TrigHysterisisIdx", hysteresis, 0);
  PX_UShort(px, "TrigLevel", m_trig_level, 0);
  PX_UShort(px, "TrigPostLength", m_trig_post, 0);
  PX_UShort(px, "TrigPreLength", m_trig_pre, 0);
  PX_UShort(px, "TrigSlope", m_trig_slope, 0);
  if (px.is_loading()) {
    // A stored count the put would refuse keeps the one the control has.
    if (channels >= 1 && channels <= kChannelLimit) m_channel_count = channels;
    // Keeps the magnitude, as put_EventPoint does. m_deliver_all is left as it is, since only the
    // magnitude is stored.
    if (m_event_point < 0) m_event_point = m_event_point == kLeastLong ? kGreatestLong : -m_event_point;
    // Packs the three parts back into the word, each masked to its width so that a stray stored
    // value cannot spill into its neighbours.
    m_trigger_word = static_cast<std::uint16_t>((mode & 0x0F) | ((hysteresis & 0x0F) << 4) | ((channel & 0xFF) << 8));
  }
  m_log.Line("ADChannelCount", m_channel_count);
  m_log.LineReal("SampleRate", m_rates.requested_rate);
  m_log.LineReal("MaxSampleRate", m_rates.max_burst_rate);
  m_log.Line("EventPoint", m_event_point);
  m_log.Line("TrigMode", m_trigger_word & 0x0F);
  m_log.Line("TrigScnChnIdx", m_trigger_word >> 8);
  m_log.Line("TrigHysterisisIdx", (m_trigger_word >> 4) & 0x0F);
  m_log.Line("TrigLevel", m_trig_level);
  m_log.Line("TrigPostLength", m_trig_post);
  m_log.Line("TrigPreLength", m_trig_pre);
  m_log.Line("TrigSlope", m_trig_slope);
}

namespace {

// 16 x 16: a small device with a plug. '#' black, 'w' white, '.' left as the box.
constexpr std::array<const char*, 16> kBitmap = {
    "................", "................", ".##############.", ".#wwwwwwwwwwww#.", ".#w##########w#.",
    ".#w#........#w#.", ".#w#........#w#.", ".#w##########w#.", ".#wwwwwwwwwwww#.", ".#ww#w#w#w#www#.",
    ".#wwwwwwwwwwww#.", ".##############.", "......#..#......", "......#..#......", ".....######.....",
    "................"};

}  // namespace

void CVerixSdkCtrl::OnDraw(HDC dc, const RECT& bounds, const RECT&) {
  m_log.Line("Draw Icon");
  // At debug level 2 a plain ellipse on white replaces the usual picture.
  if (m_log.debug() == 2) {
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    FillRect(dc, &bounds, white);
    DeleteObject(white);
    Ellipse(dc, bounds.left, bounds.top, bounds.right, bounds.bottom);
    return;
  }
  HBRUSH box = CreateSolidBrush(RGB(192, 192, 192));
  FillRect(dc, &bounds, box);
  DeleteObject(box);
  const int left = bounds.left + 2;
  // Centres the 16 rows: in a control 40 high the picture starts 12 below the top.
  const int top = bounds.top + (bounds.bottom - bounds.top - 16) / 2;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const char c = kBitmap[static_cast<std::size_t>(y)][x];
      if (c == '#') SetPixelV(dc, left + x, top + y, RGB(0, 0, 0));
      if (c == 'w') SetPixelV(dc, left + x, top + y, RGB(255, 255, 255));
    }
  HFONT font = CreateFontA(16, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
  // The previous font is kept and selected again before the deletion below, because a font still
  // selected into a device context must not be deleted.
  HGDIOBJ old = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(0, 0, 0));
  static constexpr const char kCaption[] = "VerixSdk Control";
  // The caption starts 20 in: 2 of margin, 16 of picture and 2 of gap.
  RECT text{bounds.left + 20, bounds.top + 1, bounds.right - 1, bounds.bottom - 1};
  DrawTextA(dc, kCaption, static_cast<int>(sizeof kCaption - 1), &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
  SelectObject(dc, old);
  DeleteObject(font);
  HBRUSH frame = CreateSolidBrush(RGB(0, 0, 0));
  // Drawn last, so the black border lies over the background and the text.
  FrameRect(dc, &bounds, frame);
  DeleteObject(frame);
}

}  // namespace verixsdk
