// An output file that appears only when it is whole: the bytes go to a temporary name in the target's folder and
// Commit renames it over the target. Discarding, or destroying without Commit, removes the temporary file, so a
// cancelled or failed save never touches an older file of that name.
#pragma once

#include "platform/com/WinTypes.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace kestraex {

class OutputFile {
 public:
  // The Windows name of the target; Open fails (false) when the folder does not exist or cannot be written.
  explicit OutputFile(std::string target);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  bool Open();
  bool IsOpen() const { return m_handle != nullptr; }
  // Buffered; false once any write failed (the failure sticks until Commit or Discard).
  bool Write(std::string_view bytes);
  bool Flush();
  // The file handle, the buffer flushed first, for writers that seek or hand it on (null when not open).
  HANDLE Handle();
  // Flushes to the disk and renames; false (and the temporary file removed) when anything failed on the way.
  bool Commit();
  void Discard();

  const std::string& Target() const { return m_target; }
  bool Failed() const { return m_failed; }

 private:
  std::string m_target;
  std::string m_temporary;  // Windows name beside the target
  HANDLE m_handle = nullptr;
  std::string m_buffer;
  bool m_failed = false;
};

}  // namespace kestraex
