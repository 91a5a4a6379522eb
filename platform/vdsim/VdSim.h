// The simulated driver's own controls, for tests only: its settings (VDSIM.INI, read when first used and at each
// reset), the log of every call with its arguments, and what the calls stored.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#define VDSIM_API __attribute__((visibility("default")))

namespace vdsim {

struct Settings {
  int model = 230;                 // written as three digits at byte 96
  std::uint32_t serial = 0x00012345;
  int gain_config = 0;
  int revision = 3;
  char letter = 'C';
  std::string version = "3.16";
  double clock = 16000000.0;       // ticks per second of the sample timing
  int open_result = 0;             // what vd_open answers; non-zero leaves the device closed
  int data_mode = 0;
  int digital_input = 0;           // what vd_digin and a digital scan entry read
  int buffer_limit = 0;            // allocations above it fail; 0: no limit
  int analog_out_result = 0;       // what vd_anout answers
};

// Settings from VDSIM.INI (and, with Recording=1 in its [Recorder] section, a recorder started with the
// section's values); drops the device, buffers, scan, stream, stored blocks, faults and the call log.
VDSIM_API void reset();
VDSIM_API Settings settings();
VDSIM_API void set_settings(const Settings& settings);

// "vd_open(1, 5)", "vd_burst_rate(8000)", "vd_status_read(NULL, 0)": one line per call, oldest first.
VDSIM_API std::vector<std::string> call_log();
VDSIM_API std::string call_log_text();  // the lines joined by "\n"
VDSIM_API void clear_call_log();

// vd_buffer_status answers 0xFFFF from now until the next reset.
VDSIM_API void inject_ring_fault();

struct Stored {
  bool open = false;
  int open_form = -1;
  int open_id = 0;
  std::string open_text;
  bool scanning = false;
  int burst_counter = 0;
  int list_length = 0;
  std::vector<std::uint16_t> scan_list;   // entries x 8 fields
  std::vector<std::uint16_t> trigger_block;
  int data_mode = 0;
  int digital_output = 0;
  int ring_size = 0;
};
VDSIM_API Stored stored();

// ---- The recorder: the family's recording program, as the recorder link sees it through this library ----------

struct RecorderChannel {
  double slope = 10.0 / 8192.0;
  double intercept = 0;
  std::string units = "Volt";  // code page 437, at most six characters kept
  int acquisition = -1;        // the AcquisitionChannel byte; -1: the channel's own index
};

struct Recorder {
  int channels = 4;
  double rate = 1000;      // scans per second
  int slots = 29;          // channel-entry slots of its header, 29 (1156 bytes) to 254; 240: 8752 bytes
  int ring = 32000;        // samples in the ring
  int mark_every = 0;      // channel 0 carries an event mark every this many scans; 0: none
  std::vector<RecorderChannel> channel;  // channel c's setup; channels beyond it take the defaults
};

// Starts recording now into the ring (which it then owns), with its own hidden main window. While it records,
// the ring, the stream and vd_copy_header are the recorder's.
VDSIM_API void recorder_start(const Recorder& recorder = {});
// A new header (and ring, recording anew from now); posts "KestraUpdate".
VDSIM_API void recorder_configure(const Recorder& recorder);
// Posts "KestraAlarm" with the code as its long parameter.
VDSIM_API void recorder_alarm(long code);
// Posts "KestraExit" with the recorder window as its long parameter and stops: vd_copy_header then gives 0.
VDSIM_API void recorder_stop();
// Where the three messages go: a given window, or nullptr for the top-level window of class "KestraVD".
VDSIM_API void recorder_post_to(void* window);
VDSIM_API bool recording();
VDSIM_API void* recorder_window();
// vd_sopen and vd_sclose calls since the reset.
VDSIM_API int stream_opens();
VDSIM_API int stream_closes();

}  // namespace vdsim
