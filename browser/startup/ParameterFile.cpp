/*
 * Loads the 1024-byte parameter block into an image in memory, decodes the browser's settings from
 * it and writes single fields back in place. LoadParameterFile must succeed first: it stores the
 * image that TakeParameterFields decodes and the path that WriteParameterField and
 * ReadAutoRecordName depend on. File errors are shown to the user here, so callers receive only a
 * status.
 */
#include "browser/startup/ParameterFile.h"

#include "browser/resources/MessageBoxes.h"
#include "browser/state/Browser.h"
#include "platform/services/FileHandles.h"
#include "platform/services/MachineRoot.h"
#include "platform/services/Volumes.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace kestraex {

namespace {

// The separator stays on the result: "C:\KESTRA\TAVISPAR.BIN" gives "C:\KESTRA\", "C:x.bin" gives
// "C:", and a bare name gives an empty string.
std::string FolderOf(const std::string& path) {
  const std::size_t cut = path.find_last_of("\\:");
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

// Reads the whole file; nullopt after the open, read or close message with the file's name.
std::optional<std::vector<std::uint8_t>> ReadWhole(Browser& b, const std::string& path, DWORD share) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    ShowMessageIdText(b, b.MainWindow, 0, path);
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes;
  std::uint8_t chunk[4096];
  DWORD read = 0;
  // A successful read of zero bytes is the end of the file and leaves ok true; a failed read ends
  // the loop with ok false.
  bool ok = true;
  while ((ok = ReadFile(h, chunk, sizeof chunk, &read, nullptr)) && read > 0) bytes.insert(bytes.end(), chunk, chunk + read);
  // Closed before either result is examined, so a failed read does not leak the handle; the read
  // error is reported ahead of a close error.
  const bool closed = CloseHandle(h);
  if (!ok) {
    ShowMessageIdText(b, b.MainWindow, 1, path);
    return std::nullopt;
  }
  if (!closed) {
    ShowMessageIdText(b, b.MainWindow, 4, path);
    return std::nullopt;
  }
  return bytes;
}

}  // namespace

std::string ProgramFilePath(const Browser& b, const std::string& name) { return b.ProgramFolder + name; }

int LoadParameterFile(Browser& b) {
  std::optional<std::string> found = fm::search_path(std::string_view(fm::current_directory()), kParameterFileName);
  if (!found) found = fm::search_path(std::nullopt, ProgramFilePath(b, kParameterFileName));
  if (!found) {
    ShowMessageIdText(b, b.MainWindow, 0, kParameterFileName);
    return 1;
  }
  std::optional<std::vector<std::uint8_t>> bytes = ReadWhole(b, *found, FILE_SHARE_READ | FILE_SHARE_WRITE);
  if (!bytes) return 1;
  // A longer file is accepted and only its first 1024 bytes are kept.
  if (bytes->size() < kParameterFileSize) {
    ShowMessageIdText(b, b.MainWindow, 1, *found);
    return 1;
  }
  // Params changes only after every check has passed, so a failed load leaves the former image and
  // path alone.
  std::copy_n(bytes->begin(), kParameterFileSize, b.Params.Image.begin());
  b.Params.Path = *found;
  b.Params.Loaded = true;
  return 0;
}

void TakeParameterFields(Browser& b) {
  ParameterState& p = b.Params;
  p.BusType = p.byte(param::BusType);
  p.BoardBaseAddress = static_cast<std::uint16_t>(p.word(param::BoardBaseAddress));
  p.BoardType = p.byte(param::BoardType);
  p.DacOption = p.byte(param::DacOption);
  p.DacParameter = static_cast<std::uint16_t>(p.word(param::DacParameter));
  for (int i = 0; i < 16; ++i) {
    const std::uint16_t word = static_cast<std::uint16_t>(p.word(param::PaletteWords + 2 * i));
    if (word == 0) continue;
    PaletteRow& row = b.PaletteTable[static_cast<std::size_t>(i)];
    // Entries 2 and 3 keep their built-in colours. The word 0x2851 sets entry 0 to 1, entry 1 to
    // 5, entry 4 to 8 and entry 5 to 2.
    row[0] = word & 0xF;
    row[1] = (word >> 4) & 0xF;
    row[4] = (word >> 8) & 0xF;
    row[5] = (word >> 12) & 0xF;
  }
  for (int k = 0; k < 6; ++k) {
    // Each slot takes four bytes, of which up to three are text ending at the first zero; an
    // all-zero slot gives an empty extension.
    const std::uint8_t* slot = &p.Image[param::LastExtensions + 4 * k];
    p.LastExtensions[static_cast<std::size_t>(k)] = std::string(reinterpret_cast<const char*>(slot),
                                                                std::find(slot, slot + 3, 0) - slot);
  }
  p.LastInputType = p.byte(param::LastInputType) & 0xF;
  // The byte holds two settings: 0x83 means choice 3 with VisibleOnly set. A zero choice becomes
  // 2.
  const int choice = p.byte(param::LastSaveAsChoice) & 0xF;
  p.SaveAsChoice = choice == 0 ? 2 : choice;
  p.VisibleOnly = (p.byte(param::LastSaveAsChoice) & 0x80) != 0;
  // The two low bits are stored inverted, so a file byte of 5 becomes 6 here.
  p.SpreadsheetOptions = p.byte(param::SpreadsheetOptions) ^ 3;
  p.OutputOptions = p.byte(param::OutputOptionBits);
}

bool WriteParameterField(Browser& b, std::size_t offset, std::span<const std::uint8_t> bytes) {
  ParameterState& p = b.Params;
  // A range beyond the block is refused without a message, before the image or the file is
  // touched.
  if (offset + bytes.size() > kParameterFileSize) return false;
  std::copy(bytes.begin(), bytes.end(), p.Image.begin() + static_cast<std::ptrdiff_t>(offset));
  // OPEN_EXISTING neither creates nor truncates the file, so the bytes around the field survive.
  HANDLE h = CreateFileA(p.Path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    ShowMessageIdText(b, b.MainWindow, 0, p.Path);
    return false;
  }
  // Holds the number of the message to show, or -1 for success. A short write counts as a failure,
  // and a close error is reported only when nothing failed earlier.
  int failure = -1;
  DWORD written = 0;
  if (SetFilePointer(h, static_cast<LONG>(offset), nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER)
    failure = 5;
  else if (!WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) || written != bytes.size())
    failure = 3;
  if (!CloseHandle(h) && failure < 0) failure = 4;
  if (failure >= 0) {
    ShowMessageIdText(b, b.MainWindow, failure, p.Path);
    return false;
  }
  return true;
}

void RememberExtension(Browser& b, int kind, const std::string& extension) {
  std::string& slot = b.Params.LastExtensions[static_cast<std::size_t>(kind)];
  const std::string kept = extension.substr(0, 3);
  const auto same = [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); };
  // Case is ignored, so "KTQ" after "ktq" causes no disk write and keeps the old spelling.
  if (std::equal(slot.begin(), slot.end(), kept.begin(), kept.end(), same)) return;
  slot = kept;
  // The zero fill wipes the rest of the slot when a shorter extension replaces a longer one.
  std::uint8_t bytes[4] = {};
  std::copy(kept.begin(), kept.end(), bytes);
  WriteParameterField(b, param::LastExtensions + 4 * static_cast<std::size_t>(kind), bytes);
}

std::optional<std::string> ReadAutoRecordName(Browser& b) {
  const std::string folder = FolderOf(b.Params.Path);
  const std::string path = folder + kAutoRecordFileName;
  std::optional<std::vector<std::uint8_t>> bytes = ReadWhole(b, path, FILE_SHARE_READ);
  if (!bytes) return std::nullopt;
  const auto cr = std::find(bytes->begin(), bytes->end(), '\r');
  // Without a carriage return the name is not taken as complete, and the file is reported as
  // unreadable.
  if (cr == bytes->end()) {
    ShowMessageIdText(b, b.MainWindow, 1, path);
    return std::nullopt;
  }
  return folder + std::string(bytes->begin(), cr);
}

}  // namespace kestraex
