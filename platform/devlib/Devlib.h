// The board library: every call the acquisition blocks and the engine's start-up make, with the library's
// names, argument order and 32-bit argument types. Each call returns 0 or a positive library code.
// The boards behind the calls are simulated (see Simulator.h); nothing here blocks for long or starts a thread.
//
// Buffers: sample buffers are plain pointers with the count the call names; buffers from fmWinBufAlloc are
// tracked, so a count larger than the buffer is refused instead of overrunning it. Text outputs take the
// caller's capacity in bytes as a last argument, are always terminated and are cut, never overflowed.
#pragma once

#include "platform/com/WinTypes.h"

// ---- Codes ---------------------------------------------------------------------------------------------------
namespace fm::devlib {

constexpr INT kNoErrors = 0;
constexpr INT kBadBoard = 1;            // no board with that number
constexpr INT kBadPortType = 2;         // no such digital port on the board
constexpr INT kPortIsInput = 3;         // writing to a port configured for input
constexpr INT kBadBitNumber = 4;
constexpr INT kBadCounter = 5;
constexpr INT kBadCount = 6;            // a sample count of 0 or less, or too large
constexpr INT kBadAdChannel = 7;
constexpr INT kBadDaChannel = 8;
constexpr INT kBadRange = 9;
constexpr INT kBadRate = 10;
constexpr INT kBadTriggerType = 11;
constexpr INT kBadConfigItem = 12;      // unknown information type or item
constexpr INT kBadDevice = 13;          // unknown device index
constexpr INT kBadBuffer = 14;          // null buffer or one the library never handed out
constexpr INT kBufferFreedTwice = 15;
constexpr INT kBufferTooSmall = 16;
constexpr INT kBoardBusy = 17;          // a background operation is already running
constexpr INT kTriggerTimeout = 18;
constexpr INT kBadPretrigCount = 19;
constexpr INT kBadTempChannel = 20;
constexpr INT kBadDirection = 21;
constexpr INT kNoMemory = 22;           // no external memory, or a read outside it
constexpr INT kBadFileName = 24;
constexpr INT kConfigWriteFailed = 25;
constexpr INT kConfigReadFailed = 27;
constexpr INT kTooFewPretrig = 28;      // non-fatal: fewer pre-trigger samples than asked
constexpr INT kBufferOverrun = 29;      // non-fatal: a reader of a continuous scan was lapped (set by the blocks)
constexpr INT kBadTempScale = 30;
constexpr INT kNoOnlineConversion = 38; // retry without option 0x8
constexpr INT kConfigMissing = 126;     // "fm.cfg is missing"

constexpr INT kErrorMark = 0x0F000000;  // the blocks add this to board codes; fmGetErrMsg masks it off

// Option bits of the scan calls.
constexpr INT kBackground = 0x1;
constexpr INT kContinuous = 0x2;
constexpr INT kExtClock = 0x4;
constexpr INT kConvertData = 0x8;
constexpr INT kSimultaneous = 0x200;
constexpr INT kNoFilter = 0x400;        // temperature: unfiltered reading
constexpr INT kExtMemory = 0x800;

// Digital port types and directions.
constexpr INT kAuxPort = 1;
constexpr INT kFirstPortA = 10;
constexpr INT kFirstPortB = 11;
constexpr INT kFirstPortCL = 12;
constexpr INT kFirstPortCH = 13;
constexpr INT kLastPortCH = 41;
constexpr INT kDigitalOutput = 1;
constexpr INT kDigitalInput = 2;

// Information types of fmGetConfig.
constexpr INT kBoardInfo = 2;
constexpr INT kDigitalInfo = 3;
constexpr INT kCounterInfo = 4;
constexpr INT kUnitNumberItem = 224;

// Temperature scales.
constexpr INT kCelsius = 0;
constexpr INT kFahrenheit = 1;
constexpr INT kKelvin = 2;

}  // namespace fm::devlib

// ---- Calls ---------------------------------------------------------------------------------------------------

INT fmErrHandling(INT reporting, INT handling);
INT fmGetErrMsg(INT code, char* message, INT capacity);
INT fmGetBoardName(INT board, char* name, INT capacity);
INT fmGetConfig(INT info_type, INT board, INT device, INT item, INT* value);

INT fmAIn(INT board, INT channel, INT range, WORD* value);
INT fmATrig(INT board, INT channel, INT trigger_type, WORD trigger_value, INT range, WORD* value);
INT fmAInScan(INT board, INT low_channel, INT high_channel, LONG count, LONG* rate, INT range, WORD* buffer,
              INT options);
INT fmAPretrig(INT board, INT low_channel, INT high_channel, LONG* pretrig_count, LONG* total_count, LONG* rate,
               INT range, WORD* buffer, INT options);
INT fmAConvertData(INT board, LONG count, WORD* data, WORD* tags);
INT fmAConvertPretrigData(INT board, LONG pretrig_count, LONG total_count, WORD* data, WORD* tags);
INT fmMemReset(INT board);
INT fmMemRead(INT board, WORD* buffer, LONG first_point, LONG count);
INT fmMemReadPretrig(INT board, WORD* buffer, LONG first_point, LONG count);

INT fmAOut(INT board, INT channel, INT range, WORD value);
INT fmAOutScan(INT board, INT low_channel, INT high_channel, LONG count, LONG* rate, INT range, WORD* buffer,
               INT options);

INT fmToEngUnits(INT board, INT range, WORD count, float* volts);
INT fmFromEngUnits(INT board, INT range, float volts, WORD* count);

WORD* fmWinBufAlloc(LONG count);
INT fmWinBufFree(WORD* buffer);

INT fmGetStatus(INT board, SHORT* status, LONG* count, LONG* index);
INT fmStopBackground(INT board);

INT fmDConfigPort(INT board, INT port, INT direction);
INT fmDConfigBit(INT board, INT port, INT bit, INT direction);
INT fmDIn(INT board, INT port, WORD* value);
INT fmDOut(INT board, INT port, WORD value);
INT fmDBitIn(INT board, INT port, INT bit, WORD* value);
INT fmDBitOut(INT board, INT port, INT bit, WORD value);

INT fmCIn(INT board, INT counter, WORD* count);
INT fmCLoad(INT board, INT reg, LONG value);
INT fmC8254Config(INT board, INT counter, INT mode);
INT fmC9513Config(INT board, INT counter, INT gate_control, INT count_edge, INT count_source, INT special_gate,
                  INT reload, INT recycle_mode, INT bcd_mode, INT count_direction, INT output_control);
INT fmC9513Init(INT board, INT chip, INT fout_divider, INT fout_source, INT compare1, INT compare2,
                INT time_of_day);
INT fmCFreqIn(INT board, INT signal_source, INT gate_interval_ms, WORD* count, LONG* frequency);

INT fmTIn(INT board, INT channel, INT scale, float* value, INT options);
INT fmTInScan(INT board, INT low_channel, INT high_channel, INT scale, float* values, INT options);

INT fmSetTrigger(INT board, INT trigger_type, WORD low_threshold, WORD high_threshold);

// The engine's start-up: register boards, then write and read back the board configuration file.
INT fmAddBoard(INT board, INT board_type, LONG* v1, LONG* v2, LONG* v3, LONG* v4, LONG* v5, LONG* v6);
INT fmSaveConfig(const char* path);
INT fmLoadConfig(const char* path);
