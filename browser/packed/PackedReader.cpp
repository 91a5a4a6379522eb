// The packed-file reader. A pass walks the base scans in order from a start scan, takes each channel's stored
// words as they come in the file and rebuilds the missing positions into a ring of unpacked words; words are
// handed over once no later stored sample can change them. A seek starts a new pass a little before its target,
// so that every channel meets one stored sample before it, and drops the words up to the target. Reading
// backward is a sequence of such seeks: it costs the same pass over the stored words.
#include "browser/packed/PackedReader.h"

#include "browser/files/DataFileAccess.h"
#include "browser/resources/MessageBoxes.h"
#include "browser/state/Browser.h"
#include "platform/services/FileHandles.h"
#include "platform/win/LastError.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kestraex {

namespace {

constexpr std::uint16_t kPackedFlag = 0x4000;  // FileFlags bit 14
constexpr std::size_t kRingMask = kUnpackWords - 1;

int ChannelsOf(const Browser& b) { return std::max(b.File.ChannelCount, 1); }

// CheckHeader refuses a divisor of 0; a damaged entry met later still never divides by zero.
int DivisorOf(const Browser& b, int channel) {
  return std::max<int>(b.Header.Channels[static_cast<std::size_t>(channel)].SampleRateDivisor, 1);
}

std::uint64_t RegularWordsBefore(const PackedReaderState& p, std::uint64_t scan) {
  std::uint64_t words = 0;
  for (const PackedChannel& c : p.Channels) words += scan / static_cast<std::uint64_t>(c.Divisor);
  return words;
}

// Half away from zero; den > 0.
int RoundedQuotient(int num, int den) {
  return num >= 0 ? (2 * num + den) / (2 * den) : -((-2 * num + den) / (2 * den));
}

void PutWord(PackedReaderState& p, std::int64_t word, std::uint16_t value) {
  std::uint8_t* at = p.UnpackBuffer.data() + 2 * (static_cast<std::size_t>(word) & kRingMask);
  at[0] = static_cast<std::uint8_t>(value & 0xFF);
  at[1] = static_cast<std::uint8_t>(value >> 8);
}

// The mark bits a stored word's bits m leave on the k-th position back from where it is drawn.
std::uint16_t MarkAt(int m, std::int64_t k) {
  if (m & 2) return k == 0 ? static_cast<std::uint16_t>(m) : 0;
  if (m == 1) return k == 0 ? 3 : (k == 1 ? 2 : 0);
  return 0;
}

void UpdateReady(PackedReaderState& p) {
  const auto n = static_cast<std::int64_t>(p.Channels.size());
  std::int64_t ready = std::numeric_limits<std::int64_t>::max();
  for (std::size_t ch = 0; ch < p.Channels.size(); ++ch)
    ready = std::min(ready, (p.Channels[ch].Placed + 1) * n + static_cast<std::int64_t>(ch));
  p.Ready = std::max(p.Ready, ready);
}

// A stored word w of `channel` taken at base scan s: drawn at its block's middle (the final scan's words at
// the final scan), with the ramp from the previous stored value written back to the previous one's place.
void TakeWord(PackedReaderState& p, int channel, std::int64_t s, std::uint16_t w, bool final) {
  PackedChannel& c = p.Channels[static_cast<std::size_t>(channel)];
  const auto n = static_cast<std::int64_t>(p.Channels.size());
  const int v = static_cast<std::int16_t>(w) >> 2;
  if (c.Divisor == 1) {
    PutWord(p, s * n + channel, w);
  } else {
    const std::int64_t at = final ? s : s - c.Half;
    const std::int64_t low = std::max(c.Placed + 1, p.PassStart);
    const int m = w & 3;
    const int prev = c.HasPrevious ? c.Previous : v;
    const auto span = static_cast<int>(std::max<std::int64_t>(at - c.Placed, 1));
    for (std::int64_t pos = at; pos >= low; --pos) {
      const std::int64_t k = at - pos;
      const int value = c.HasPrevious
                            ? RoundedQuotient(v * (span - static_cast<int>(k)) + prev * static_cast<int>(k), span)
                            : v;
      PutWord(p, pos * n + channel, static_cast<std::uint16_t>(static_cast<std::uint16_t>(value * 4) | MarkAt(m, k)));
    }
    s = at;
  }
  c.Placed = s;
  c.Previous = v;
  c.HasPrevious = true;
}

// A short file read at scan s, channel `from`: the rest of that scan is zero, earlier waiting positions keep
// the channel's last value, and the pass ends there.
void BreakPass(PackedReaderState& p, std::int64_t s, int from) {
  const auto n = static_cast<std::int64_t>(p.Channels.size());
  for (std::size_t ch = 0; ch < p.Channels.size(); ++ch) {
    PackedChannel& c = p.Channels[ch];
    const std::uint16_t last = c.HasPrevious ? static_cast<std::uint16_t>(c.Previous * 4) : 0;
    for (std::int64_t pos = std::max(c.Placed + 1, p.PassStart); pos <= s; ++pos) {
      const bool lost = pos == s && static_cast<int>(ch) >= from;
      PutWord(p, pos * n + static_cast<std::int64_t>(ch), lost ? 0 : last);
    }
    c.Placed = std::max(c.Placed, s);
  }
  p.Ready = std::max(p.Ready, (s + 1) * n);
  p.PassBroken = true;
}

bool ReadFileBytes(HANDLE file, std::uint64_t offset, void* into, std::size_t count, std::size_t& got) {
  got = 0;
  if (SeekFile(file, static_cast<std::int64_t>(offset), FILE_BEGIN) < 0) return false;
  DWORD read = 0;
  if (!ReadFile(file, into, static_cast<DWORD>(count), &read, nullptr)) return false;
  got = read;
  return read == count;
}

bool RefillChunk(PackedReaderState& p, HANDLE file) {
  if (p.FileNext >= p.RegularEnd) return false;
  const std::size_t bytes = static_cast<std::size_t>(std::min<std::uint64_t>(kChunkWords * 2, p.RegularEnd - p.FileNext));
  std::size_t got = 0;
  ReadFileBytes(file, p.FileNext, p.ChunkBuffer.data(), bytes, got);
  p.FileBytesRead += got;
  p.FileNext += got & ~std::size_t{1};
  p.ChunkUsed = 0;
  p.ChunkFill = got / 2;
  return p.ChunkFill > 0;
}

std::uint16_t ChunkWord(const PackedReaderState& p, std::size_t i) {
  const std::uint8_t* at = p.ChunkBuffer.data() + 2 * i;
  return static_cast<std::uint16_t>(at[0] | (at[1] << 8));
}

// One base scan; false when the stored data has no more scans or a read came short.
bool ProcessScan(PackedReaderState& p, HANDLE file) {
  const std::int64_t s = p.NextScan;
  if (p.PassBroken || s >= static_cast<std::int64_t>(p.Scans)) return false;
  const int n = static_cast<int>(p.Channels.size());
  const bool final = p.Finished && s == static_cast<std::int64_t>(p.Scans) - 1;
  if (final) {
    std::vector<std::uint8_t> raw(2 * static_cast<std::size_t>(n));
    std::size_t got = 0;
    ReadFileBytes(file, p.FinalScanOffset, raw.data(), raw.size(), got);
    p.FileBytesRead += got;
    for (int ch = 0; ch < n; ++ch) {
      if (static_cast<std::size_t>(2 * ch + 2) > got) {
        BreakPass(p, s, ch);
        return false;
      }
      TakeWord(p, ch, s, static_cast<std::uint16_t>(raw[2 * ch] | (raw[2 * ch + 1] << 8)), true);
    }
  } else {
    for (int ch = 0; ch < n; ++ch) {
      PackedChannel& c = p.Channels[static_cast<std::size_t>(ch)];
      if (c.Phase == c.Divisor - 1) {
        if (p.ChunkUsed == p.ChunkFill && !RefillChunk(p, file)) {
          BreakPass(p, s, ch);
          return false;
        }
        TakeWord(p, ch, s, ChunkWord(p, p.ChunkUsed++), false);
      }
      c.Phase = c.Phase + 1 == c.Divisor ? 0 : c.Phase + 1;
    }
  }
  ++p.NextScan;
  UpdateReady(p);
  return true;
}

// Words are final up to Ready; false when none is left to hand over.
bool EnsureReady(PackedReaderState& p, HANDLE file) {
  while (p.Delivered >= p.Ready)
    if (!ProcessScan(p, file)) return p.Delivered < p.Ready;
  return true;
}

// Hands over `words` words from the pass (to `out` unless null); the words handed over.
std::int64_t TakeWords(PackedReaderState& p, HANDLE file, std::uint8_t* out, std::int64_t words) {
  std::int64_t done = 0;
  while (done < words && EnsureReady(p, file)) {
    std::int64_t run = std::min(words - done, p.Ready - p.Delivered);
    const std::size_t at = static_cast<std::size_t>(p.Delivered) & kRingMask;
    run = std::min<std::int64_t>(run, static_cast<std::int64_t>(kUnpackWords - at));
    if (out) std::memcpy(out + 2 * done, p.UnpackBuffer.data() + 2 * at, 2 * static_cast<std::size_t>(run));
    p.Delivered += run;
    done += run;
  }
  return done;
}

// A new pass for the data offset t: from a scan where every channel meets a stored sample before t's scan,
// then the words before t dropped. False when the pass could not reach t.
bool StartPass(Browser& b, HANDLE file, std::uint64_t t) {
  PackedReaderState& p = b.PackedReader;
  const auto n = static_cast<std::uint64_t>(p.Channels.size());
  const std::uint64_t rel = t - p.DataStart;
  const std::uint64_t scan = (rel + 2 * n - 1) / (2 * n);  // a part scan counts
  std::uint64_t widest = 0;
  for (const PackedChannel& c : p.Channels) widest = std::max<std::uint64_t>(widest, scan % static_cast<std::uint64_t>(c.Divisor));
  const std::uint64_t s0 = scan >= 1 + widest ? scan - 1 - widest : 0;
  for (PackedChannel& c : p.Channels) {
    c.Phase = static_cast<int>(s0 % static_cast<std::uint64_t>(c.Divisor));
    c.HasPrevious = false;
    c.Placed = static_cast<std::int64_t>(s0) - 1;
  }
  p.PassStart = p.NextScan = static_cast<std::int64_t>(s0);
  p.Ready = p.Delivered = static_cast<std::int64_t>(s0 * n);
  p.FileNext = p.DataStart + 2 * RegularWordsBefore(p, s0);
  p.ChunkUsed = p.ChunkFill = 0;
  p.PassBroken = false;
  p.PassValid = true;
  const auto target = static_cast<std::int64_t>(rel / 2);
  return TakeWords(p, file, nullptr, target - p.Delivered) == target - static_cast<std::int64_t>(s0 * n);
}

// True when the pass is about to hand over the word that holds data offset `pos`.
bool PassAt(const PackedReaderState& p, std::uint64_t pos) {
  const std::uint64_t word = (pos - p.DataStart) / 2;
  return p.PassValid && !p.PassBroken && static_cast<std::uint64_t>(p.Delivered) == word;
}

void AllocateBuffers(Browser& b) {
  PackedReaderState& p = b.PackedReader;
  if (p.UnpackBuffer.empty() && !p.UnpackBuffer.allocate(kUnpackWords * 2)) FatalMessageId(b, 373);
  if (p.ChunkBuffer.empty() && !p.ChunkBuffer.allocate(kChunkWords * 2)) FatalMessageId(b, 373);
}

void SetUpChannels(Browser& b) {
  PackedReaderState& p = b.PackedReader;
  const int n = ChannelsOf(b);
  p.Channels.assign(static_cast<std::size_t>(n), PackedChannel{});
  p.MaxDivisor = 1;
  p.MaxHalfWidth = 0;
  for (int ch = 0; ch < n; ++ch) {
    PackedChannel& c = p.Channels[static_cast<std::size_t>(ch)];
    c.Divisor = DivisorOf(b, ch);
    c.Half = (c.Divisor - 1) / 2;
    p.MaxDivisor = std::max(p.MaxDivisor, c.Divisor);
    p.MaxHalfWidth = std::max<std::uint64_t>(p.MaxHalfWidth, static_cast<std::uint64_t>(c.Divisor / 2 * n));
  }
}

// Reads real file bytes for the virtual range [pos, pos + count) mapped to `real`.
bool CopyFileBytes(HANDLE file, std::uint64_t real, std::uint8_t* out, std::size_t count, std::size_t& got) {
  if (out) return ReadFileBytes(file, real, out, count, got);
  got = count;
  return true;
}

}  // namespace

double PackedWeightOf(const Browser& b) {
  if (!(b.Header.FileFlags & kPackedFlag) || !b.File.CurrentHeader) return 1.0;
  double inverse = 0;
  for (int ch = 0; ch < ChannelsOf(b); ++ch) inverse += 1.0 / DivisorOf(b, ch);
  return ChannelsOf(b) / inverse;
}

std::uint64_t StoredWordsOf(const Browser& b, std::uint64_t scans) {
  if (scans == 0) return 0;
  std::uint64_t words = 0;
  for (int ch = 0; ch < ChannelsOf(b); ++ch) words += 1 + (scans - 1) / static_cast<std::uint64_t>(DivisorOf(b, ch));
  return words;
}

void SetupPacked(Browser& b) {
  PackedReaderState& p = b.PackedReader;
  const kestra::TavisHeader& h = b.Header;
  p.Packed = b.File.CurrentHeader && (h.FileFlags & kPackedFlag) != 0;
  p.PassValid = false;
  p.Position = 0;
  p.DataStart = h.HeaderSize;
  if (!p.Packed) {
    p.StoredBytes = h.DataByteCount;
    p.Channels.clear();
    return;
  }
  AllocateBuffers(b);
  SetUpChannels(b);
  if (h.DataByteCount == 0) {
    PackedEnd(b);
    return;
  }
  const auto n = static_cast<std::uint64_t>(p.Channels.size());
  p.Finished = true;
  p.Scans = h.DataByteCount / (2 * n);
  p.StoredBytes = 2 * StoredWordsOf(b, p.Scans);
  p.DataEnd = p.DataStart + std::uint64_t{h.DataByteCount};
  p.VirtualLength = b.File.FileLength + h.DataByteCount - std::min<std::uint64_t>(p.StoredBytes, b.File.FileLength + h.DataByteCount);
  p.FinalScanOffset = p.DataStart + p.StoredBytes - 2 * n;
  p.RegularEnd = p.FinalScanOffset;
  p.LastPhase = static_cast<int>((p.Scans - 1) % static_cast<std::uint64_t>(p.Channels[0].Divisor));
}

void PackedEnd(Browser& b) {
  PackedReaderState& p = b.PackedReader;
  OpenFileState& f = b.File;
  if (p.Channels.empty()) SetUpChannels(b);
  const auto n = static_cast<std::uint64_t>(p.Channels.size());
  const std::uint64_t start = b.Header.HeaderSize;
  const std::uint64_t stored = f.FileLength > start ? (f.FileLength - start) & ~std::uint64_t{1} : 0;
  // A hair above the quotient, so that an exact one is not lost to rounding.
  const double estimate = static_cast<double>(stored) * PackedWeightOf(b) / static_cast<double>(2 * n);
  std::uint64_t scans = static_cast<std::uint64_t>(std::floor(estimate * (1 + 1e-12))) + 1;
  while (scans > 0 && 2 * RegularWordsBefore(p, scans) > stored) --scans;
  std::uint64_t shown = scans;
  for (const PackedChannel& c : p.Channels) {
    const auto d = static_cast<std::uint64_t>(c.Divisor);
    const std::uint64_t blocks = scans / d;
    const std::uint64_t e = blocks == 0 ? 0 : (blocks - 1) * d + (scans % d >= d / 2 ? d / 2 : 0);
    shown = std::min(shown, e);
  }
  p.Finished = false;
  p.Scans = scans;
  p.StoredBytes = 2 * RegularWordsBefore(p, scans);
  p.DataStart = start;
  p.RegularEnd = start + p.StoredBytes;
  p.FinalScanOffset = p.RegularEnd;
  p.DataEnd = start + 2 * n * shown;
  p.VirtualLength = start + 2 * n * scans;
  p.LastPhase = scans > 0 ? static_cast<int>((scans - 1) % static_cast<std::uint64_t>(p.Channels[0].Divisor)) : 0;
  p.PassValid = false;
  f.DataEnd = p.DataEnd;
  f.DataFileEnd = p.RegularEnd;
}

std::int64_t PackedSeek(Browser& b, HANDLE file, std::int64_t offset, int origin) {
  PackedReaderState& p = b.PackedReader;
  if (!p.Packed) return SeekFile(file, offset, origin == 1 ? FILE_CURRENT : origin == 2 ? FILE_END : FILE_BEGIN);
  const std::int64_t base = origin == 1 ? p.Position : origin == 2 ? static_cast<std::int64_t>(p.VirtualLength) : 0;
  const std::int64_t t = base + offset;
  if (t < 0 || t > static_cast<std::int64_t>(p.VirtualLength)) return -1;
  const bool inData = static_cast<std::uint64_t>(t) >= p.DataStart && static_cast<std::uint64_t>(t) < p.DataEnd;
  p.Position = t;
  if (inData && !PassAt(p, static_cast<std::uint64_t>(t)) && !StartPass(b, file, static_cast<std::uint64_t>(t))) return -1;
  return t;
}

std::int64_t PackedRead(Browser& b, HANDLE file, void* buffer, std::uint32_t bytes) {
  PackedReaderState& p = b.PackedReader;
  auto* out = static_cast<std::uint8_t*>(buffer);
  p.LastDelivered = 0;
  if (!p.Packed) {
    if (!out) return SeekFile(file, bytes, FILE_CURRENT) < 0 ? -1 : static_cast<std::int64_t>(bytes);
    DWORD read = 0;
    const bool ok = ReadFile(file, out, bytes, &read, nullptr) != 0;
    p.LastDelivered = read;
    return ok ? static_cast<std::int64_t>(read) : -1;
  }

  std::uint64_t pos = static_cast<std::uint64_t>(p.Position);
  std::uint64_t done = 0;
  bool failed = false;
  auto into = [&](std::uint64_t at) { return out ? out + at : nullptr; };

  // The header: the file's own bytes.
  if (pos < p.DataStart && done < bytes) {
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(bytes - done, p.DataStart - pos));
    std::size_t got = 0;
    failed = !CopyFileBytes(file, pos, into(done), count, got);
    done += got;
    pos += got;
  }
  // The data: rebuilt words.
  if (!failed && pos >= p.DataStart && pos < p.DataEnd && done < bytes) {
    std::uint64_t count = std::min<std::uint64_t>(bytes - done, p.DataEnd - pos);
    if (!PassAt(p, pos) && !StartPass(b, file, pos)) failed = true;
    if (!failed && (pos - p.DataStart) % 2) {
      // An odd start: the second byte of the word.
      std::uint8_t word[2];
      if (TakeWords(p, file, word, 1) == 1) {
        if (out) out[done] = word[1];
        ++done, ++pos, --count;
      } else {
        failed = true;
      }
    }
    if (!failed) {
      const auto words = static_cast<std::int64_t>(count / 2);
      const std::int64_t got = TakeWords(p, file, into(done), words);
      done += 2 * static_cast<std::uint64_t>(got);
      pos += 2 * static_cast<std::uint64_t>(got);
      failed = got < words;
      if (!failed && count % 2) {
        // An odd end: the first byte of the next word, which the pass keeps for the next read.
        if (EnsureReady(p, file)) {
          if (out) out[done] = p.UnpackBuffer.data()[2 * (static_cast<std::size_t>(p.Delivered) & kRingMask)];
          ++done, ++pos;
        } else {
          failed = true;
        }
      }
    }
  }
  // What follows the stored data of a finished file.
  if (!failed && pos >= p.DataEnd && p.Finished && pos < p.VirtualLength && done < bytes) {
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(bytes - done, p.VirtualLength - pos));
    std::size_t got = 0;
    failed = !CopyFileBytes(file, pos - p.DataEnd + p.DataStart + p.StoredBytes, into(done), count, got);
    done += got;
    pos += got;
  }
  p.Position = static_cast<std::int64_t>(pos);
  p.LastDelivered = static_cast<std::int64_t>(done);
  return failed ? -1 : static_cast<std::int64_t>(done);
}

}  // namespace kestraex
