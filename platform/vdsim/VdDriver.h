// The C interface of the second device family's driver library, as our simulated driver exports it and the
// controls bind it by name (docs/device-family.md pins every entry). One device, one ring, one stream per process.
#pragma once

#include <cstdint>

extern "C" {

// Device information block: fills min(capacity, kVdInfoSize) bytes; 0.
int vd_info(unsigned char* block, int capacity);
int vd_info32(unsigned char* block, int capacity);
// form 0: the default device (id and text unused); 1: by identifier; 2: by network name (text). 0 or an error.
int vd_open(int form, int id, const char* text);
int vd_close(void);
// Buffer 0 is the ring; non-zero when allocated.
int vd_buffer_alloc(int index, int samples);
int vd_buffer_free(int index);
int vd_digin(void);
int vd_anin(int channel);
int vd_digout(int value);
// Five 16-bit fields: trigger word, level, slope, pre length, post length.
int vd_mode(const std::uint16_t* trigger_block);
int vd_start_scan(void);
int vd_stop_scan(void);
// entries x 8 16-bit fields (input, differential, gain, unipolar, 0, method, 1, averaging counter).
int vd_inlist(const std::uint16_t* list, int entries);
int vd_outlist(const std::uint16_t* list, int entries);
int vd_list_length(int in_entries, int out_entries);
int vd_anout(int data, int port);
int vd_burst_rate(int counter);
// The text of a code, cut to capacity - 1 and terminated; its length.
int vd_strerr(int code, char* text, int capacity);
int vd_buffer_size(void);
int vd_copy_array(std::int16_t* dest, int count);
int vd_trigger_status(void);
// dest NULL: the samples waiting in the stream, 0xFFFF after an overrun; else moves up to count of them.
int vd_status_read(std::int16_t* dest, int count);
int vd_status_reset(void);
int vd_copy_buffer(int start, std::int16_t* dest, int count);
int vd_buffer_status(int index);
int vd_msg_enable(void* window, unsigned int message);
int vd_set_data_mode(int mode);
int vd_get_data_mode(void);

// The recorder link's entries. which and flags are 0: the first `bytes` bytes of the recording's header into dest;
// non-zero while the recorder records, 0 otherwise.
int vd_copy_header(int which, unsigned char* dest, int bytes, int flags);
// This process's stream of the recorder's samples: opened at the samples written so far, closed.
int vd_sopen(void);
int vd_sclose(void);
// The recorder's main window (NULL while it does not run).
void* gethWndApp(void);

}  // extern "C"

namespace vd {

// The entry types, for binding by name.
using InfoFn = int (*)(unsigned char*, int);
using OpenFn = int (*)(int, int, const char*);
using VoidFn = int (*)();
using IntFn = int (*)(int);
using IntIntFn = int (*)(int, int);
using BlockFn = int (*)(const std::uint16_t*);
using ListFn = int (*)(const std::uint16_t*, int);
using StrErrFn = int (*)(int, char*, int);
using SamplesFn = int (*)(std::int16_t*, int);
using CopyBufferFn = int (*)(int, std::int16_t*, int);
using MsgEnableFn = int (*)(void*, unsigned int);
using CopyHeaderFn = int (*)(int, unsigned char*, int, int);
using WindowFn = void* (*)();

// vd_open forms.
inline constexpr int kOpenDefault = 0;
inline constexpr int kOpenById = 1;
inline constexpr int kOpenByName = 2;

// Device information block.
inline constexpr int kInfoSize = 214;
inline constexpr int kInfoVersion = 75;     // decimal text, "3.16"
inline constexpr int kInfoSerial = 82;      // 32 bits, little-endian
inline constexpr int kInfoModel = 96;       // three decimal digits, then 0 (also the driver number text)
inline constexpr int kInfoGainConfig = 100;
inline constexpr int kInfoRevision = 101;   // signed
inline constexpr int kInfoLetter = 103;

inline constexpr int kScanFields = 8;
inline constexpr int kTriggerFields = 5;
inline constexpr int kOverrun = 0xFFFF;

// Error codes of the simulated driver (an open may also give the code its settings name).
inline constexpr int kNotOpen = 1;
inline constexpr int kNoBuffer = 2;
inline constexpr int kBadList = 3;
inline constexpr int kBadArgument = 4;

}  // namespace vd
