// An output file that appears only when it is whole: the bytes go to a temporary name in the target's folder and
// Commit renames it over the target. Discarding, or destroying without Commit, removes the temporary file, so a
// cancelled or failed save never touches an older file of that name.
#pragma once

#include <cstdio>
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
  bool IsOpen() const { return m_file != nullptr; }
  bool Write(std::string_view bytes);
  // Flushes to the disk and renames; false (and the temporary file removed) when anything failed on the way.
  bool Commit();
  void Discard();

  const std::string& Target() const { return m_target; }
  std::FILE* Stream() { return m_file; }  // for writers that format with fprintf

 private:
  std::string m_target;
  std::string m_temporary;  // host path
  std::FILE* m_file = nullptr;
  bool m_failed = false;
};

}  // namespace kestraex
