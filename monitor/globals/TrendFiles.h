// The trend files: a text file of the smoothed vital signs, or a seven-channel Kestra file written by the monitor
// window's WriteVerixFile1. Both are started from the Save File Type window (Globals::StartTextTrendFile,
// Globals::StartRecorderTrendFile), filled by the engine's trend tick through the record buffers, and ended by
// the monitor window's Start Recording Data, or here when a file cannot be written.
#pragma once

#include <cstdint>
#include <string>

#include "monitor/globals/Globals.h"

namespace pulsara {

// What each rate option of the Save File Type window sets.
struct RecordRate {
  std::int32_t hz;                 // RecordRateHz, also the Kestra file's SampleRate
  std::int32_t records_per_write;  // RecordsPerWrite
  std::int32_t blocks_per_record;  // BlocksPerRecord: engine steps of 20 samples
};

// The trend time stamp of the clock's local time: month, day, two-digit year, hour, minute, second.
std::string trend_time_stamp();

// One record of the text file, CR LF included: the elapsed time and the rounded record values.
std::string text_trend_line(float elapsed, float marker, float spo2, float heart_rate, float pulse_distention,
                            float breath_distention, float breath_rate, float error_code);

// The Kestra word of value v on a channel of half-range h: 32767 (v - h) / h in double, a half to even, kept
// to the 16-bit range.
std::int16_t recorder_word(double v, double half_range);

// The monitor window's stop of a recording: the caption back, the recording state off, the summary window's
// label hidden, the file closed (buffered records are not written), the monitor window enabled, Form8 hidden.
void stop_text_recording(Globals& g);
void stop_recorder_recording(Globals& g);

// The writer block's FileError: 80 (the chosen file exists; the dialog has had it replaced) deletes it and runs
// the start again; any other code ends a running or starting recording with a message.
void recorder_file_error(Globals& g, std::int32_t code);

}  // namespace pulsara
