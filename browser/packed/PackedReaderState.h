// What the packed-file reader keeps between calls: the layout of the open file, its two buffers (allocated on
// the first packed file and kept) and the pass that rebuilds unpacked scans from the stored words.
#pragma once

#include "browser/state/MemoryBlock.h"

#include <cstdint>
#include <vector>

namespace kestraex {

inline constexpr std::size_t kUnpackWords = 131072;  // rebuilt words, a ring indexed by word number
inline constexpr std::size_t kChunkWords = 16384;    // stored words read from the file at a time

struct PackedChannel {
  int Divisor = 1;
  int Half = 0;             // h = (d - 1) div 2: a stored sample is drawn h scans before its scan
  int Phase = 0;            // scan number mod d of the next scan the pass takes
  bool HasPrevious = false; // false: no stored sample met yet in this pass
  int Previous = 0;         // 14-bit value of the last stored sample
  std::int64_t Placed = -1; // the last scan that sample was drawn at; later scans still wait
};

struct PackedReaderState {
  bool Packed = false;
  MemoryBlock UnpackBuffer;
  MemoryBlock ChunkBuffer;

  // Layout of the open file.
  std::uint64_t StoredBytes = 0;
  std::uint64_t VirtualLength = 0;
  std::uint64_t DataStart = 0;     // HeaderSize
  std::uint64_t DataEnd = 0;       // end of the words the reader hands over (unpacked space)
  std::uint64_t Scans = 0;         // base scans S
  bool Finished = true;            // a finished file ends with a complete scan
  std::uint64_t FinalScanOffset = 0;
  std::uint64_t RegularEnd = 0;    // file offset after the stored words before the final scan
  int LastPhase = 0;               // (S - 1) mod d of channel 0
  std::uint64_t MaxHalfWidth = 0;  // max (d div 2) x ChannelCount
  int MaxDivisor = 1;
  std::vector<PackedChannel> Channels;

  // The current pass.
  std::int64_t Position = 0;       // virtual position of the next read
  int Direction = 1;
  bool PassValid = false;
  bool PassBroken = false;         // a short file read ended the pass
  std::int64_t PassStart = 0;      // first scan of the pass
  std::int64_t NextScan = 0;       // next base scan whose stored words are taken
  std::int64_t Ready = 0;          // words below this number are final
  std::int64_t Delivered = 0;      // next word number to hand over
  std::uint64_t FileNext = 0;      // file offset of the next chunk
  std::size_t ChunkUsed = 0, ChunkFill = 0;  // in words
  std::vector<std::uint16_t> FinalScan;

  std::int64_t LastDelivered = 0;  // bytes the last read handed over, also when it failed
  std::uint64_t FileBytesRead = 0; // stored bytes read from the file, for measuring seeks
};

}  // namespace kestraex
