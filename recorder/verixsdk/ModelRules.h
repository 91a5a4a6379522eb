// What depends on the device model: the model groups, the set-up a serial or network device implies, the rules
// after the device is opened, the MaxBurstRate put, and GetBCInfo, which turns a requested per-channel rate into
// the driver's burst counter and averaging counter. Pure functions over RateState (and the channel table's
// averaging counters); each logs what it does.
#pragma once

#include "recorder/verixsdk/DriverRecords.h"
#include "recorder/verixsdk/SdkLog.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace fm::sdk {

struct RateState {
  double clock = 16000000.0;          // device clock, Hz
  double saved_clock = 16000000.0;    // taken by the open sequence
  double max_burst_rate = 0;          // 0: not set
  std::uint16_t min_burst_count = 1;  // smallest burst counter of board models
  std::uint32_t minimum_burst = 1;    // the same for the two clock classes, with its bounds
  std::uint32_t minimum_burst_low = 1;
  std::uint32_t minimum_burst_high = 32768;
  std::uint32_t baud = 4800;
  double baud_rate = 4800;
  std::uint8_t series_code = '0';
  bool fast_clock = false;
  bool slow_clock = false;
  std::uint32_t burst_counter = 16000;
  std::uint32_t ad_counter = 0;
  double requested_rate = 1000;
  double obtained_rate = 1000;
  bool bc_priority = false;           // set by BurstCounter, ADCounter and ADCounterList puts
  bool board_info_valid = false;
  int connection_kind = 0;            // 0 default open, 1 by identifier with a "??7" library, 2 serial or network
  bool serial = false;
  int serial_model = 0;
  int model_code = 0;
  int os_major = 6;
  int os_minor = 1;
};

// Group 1..12 of a model code (docs/device-family.md), 0 for the other models.
int ModelGroupOf(int model);
inline constexpr int kFixedRateGroup = 8;
inline constexpr int kBusAddressedGroup = 5;

std::uint32_t SerialDefaultBaud(int model);
std::uint8_t SeriesCode(int model);

// Serial DeviceID: series code, and the fast- or slow-clock set-up of groups 1 and 3 from state.baud.
void SerialSetup(RateState& state, int model);
// Network name with a "??6" library: the fourth character below "4" gives the fast-clock set-up at 460800 baud,
// any other the slow-clock set-up at 115200 (as a double only). False when the name is not such a library.
bool NetworkSetup(RateState& state, std::string_view library_name);

// The open sequence, once the open call was made: save the clock, 16 MHz, board information not valid.
void ResetClockForOpen(RateState& state);
// Once the information block was read: the model code from it, then the group's rule after open.
void RulesAfterOpen(RateState& state, const DeviceInfo& info, SdkLog& log);

void PutMaxBurstRate(RateState& state, double value, SdkLog& log);
// A value from MinBurstCount up to 32767 is taken and sets the burst-counter priority.
bool PutBurstCounter(RateState& state, long long value);
// BurstCounter and ADCounter read as set only once the board information is valid or a put gave them priority.
long long BurstCounterReading(const RateState& state);
long long ADCounterReading(const RateState& state);

// The obtained per-channel rate (0 for a rate of 0 or an unsupported serial model); rewrites the counters, the
// clock and clock class, and the channel table's averaging counters as the model's rule says.
double GetBCInfo(RateState& state, ChannelTable& table, int channels, double rate, SdkLog& log);

// The number of a clamp message: six significant digits, no trailing point, no "0" before the point (".5");
// below 0.1 a "0" after the point for every factor 10 and that many fewer digits (".087893").
std::string ClampNumberText(double value);

}  // namespace fm::sdk
