// The simulated driver of the second device family: one device, one ring of samples and one stream, all
// computed from the platform clock when a call asks (no thread), so a virtual second gives the same samples
// every run.
#include "platform/vdsim/VdDriver.h"
#include "platform/vdsim/VdSim.h"

#include "platform/services/Profile.h"
#include "platform/win/Clock.h"
#include "platform/win/Messages.h"
#include "platform/win/Window.h"
#include "recorder/kestra/SampleWord.h"
#include "recorder/kestra/TavisHeader.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

// C linkage keeps the name unmangled and default visibility keeps it exported, which a caller that
// binds the entries by name depends on.
#define VD_ENTRY extern "C" __attribute__((visibility("default")))

namespace {

constexpr const char* kSettingsFile = "VDSIM.INI";
constexpr const char* kSection = "VDSIM";
constexpr std::size_t kCallLogLimit = 100000;
constexpr const char* kRecorderSection = "Recorder";
constexpr const char* kRecorderClass = "KestraRecorder";
// No window of this class is made here; it is looked up when no explicit target for the recorder's
// messages is set.
constexpr const char* kLinkClass = "KestraVD";
constexpr int kRecorderAmplitude = 8000;

// The one state behind the entries and the test controls, guarded by mu. produced and read count
// samples from the start of the scan or recording and never wrap; the place in the ring is the
// count modulo the ring size, and their difference is what waits in the stream.
struct Driver {
  std::mutex mu;
  vdsim::Settings settings;
  vdsim::Stored stored;
  std::vector<std::string> calls;
  // Set by inject_ring_fault and cleared by a reset, not by a new buffer or scan; while set,
  // vd_buffer_status reports 0xFFFF.
  bool ring_fault = false;

  int allocated = 0;             // samples asked for buffer 0
  std::vector<std::int16_t> ring;
  std::int64_t start_us = 0;     // clock at vd_start_scan
  std::int64_t produced = 0;     // samples written since the scan started
  std::int64_t read = 0;         // samples the stream has consumed
  bool overrun = false;

  // The recorder: while it records, the ring and the stream are its own.
  bool recording = false;
  vdsim::Recorder recorder;
  // Encoded once when a recording starts, so that each vd_copy_header during it gives the same
  // bytes.
  std::vector<std::uint8_t> header;
  std::int64_t record_start_us = 0;
  HWND recorder_window = nullptr;
  // Where the recorder's messages go; null means the window found by class name.
  HWND post_to = nullptr;
  int stream_opens = 0;
  int stream_closes = 0;
};

// Starts from the built-in defaults and replaces what the settings file names. Text values are cut
// at 63 characters by the buffer.
vdsim::Settings read_settings() {
  vdsim::Settings s;
  auto text = [](const char* key, const char* def) {
    char buf[64];
    GetPrivateProfileStringA(kSection, key, def, buf, sizeof buf, kSettingsFile);
    return std::string(buf);
  };
  auto number = [](const char* key, int def) {
    return static_cast<int>(GetPrivateProfileIntA(kSection, key, def, kSettingsFile));
  };
  s.model = number("Model", s.model);
  // Base 0 lets the file give the number in hex or decimal: 0x00012345 and 74565 are the same
  // serial. A leading 0 without x would be read as octal.
  s.serial = static_cast<std::uint32_t>(std::strtoul(text("Serial", "0x00012345").c_str(), nullptr, 0));
  s.gain_config = number("GainConfig", s.gain_config);
  s.revision = number("Revision", s.revision);
  const std::string letter = text("Letter", "C");
  s.letter = letter.empty() ? 'C' : letter[0];
  s.version = text("Version", "3.16");
  const double clock = std::strtod(text("Clock", "16000000").c_str(), nullptr);
  // Text that is no number parses as 0, which would stop the sample count for good, so the default
  // clock is used for anything not above 0.
  s.clock = clock > 0 ? clock : 16000000.0;
  s.open_result = number("OpenResult", s.open_result);
  s.data_mode = number("DataMode", s.data_mode);
  s.digital_input = number("DigitalInput", s.digital_input);
  s.buffer_limit = number("BufferLimit", s.buffer_limit);
  s.analog_out_result = number("AnalogOutResult", s.analog_out_result);
  return s;
}

vdsim::Recorder read_recorder_settings() {
  vdsim::Recorder r;
  auto number = [](const char* key, int def) {
    return static_cast<int>(GetPrivateProfileIntA(kRecorderSection, key, def, kSettingsFile));
  };
  auto text = [](const char* key, const char* def) {
    char buf[64];
    GetPrivateProfileStringA(kRecorderSection, key, def, buf, sizeof buf, kSettingsFile);
    return std::string(buf);
  };
  r.channels = number("Channels", r.channels);
  const double rate = std::strtod(text("Rate", "1000").c_str(), nullptr);
  if (rate > 0) r.rate = rate;
  r.slots = number("Slots", r.slots);
  r.ring = number("Ring", r.ring);
  r.mark_every = number("Marks", r.mark_every);
  vdsim::RecorderChannel all;
  all.slope = std::strtod(text("Slope", "0.001220703125").c_str(), nullptr);
  all.intercept = std::strtod(text("Intercept", "0").c_str(), nullptr);
  all.units = text("Units", "Volt");
  // One set of slope, intercept and units serves all channels. The clamp comes before the cast
  // because a negative count would turn into a huge size. With Channels=0 the list stays empty;
  // sane() later raises the count to 1, and recorder_header falls back to a default setup for that
  // channel.
  r.channel.assign(static_cast<std::size_t>(std::clamp(r.channels, 0, 255)), all);
  return r;
}

// Keeps a recorder setup inside what its header can describe.
vdsim::Recorder sane(vdsim::Recorder r) {
  // The slots are settled first because they are the upper bound for the channels. At least one
  // channel remains, which recorded_value needs for its division.
  r.slots = std::clamp<int>(r.slots, kestra::kStandardSlots, kestra::kMaxSlots);
  r.channels = std::clamp(r.channels, 1, r.slots);
  // Written as a negated comparison so that a NaN rate is replaced as well; the header divides by
  // this value.
  if (!(r.rate > 0)) r.rate = 1000;
  r.ring = std::max(0, r.ring);
  r.mark_every = std::max(0, r.mark_every);
  return r;
}

std::vector<std::uint8_t> recorder_header(const vdsim::Recorder& r) {
  kestra::TavisHeader h = kestra::TavisHeader::Current(static_cast<std::size_t>(r.slots),
                                                       static_cast<std::uint16_t>(r.channels));
  // The time between two scans in seconds, for example 0.001 at a rate of 1000, not between two
  // single samples.
  h.SampleInterval = 1.0 / r.rate;
  for (int c = 0; c < r.channels; ++c) {
    // The list of setups may be shorter than the channel count, so channels beyond its end take
    // the default setup.
    const vdsim::RecorderChannel setup = static_cast<std::size_t>(c) < r.channel.size()
                                             ? r.channel[static_cast<std::size_t>(c)]
                                             : vdsim::RecorderChannel{};
    kestra::ChannelEntry& e = h.Channels[static_cast<std::size_t>(c)];
    e.Slope = setup.slope;
    e.Intercept = setup.intercept;
    kestra::SetUnitsTag(e, setup.units);
    // A negative acquisition number means none was given; the channel's own index is used then.
    e.AcquisitionChannel = static_cast<std::uint8_t>(setup.acquisition < 0 ? c : setup.acquisition);
  }
  return kestra::EncodeHeader(h);
}

// Does nothing of its own, so destroying the window while the driver lock is held cannot lead back
// into an entry.
LRESULT recorder_window_proc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) { return DefWindowProc(hwnd, msg, w, l); }

// The address of a static serves as a handle that is not null and is the same on each call, for
// the window class and the window alike.
HINSTANCE library_instance() {
  static int anchor = 0;
  return reinterpret_cast<HINSTANCE>(&anchor);
}

// The window is hidden and has no size: it exists to have a handle that gethWndApp can return and
// that KestraExit can carry.
HWND make_recorder_window() {
  WNDCLASS wc{};
  wc.lpfnWndProc = &recorder_window_proc;
  wc.hInstance = library_instance();
  wc.lpszClassName = kRecorderClass;
  RegisterClass(&wc);  // already there from an earlier start: fine
  return CreateWindowEx(0, kRecorderClass, "Recorder", 0, 0, 0, 0, 0, nullptr, nullptr, library_instance(), nullptr);
}

void drop_recorder_window(Driver& d) {
  // The window may have been destroyed from outside, so the handle is tested first; it is
  // forgotten either way.
  if (d.recorder_window && IsWindow(d.recorder_window)) DestroyWindow(d.recorder_window);
  d.recorder_window = nullptr;
}

void post_to_link(const Driver& d, const char* message, LPARAM l) {
  // Without a target the message is dropped. It is posted, not sent: callers hold the driver lock,
  // and a receiver that answered by calling an entry would otherwise wait for that lock forever.
  // Both sides get the same message number by registering the same name.
  HWND target = d.post_to ? d.post_to : FindWindow(kLinkClass, nullptr);
  if (target) PostMessage(target, RegisterWindowMessage(message), 0, l);
}

// The ring, the stream and the header of a recording that starts now.
void record_from_now(Driver& d, const vdsim::Recorder& r) {
  // The cleaned setup is stored first because the header, the ring size and later the sample
  // values are all taken from it.
  d.recorder = sane(r);
  d.header = recorder_header(d.recorder);
  d.recording = true;
  // A scan in progress ends here, since the ring is about to be replaced by the recorder's.
  d.stored.scanning = false;
  d.ring.assign(static_cast<std::size_t>(d.recorder.ring), 0);
  d.stored.ring_size = d.recorder.ring;
  // The start time and the counts change together: recorded_by counts samples from this moment, so
  // old counts would not fit it.
  d.record_start_us = fm::clock_now_us();
  d.produced = d.read = 0;
  d.overrun = false;
}

void start_recorder(Driver& d, const vdsim::Recorder& r) {
  record_from_now(d, r);
  // A recorder started again while its window still exists keeps that window, so a handle a client
  // already holds stays valid.
  if (!d.recorder_window || !IsWindow(d.recorder_window)) d.recorder_window = make_recorder_window();
}

// The caller holds the lock, or, as in driver(), is the only one that can see the object. The
// settings are read afresh, so changes to the file take effect here.
void reset_locked(Driver& d) {
  d.settings = read_settings();
  d.stored = vdsim::Stored{};
  d.stored.data_mode = d.settings.data_mode;
  d.calls.clear();
  d.ring_fault = false;
  d.allocated = 0;
  d.ring.clear();
  d.start_us = 0;
  d.produced = d.read = 0;
  d.overrun = false;
  d.recording = false;
  d.recorder = vdsim::Recorder{};
  d.header.clear();
  drop_recorder_window(d);
  d.post_to = nullptr;
  d.stream_opens = d.stream_closes = 0;
  // Comes last, after the old window and state are gone: Recording=1 in the file makes the driver
  // begin with a running recorder.
  if (GetPrivateProfileIntA(kRecorderSection, "Recording", 0, kSettingsFile) == 1)
    start_recorder(d, read_recorder_settings());
}

Driver& driver() {
  // Built on first use, which is also when the settings file is first read. The initialiser of a
  // local static runs once even if several threads arrive together.
  static Driver* d = [] {
    auto* fresh = new Driver;  // callers may still hold entries at exit
    reset_locked(*fresh);
    return fresh;
  }();
  return *d;
}

void log_call(Driver& d, std::string line) {
  if (d.calls.size() >= kCallLogLimit) d.calls.erase(d.calls.begin(), d.calls.begin() + kCallLogLimit / 2);
  d.calls.push_back(std::move(line));
}

// Joins ready-made texts, so numbers must pass through num() first. The fold runs from left to
// right, and only the first argument goes without a comma: call_text("vd_open", "1", "5") gives
// vd_open(1, 5).
template <typename... Args>
std::string call_text(const char* name, Args... args) {
  std::string s = std::string(name) + "(";
  bool first = true;
  ((s += (first ? "" : ", ") + std::string(args), first = false), ...);
  return s + ")";
}

std::string num(long long v) { return std::to_string(v); }

// The pair input 8 with the differential field 1 selects the digital port; input 8 without it is
// an ordinary analog input.
bool is_digital(const std::uint16_t* entry) { return entry[0] == 8 && entry[1] == 1; }

// The value of sample k of the scan: a triangle per analog input, the digital-input setting for a digital entry.
std::int16_t sample_value(const Driver& d, std::int64_t k) {
  // Sample k belongs to list entry k % len of scan k / len. The list length must be positive and
  // the list long enough, which vd_start_scan checks before a scan runs.
  const int len = d.stored.list_length;
  const std::int64_t scan = k / len;
  const std::uint16_t* entry = &d.stored.scan_list[static_cast<std::size_t>(k % len) * vd::kScanFields];
  if (is_digital(entry)) return static_cast<std::int16_t>(d.settings.digital_input);
  // The period grows with the input number, so inputs can be told apart by their curves. Input 0
  // repeats every 100 scans: scan 0 gives -16000, 25 gives 0, 50 gives 16000 and 75 gives 0 again.
  // Gain and the other fields do not change the value.
  const std::int64_t period = 100 * (static_cast<std::int64_t>(entry[0]) + 1);
  const std::int64_t half = period / 2;
  const std::int64_t m = scan % period;
  const std::int64_t v = m < half ? -16000 + 32000 * m / half : 16000 - 32000 * (m - half) / half;
  return static_cast<std::int16_t>(v);
}

// Samples written by the clock's now: sample j of a scan takes burst x (its averaging counter + 1) ticks.
std::int64_t produced_by(const Driver& d, std::int64_t now_us) {
  const int len = d.stored.list_length;
  // ends[j] is the tick, counted from the start of a scan, at which its sample j is written; the
  // last one is the length of the scan. With a burst counter of 100 and averaging counters 0 and 1
  // the ends are 100 and 300.
  std::vector<std::int64_t> ends(static_cast<std::size_t>(len));
  std::int64_t scan_ticks = 0;
  for (int j = 0; j < len; ++j) {
    const std::int64_t avg = d.stored.scan_list[static_cast<std::size_t>(j) * vd::kScanFields + 7];
    scan_ticks += static_cast<std::int64_t>(d.stored.burst_counter) * (avg + 1);
    ends[static_cast<std::size_t>(j)] = scan_ticks;
  }
  // A clock that stands before the start counts as no time, so the result is never negative.
  const long double elapsed = static_cast<long double>(std::max<std::int64_t>(0, now_us - d.start_us));
  const long double ticks_ld = elapsed * static_cast<long double>(d.settings.clock) / 1e6L;
  // The product is formed in long double and capped, because converting a value beyond the 64-bit
  // range would be undefined.
  const std::int64_t ticks = ticks_ld > 9e18L ? INT64_MAX / 2 : static_cast<std::int64_t>(ticks_ld);
  // The divisor is positive because vd_start_scan refuses a burst counter of 0 or less.
  const std::int64_t scans = ticks / scan_ticks;
  const std::int64_t rest = ticks % scan_ticks;
  // Counts the samples of the unfinished scan, including one that ends exactly now. With ends 100
  // and 300, 700 ticks make 2 scans with 100 left over, so 1 more sample and 5 in total.
  const auto partial = std::upper_bound(ends.begin(), ends.end(), rest) - ends.begin();
  return scans * len + partial;
}

// The recorder's sample k: channel c's triangle of period 100 (c + 1) scans, as a sample word; channel 0 marked
// every mark_every scans.
std::int16_t recorded_value(const Driver& d, std::int64_t k) {
  const vdsim::Recorder& r = d.recorder;
  // The channels take turns, so with 4 channels sample 9 is channel 1 of scan 2.
  const std::int64_t scan = k / r.channels;
  const int channel = static_cast<int>(k % r.channels);
  const std::int64_t period = 100 * (static_cast<std::int64_t>(channel) + 1);
  const std::int64_t half = period / 2;
  const std::int64_t m = scan % period;
  const std::int64_t a = kRecorderAmplitude;
  // For channel 0 the value climbs from -8000 at scan 0 through 0 at scan 25 to 8000 at scan 50,
  // then falls back.
  const std::int64_t v = m < half ? -a + 2 * a * m / half : a - 2 * a * (m - half) / half;
  std::uint16_t word = kestra::MakeSampleWord(static_cast<int>(v));
  // Scan 0 is marked as well, since 0 divides evenly; mark_every of 0 gives no marks and also
  // avoids dividing by zero.
  if (channel == 0 && r.mark_every > 0 && scan % r.mark_every == 0) word = kestra::WithEventMark(word, 0);
  return static_cast<std::int16_t>(word);
}

// Sample k of the recording is written at (k + 1) / (rate x channels) seconds.
std::int64_t recorded_by(const Driver& d, std::int64_t now_us) {
  const long double elapsed = static_cast<long double>(std::max<std::int64_t>(0, now_us - d.record_start_us));
  // Rounds down to whole samples, which may end inside a scan: at a rate of 1000 with 4 channels,
  // 2500 microseconds give 10 samples, two scans and a half.
  const long double n = elapsed * static_cast<long double>(d.recorder.rate) * d.recorder.channels / 1e6L;
  return n > 9e18L ? INT64_MAX / 2 : static_cast<std::int64_t>(n);
}

// Brings the ring and the stream up to the clock. Only the samples that can still be in the ring are computed.
void advance(Driver& d) {
  // Nothing moves while neither a scan nor a recording runs. An empty ring is left alone too, as
  // its size is the divisor below.
  if (!(d.stored.scanning || d.recording) || d.ring.empty()) return;
  const std::int64_t now = d.recording ? recorded_by(d, fm::clock_now_us()) : produced_by(d, fm::clock_now_us());
  const std::int64_t size = static_cast<std::int64_t>(d.ring.size());
  // After a long pause the older samples would only be overwritten, so the loop starts one ring
  // length before now. With a ring of 1000, 500 samples written and now at 5000, it computes
  // samples 4000 to 4999, and no call costs more than one ring.
  for (std::int64_t k = std::max(d.produced, now - size); k < now; ++k) {
    d.ring[static_cast<std::size_t>(k % size)] = d.recording ? recorded_value(d, k) : sample_value(d, k);
  }
  d.produced = now;
  // A full ring of unread samples is still whole; one more has overwritten the oldest unread. The
  // flag stays set, even if nothing more is written, until the stream is reset or started anew.
  if (d.produced - d.read > size) d.overrun = true;
}

void stop_scan(Driver& d) {
  // Done before the flag is cleared, because advance does nothing afterwards and the samples up to
  // this moment would be missing. A recording is not ended by this.
  advance(d);
  d.stored.scanning = false;
}

// The ring holds whole scans once the list length is known.
void size_ring(Driver& d) {
  int size = d.allocated;
  // Whole scans keep each list entry at fixed places in the ring: 1000 samples with a list of 3
  // become 999. A buffer smaller than one scan leaves an empty ring, and vd_start_scan then
  // answers kNoBuffer.
  if (d.stored.list_length > 0) size -= size % d.stored.list_length;
  d.ring.assign(static_cast<std::size_t>(std::max(0, size)), 0);
  d.stored.ring_size = size;
  // The ring was just cleared, so counts that point into the old contents must go as well.
  d.produced = d.read = 0;
  d.overrun = false;
}

int copy_from_ring(Driver& d, int start, std::int16_t* dest, int count) {
  const int size = static_cast<int>(d.ring.size());
  if (size == 0 || !dest || count <= 0) return 0;
  // Any start is brought into the ring, negative ones from its end: with 999 samples, -1 becomes
  // 998. A count above the ring size reads it round again. Callers run advance first, since
  // nothing here looks at the clock.
  int p = start % size;
  if (p < 0) p += size;
  for (int i = 0; i < count; ++i) dest[i] = d.ring[static_cast<std::size_t>((p + i) % size)];
  return count;
}

// Held for the whole of an entry. The order of the members matters, because the lock is built from
// d. The mutex is not recursive, so code that holds one of these must not call another entry or
// test control.
struct Locked {
  Driver& d = driver();
  std::lock_guard<std::mutex> lk{d.mu};
};

}  // namespace

// ---- Entries -------------------------------------------------------------------------------------------------

static int fill_info(const char* name, unsigned char* block, int capacity) {
  Locked l;
  log_call(l.d, call_text(name, num(capacity)));
  if (!block || capacity <= 0) return vd::kBadArgument;
  // Zeroed first, so bytes without a field below read as 0, including the one that ends the
  // model's digits.
  unsigned char info[vd::kInfoSize] = {};
  const vdsim::Settings& s = l.d.settings;
  // At most five characters and the terminator, so a long version text cannot run into the serial
  // number at offset 82.
  std::snprintf(reinterpret_cast<char*>(info + vd::kInfoVersion), 6, "%s", s.version.c_str());
  // Low byte first: 0x00012345 is stored as 45 23 01 00.
  for (int i = 0; i < 4; ++i) info[vd::kInfoSerial + i] = static_cast<unsigned char>(s.serial >> (8 * i));
  char digits[8];
  // The clamp holds the number to three digits, and model 7 is written as 007.
  std::snprintf(digits, sizeof digits, "%03d", std::clamp(s.model, 0, 999));
  std::memcpy(info + vd::kInfoModel, digits, 3);
  info[vd::kInfoGainConfig] = static_cast<unsigned char>(s.gain_config);
  info[vd::kInfoRevision] = static_cast<unsigned char>(s.revision);
  info[vd::kInfoLetter] = static_cast<unsigned char>(s.letter);
  // A caller with less room gets the leading part, and a larger block is left untouched beyond the
  // copied bytes.
  std::memcpy(block, info, static_cast<std::size_t>(std::min(capacity, vd::kInfoSize)));
  return 0;
}

VD_ENTRY int vd_info(unsigned char* block, int capacity) { return fill_info("vd_info", block, capacity); }
VD_ENTRY int vd_info32(unsigned char* block, int capacity) { return fill_info("vd_info32", block, capacity); }

VD_ENTRY int vd_open(int form, int id, const char* text) {
  Locked l;
  // Only the arguments the form uses are logged, so a stray id or text does not alter the line.
  if (form == vd::kOpenById) log_call(l.d, call_text("vd_open", num(form), num(id)));
  else if (form == vd::kOpenByName) log_call(l.d, call_text("vd_open", num(form), "\"" + std::string(text ? text : "") + "\""));
  else log_call(l.d, call_text("vd_open", num(form)));
  // An unknown form is refused before anything changes; a known one stops a running scan even if
  // the open then fails.
  if (form < vd::kOpenDefault || form > vd::kOpenByName) return vd::kBadArgument;
  stop_scan(l.d);
  l.d.stored.open_form = form;
  l.d.stored.open_id = form == vd::kOpenById ? id : 0;
  l.d.stored.open_text = form == vd::kOpenByName && text ? text : "";
  // The configured OpenResult decides: with any value but 0 the device stays closed, though the
  // form, id and name asked for are still recorded.
  l.d.stored.open = l.d.settings.open_result == 0;
  return l.d.settings.open_result;
}

VD_ENTRY int vd_close(void) {
  Locked l;
  log_call(l.d, "vd_close()");
  stop_scan(l.d);
  // Buffer, lists and rates survive a close, so after another vd_open a scan can start without
  // setting them up again.
  l.d.stored.open = false;
  return 0;
}

VD_ENTRY int vd_buffer_alloc(int index, int samples) {
  Locked l;
  log_call(l.d, call_text("vd_buffer_alloc", num(index), num(samples)));
  const int limit = l.d.settings.buffer_limit;
  // Here 0 means failure and 1 success, unlike the entries that return 0 when all went well. A
  // limit of 0 or less allows any size.
  if (index < 0 || index > 1 || samples <= 0 || (limit > 0 && samples > limit)) return 0;
  // Buffer 1 is accepted but has no storage behind it, and a running scan is not disturbed.
  if (index == 0) {
    stop_scan(l.d);
    l.d.allocated = samples;
    size_ring(l.d);
  }
  return 1;
}

VD_ENTRY int vd_buffer_free(int index) {
  Locked l;
  log_call(l.d, call_text("vd_buffer_free", num(index)));
  if (index == 0) {
    stop_scan(l.d);
    // With nothing allocated size_ring leaves an empty ring, so the next vd_start_scan answers
    // kNoBuffer.
    l.d.allocated = 0;
    size_ring(l.d);
  }
  return 0;
}

VD_ENTRY int vd_digin(void) {
  Locked l;
  log_call(l.d, "vd_digin()");
  return l.d.settings.digital_input & 0xFFFF;
}

VD_ENTRY int vd_anin(int channel) {
  Locked l;
  log_call(l.d, call_text("vd_anin", num(channel)));
  // The lowest point of the scan's triangle, the value an analog input has at scan 0, whatever the
  // channel.
  return channel < 0 ? 0 : -16000;
}

VD_ENTRY int vd_digout(int value) {
  Locked l;
  log_call(l.d, call_text("vd_digout", num(value)));
  l.d.stored.digital_output = value & 0xFFFF;
  return 0;
}

VD_ENTRY int vd_mode(const std::uint16_t* block) {
  Locked l;
  // Checked before logging, because the log line already reads the five fields.
  if (!block) {
    log_call(l.d, "vd_mode(NULL)");
    return vd::kBadArgument;
  }
  log_call(l.d, call_text("vd_mode", num(block[0]), num(block[1]), num(block[2]), num(block[3]), num(block[4])));
  l.d.stored.trigger_block.assign(block, block + vd::kTriggerFields);
  return 0;
}

VD_ENTRY int vd_start_scan(void) {
  Locked l;
  log_call(l.d, "vd_start_scan()");
  Driver& d = l.d;
  // The order of the checks decides which code a caller sees when several things are missing: open
  // comes before buffer, buffer before list, list before rate.
  if (!d.stored.open) return vd::kNotOpen;
  if (d.ring.empty()) return vd::kNoBuffer;
  // The length and the list come from separate calls and may disagree: a length of 4 needs 32
  // fields, and a list of 2 entries has only 16.
  if (d.stored.list_length <= 0 ||
      d.stored.scan_list.size() < static_cast<std::size_t>(d.stored.list_length) * vd::kScanFields) {
    return vd::kBadList;
  }
  if (d.stored.burst_counter <= 0) return vd::kBadArgument;
  // A stored trigger is taken at once: the scan starts now.
  d.stored.scanning = true;
  // Time and counts restart together, so sample 0 is the first one written after this moment.
  d.start_us = fm::clock_now_us();
  d.produced = d.read = 0;
  d.overrun = false;
  return 0;
}

VD_ENTRY int vd_stop_scan(void) {
  Locked l;
  log_call(l.d, "vd_stop_scan()");
  stop_scan(l.d);
  return 0;
}

VD_ENTRY int vd_inlist(const std::uint16_t* list, int entries) {
  Locked l;
  std::string line = "vd_inlist(" + num(entries);
  // The list is logged before it is judged, so a refused call shows too; the bound of 255 limits
  // how much is read when the count is wrong.
  for (int i = 0; list && i < entries && i < 255; ++i) {
    line += i == 0 ? ": " : ", ";
    for (int f = 0; f < vd::kScanFields; ++f) line += (f ? " " : "") + num(list[i * vd::kScanFields + f]);
  }
  log_call(l.d, line + ")");
  if (!list || entries <= 0 || entries > 255) return vd::kBadList;
  stop_scan(l.d);
  // A copy, so the caller's array may go away. The ring is not resized here; that follows the
  // length given to vd_list_length.
  l.d.stored.scan_list.assign(list, list + static_cast<std::size_t>(entries) * vd::kScanFields);
  return 0;
}

VD_ENTRY int vd_outlist(const std::uint16_t* list, int entries) {
  Locked l;
  log_call(l.d, call_text("vd_outlist", num(entries)));
  // The output list is checked but not kept.
  return list && entries > 0 && entries <= 255 ? 0 : vd::kBadList;
}

VD_ENTRY int vd_list_length(int in_entries, int out_entries) {
  Locked l;
  log_call(l.d, call_text("vd_list_length", num(in_entries), num(out_entries)));
  if (in_entries <= 0 || in_entries > 255 || out_entries < 0) return vd::kBadList;
  stop_scan(l.d);
  l.d.stored.list_length = in_entries;
  // Resizing empties the ring. Because the buffer call resizes too, the length and the buffer may
  // be set in either order.
  size_ring(l.d);
  return 0;
}

VD_ENTRY int vd_anout(int data, int port) {
  Locked l;
  log_call(l.d, call_text("vd_anout", num(data), num(port)));
  return l.d.settings.analog_out_result;
}

VD_ENTRY int vd_burst_rate(int counter) {
  Locked l;
  log_call(l.d, call_text("vd_burst_rate", num(counter)));
  // Refusing 0 keeps the ticks of a scan positive, which produced_by divides by.
  if (counter <= 0) return vd::kBadArgument;
  stop_scan(l.d);
  l.d.stored.burst_counter = counter;
  return 0;
}

VD_ENTRY int vd_strerr(int code, char* text, int capacity) {
  Locked l;
  log_call(l.d, call_text("vd_strerr", num(code)));
  std::string s;
  switch (code) {
    case 0: s = "No error"; break;
    case vd::kNotOpen: s = "Device not open"; break;
    case vd::kNoBuffer: s = "No buffer allocated"; break;
    case vd::kBadList: s = "Bad scan list"; break;
    case vd::kBadArgument: s = "Bad argument"; break;
    default: s = "Device error " + num(code); break;
  }
  if (!text || capacity <= 0) return 0;
  // Leaves room for the terminator: with a capacity of 5, "Bad argument" is cut to its first 4
  // characters and 4 is returned.
  const int n = std::min(static_cast<int>(s.size()), capacity - 1);
  std::memcpy(text, s.data(), static_cast<std::size_t>(n));
  text[n] = '\0';
  return n;
}

VD_ENTRY int vd_buffer_size(void) {
  Locked l;
  log_call(l.d, "vd_buffer_size()");
  // The size after rounding to whole scans, which can be below what was asked for.
  return static_cast<int>(l.d.ring.size());
}

#ifndef VDSIM_NO_COPY_ARRAY
// A build that defines VDSIM_NO_COPY_ARRAY lacks this entry, so binding it by name fails there.
// Samples are copied in ring order from place 0, not from the oldest one.
VD_ENTRY int vd_copy_array(std::int16_t* dest, int count) {
  Locked l;
  log_call(l.d, call_text("vd_copy_array", num(count)));
  advance(l.d);
  return copy_from_ring(l.d, 0, dest, count);
}
#endif

VD_ENTRY int vd_trigger_status(void) {
  Locked l;
  log_call(l.d, "vd_trigger_status()");
  const auto& t = l.d.stored.trigger_block;
  // Reports 1 while a scan runs with any of the low four bits of the trigger word set; 0x0010, for
  // example, does not count.
  return l.d.stored.scanning && !t.empty() && (t[0] & 0xF) != 0 ? 1 : 0;
}

VD_ENTRY int vd_status_read(std::int16_t* dest, int count) {
  Locked l;
  log_call(l.d, call_text("vd_status_read", dest ? "buf" : "NULL", num(count)));
  Driver& d = l.d;
  advance(d);
  // After an overrun a query gives 0xFFFF and a read moves nothing, time after time, until
  // vd_status_reset or another fresh start of the stream.
  if (d.overrun) return dest ? 0 : vd::kOverrun;
  const std::int64_t waiting = d.produced - d.read;
  if (!dest) return static_cast<int>(waiting);
  // A negative count reads nothing. With an empty ring nothing is waiting, so the loop does not
  // run and its modulo by the size is not reached.
  const std::int64_t n = std::min<std::int64_t>(std::max(0, count), waiting);
  const std::int64_t size = static_cast<std::int64_t>(d.ring.size());
  for (std::int64_t i = 0; i < n; ++i) dest[i] = d.ring[static_cast<std::size_t>((d.read + i) % size)];
  d.read += n;
  return static_cast<int>(n);
}

VD_ENTRY int vd_status_reset(void) {
  Locked l;
  log_call(l.d, "vd_status_reset()");
  advance(l.d);
  // Skips the unread samples and continues from now; the scan or recording itself is not
  // interrupted.
  l.d.read = l.d.produced;
  l.d.overrun = false;
  return 0;
}

VD_ENTRY int vd_copy_buffer(int start, std::int16_t* dest, int count) {
  Locked l;
  log_call(l.d, call_text("vd_copy_buffer", num(start), dest ? "buf" : "NULL", num(count)));
  advance(l.d);
  return copy_from_ring(l.d, start, dest, count);
}

VD_ENTRY int vd_buffer_status(int index) {
  Locked l;
  log_call(l.d, call_text("vd_buffer_status", num(index)));
  advance(l.d);
  if (l.d.ring_fault) return vd::kOverrun;
  // The place the next sample will be written to: 1500 samples in a ring of 999 give 501.
  return l.d.ring.empty() ? 0 : static_cast<int>(l.d.produced % static_cast<std::int64_t>(l.d.ring.size()));
}

VD_ENTRY int vd_msg_enable(void* window, unsigned int message) {
  Locked l;
  log_call(l.d, call_text("vd_msg_enable", window ? "window" : "NULL", num(message)));
  // The request is logged and accepted, but no message is ever posted for it.
  return 0;
}

VD_ENTRY int vd_set_data_mode(int mode) {
  Locked l;
  log_call(l.d, call_text("vd_set_data_mode", num(mode)));
  l.d.stored.data_mode = mode & 0xFFFF;
  return 0;
}

VD_ENTRY int vd_get_data_mode(void) {
  Locked l;
  log_call(l.d, "vd_get_data_mode()");
  return l.d.stored.data_mode;
}

VD_ENTRY int vd_copy_header(int which, unsigned char* dest, int bytes, int flags) {
  Locked l;
  log_call(l.d, call_text("vd_copy_header", num(which), dest ? "buf" : "NULL", num(bytes), num(flags)));
  // The return value tells whether a header was delivered, so it is 0 for a missing buffer as well
  // as for a stopped recorder.
  if (!l.d.recording || !dest || bytes <= 0) return 0;
  // A request longer than the header fills only the header's length and leaves the rest of the
  // buffer as it was.
  const std::size_t n = std::min(static_cast<std::size_t>(bytes), l.d.header.size());
  std::memcpy(dest, l.d.header.data(), n);
  return 1;
}

VD_ENTRY int vd_sopen(void) {
  Locked l;
  log_call(l.d, "vd_sopen()");
  ++l.d.stream_opens;
  advance(l.d);
  // The stream begins at the present sample, so what was recorded before the open is not
  // delivered.
  l.d.read = l.d.produced;
  l.d.overrun = false;
  return 0;
}

VD_ENTRY int vd_sclose(void) {
  Locked l;
  log_call(l.d, "vd_sclose()");
  // Only counted: the read position stays, and samples can still be read afterwards.
  ++l.d.stream_closes;
  return 0;
}

VD_ENTRY void* gethWndApp(void) {
  Locked l;
  log_call(l.d, "gethWndApp()");
  return l.d.recorder_window;
}

// ---- Test controls -------------------------------------------------------------------------------------------

namespace vdsim {

void reset() {
  Locked l;
  reset_locked(l.d);
}

Settings settings() {
  Locked l;
  return l.d.settings;
}

void set_settings(const Settings& s) {
  Locked l;
  l.d.settings = s;
  // Settings from a test get the same clock guard as those from the file. DataMode reaches the
  // stored state through a reset only, not through this call.
  if (!(l.d.settings.clock > 0)) l.d.settings.clock = 16000000.0;
}

std::vector<std::string> call_log() {
  Locked l;
  return l.d.calls;
}

std::string call_log_text() {
  Locked l;
  std::string s;
  // Lines are joined by line breaks with none at the end, so an empty log gives an empty text.
  for (const auto& line : l.d.calls) s += (s.empty() ? "" : "\n") + line;
  return s;
}

void clear_call_log() {
  Locked l;
  l.d.calls.clear();
}

void inject_ring_fault() {
  Locked l;
  l.d.ring_fault = true;
}

Stored stored() {
  Locked l;
  advance(l.d);
  return l.d.stored;
}

void recorder_start(const Recorder& recorder) {
  Locked l;
  start_recorder(l.d, recorder);
}

void recorder_configure(const Recorder& recorder) {
  Locked l;
  if (!l.d.recording) return;
  record_from_now(l.d, recorder);
  // Posted after the new header and ring are in place, so a link that reads them on this message
  // finds the new setup. The window is kept.
  post_to_link(l.d, "KestraUpdate", 0);
}

void recorder_alarm(long code) {
  Locked l;
  post_to_link(l.d, "KestraAlarm", static_cast<LPARAM>(code));
}

void recorder_stop() {
  Locked l;
  if (!l.d.recording) return;
  // The last samples are written while the recording flag is still set; they stay in the ring, and
  // the stream can go on reading them after the stop.
  advance(l.d);
  // The handle is read before drop_recorder_window clears it. The message is queued, so the window
  // may be gone when the link sees it; the handle then only tells which recorder ended.
  post_to_link(l.d, "KestraExit", reinterpret_cast<LPARAM>(l.d.recorder_window));
  l.d.recording = false;
  drop_recorder_window(l.d);
}

void recorder_post_to(void* window) {
  Locked l;
  // Null returns to the lookup by class name.
  l.d.post_to = static_cast<HWND>(window);
}

bool recording() {
  Locked l;
  return l.d.recording;
}

void* recorder_window() {
  Locked l;
  return l.d.recorder_window;
}

int stream_opens() {
  Locked l;
  return l.d.stream_opens;
}

int stream_closes() {
  Locked l;
  return l.d.stream_closes;
}

}  // namespace vdsim
