// Packed files (FileFlags bit 14): each channel is stored at its own rate, one sample per SampleRateDivisor
// scans. The reader shows them in an unpacked address space, as if every channel had every scan: offsets below
// HeaderSize are the file's own, the data runs from HeaderSize to DataEnd = HeaderSize + DataByteCount, and
// what follows the stored data (trailer, annotations) comes after DataEnd. Missing samples are rebuilt by
// linear interpolation. Plain files pass straight through to the file.
#pragma once

#include "platform/com/WinTypes.h"

#include <cstdint>

namespace kestraex {

class Browser;

// ChannelCount / the sum of 1 / SampleRateDivisor: unpacked bytes per stored byte. 1 for a plain file.
double PackedWeightOf(const Browser& b);
// The stored words of S base scans of a finished packed file: 1 + (S - 1) div d for each channel.
std::uint64_t StoredWordsOf(const Browser& b, std::uint64_t scans);

// At open, after DataByteCount changed and before packed reads: the layout of the open file. A packed file
// allocates the buffers on first use (failure: message 373 and the fatal path); while the file is still being
// recorded the extent comes from PackedEnd. Sets DataEnd and DataFileEnd of the open-file state.
void SetupPacked(Browser& b);
// A packed file still being recorded: how much of it can be shown from the stored bytes now in the file.
void PackedEnd(Browser& b);

// The new virtual position, or -1 (a target below 0 or past the virtual length; a failed read while the pass
// moves to the target). origin: 0 from the start, 1 from the current position, 2 from the virtual length.
std::int64_t PackedSeek(Browser& b, HANDLE file, std::int64_t offset, int origin);
// Bytes handed over (fewer at the end of the data), or -1 when a file read came short or the pass could hand
// over nothing; LastDelivered then says how many bytes the buffer holds. A null buffer skips the bytes.
std::int64_t PackedRead(Browser& b, HANDLE file, void* buffer, std::uint32_t bytes);

}  // namespace kestraex
