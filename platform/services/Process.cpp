// Children started with posix_spawn (no shell), kept as kernel objects behind handles, waited for by polling
// on the platform clock.
#include "platform/services/Process.h"

#include "platform/services/FileHandles.h"
#include "platform/services/Files.h"
#include "platform/services/MachineRoot.h"
#include "platform/services/ProcessSnapshot.h"
#include "platform/services/WinError.h"
#include "platform/win/Clock.h"
#include "platform/win/LastError.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr DWORD kErrorBadExeFormat = 193;

struct Child {
  pid_t pid = 0;
  bool ended = false;
  DWORD exit_code = STILL_ACTIVE;
  int handles = 0;  // the process and thread handles that still refer to it

  // Collects the child when it has ended; true once it has.
  bool poll() {
    if (ended) return true;
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) {
      ended = true;
      exit_code = WIFEXITED(status) ? static_cast<DWORD>(WEXITSTATUS(status))
                                    : static_cast<DWORD>(128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0));
    } else if (r < 0) {
      ended = true;  // not ours any more: nothing to wait for
    }
    return ended;
  }
};

struct Table {
  std::mutex mu;
  std::map<std::uintptr_t, std::shared_ptr<Child>> handles;
  std::uintptr_t next = 0x5000;
  std::size_t live = 0;
  std::vector<std::string> started;
};

Table& table() {
  static Table* t = new Table;  // children may be collected during exit
  return *t;
}

std::shared_ptr<Child> child_of(HANDLE h) {
  auto& t = table();
  std::lock_guard lk(t.mu);
  auto it = t.handles.find(reinterpret_cast<std::uintptr_t>(h));
  return it == t.handles.end() ? nullptr : it->second;
}

HANDLE add_handle(const std::shared_ptr<Child>& c) {
  auto& t = table();
  std::lock_guard lk(t.mu);
  const std::uintptr_t h = t.next += 4;
  t.handles[h] = c;
  ++c->handles;
  return reinterpret_cast<HANDLE>(h);
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool has_folder(const std::string& name) { return name.find_first_of("\\/:") != std::string::npos; }

// The host file of the program word, or the Win32 code that says why there is none.
DWORD find_program(const std::string& word, std::filesystem::path& out) {
  std::error_code ec;
  auto usable = [&](const std::filesystem::path& p) { return std::filesystem::is_regular_file(p, ec); };
  if (!has_folder(word)) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    std::size_t start = 0;
    while (start <= dirs.size()) {
      std::size_t end = dirs.find(':', start);
      if (end == std::string::npos) end = dirs.size();
      const std::string dir = dirs.substr(start, end - start);
      if (!dir.empty()) {
        const std::filesystem::path p = std::filesystem::path(dir) / word;
        if (usable(p)) {
          out = p;
          return ERROR_SUCCESS;
        }
      }
      start = end + 1;
    }
    return ERROR_FILE_NOT_FOUND;
  }
  std::filesystem::path p = fm::map_path(word);
  if (!usable(p) && std::filesystem::path(word).extension().empty() && word.find('.') == std::string::npos) {
    const std::filesystem::path with_exe = fm::map_path(word + ".exe");
    if (usable(with_exe)) p = with_exe;
  }
  if (!usable(p)) return std::filesystem::is_directory(p.parent_path(), ec) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
  out = p;
  return ERROR_SUCCESS;
}

}  // namespace

namespace fm {

std::vector<std::string> split_command_line(std::string_view line) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < line.size() && is_blank(line[i])) ++i;
  if (i == line.size()) return words;
  // The program word: quoted to its closing quote, else up to the first white space.
  std::string program;
  if (line[i] == '"') {
    ++i;
    while (i < line.size() && line[i] != '"') program += line[i++];
    if (i < line.size()) ++i;
  } else {
    while (i < line.size() && !is_blank(line[i])) program += line[i++];
  }
  words.push_back(program);
  for (;;) {
    while (i < line.size() && is_blank(line[i])) ++i;
    if (i == line.size()) break;
    std::string word;
    bool quoted = false;
    while (i < line.size() && (quoted || !is_blank(line[i]))) {
      if (line[i] == '\\') {
        std::size_t n = 0;
        while (i < line.size() && line[i] == '\\') ++n, ++i;
        if (i < line.size() && line[i] == '"') {
          word.append(n / 2, '\\');
          if (n % 2) {
            word += '"';
            ++i;
          }
        } else {
          word.append(n, '\\');
        }
        continue;
      }
      if (line[i] == '"') {
        if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
          word += '"';
          i += 2;
          continue;
        }
        quoted = !quoted;
        ++i;
        continue;
      }
      word += line[i++];
    }
    words.push_back(std::move(word));
  }
  return words;
}

std::size_t live_child_processes() {
  auto& t = table();
  std::lock_guard lk(t.mu);
  return t.live;
}

std::vector<std::string> started_processes() {
  auto& t = table();
  std::lock_guard lk(t.mu);
  return t.started;
}

void started_processes_reset() {
  auto& t = table();
  std::lock_guard lk(t.mu);
  t.started.clear();
}

}  // namespace fm

BOOL CreateProcessA(const char* application_name, char* command_line, void*, void*, BOOL, DWORD, void*,
                    const char* current_directory, STARTUPINFOA*, PROCESS_INFORMATION* info) {
  if (!info || (application_name && !*application_name)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::vector<std::string> words = fm::split_command_line(command_line ? command_line : "");
  if (application_name && words.empty()) words.emplace_back(application_name);
  if (words.empty() || words.front().empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  std::filesystem::path program;
  if (application_name) {
    // The exact file: no search, no extension tried, blanks are part of the name.
    std::error_code ec;
    program = fm::map_path(application_name);
    if (!std::filesystem::is_regular_file(program, ec)) {
      SetLastError(std::filesystem::is_directory(program.parent_path(), ec) ? ERROR_FILE_NOT_FOUND
                                                                            : ERROR_PATH_NOT_FOUND);
      return FALSE;
    }
  } else if (const DWORD err = find_program(words.front(), program)) {
    SetLastError(err);
    return FALSE;
  }
  if (access(program.c_str(), X_OK) != 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  const std::filesystem::path folder = fm::map_path(current_directory ? current_directory : fm::current_directory());

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  std::vector<char*> argv;
  for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int err = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (err != 0) {
    SetLastError(err == ENOEXEC ? kErrorBadExeFormat : fm::win32_error_from_errno(err));
    return FALSE;
  }
  auto child = std::make_shared<Child>();
  child->pid = pid;
  {
    auto& t = table();
    std::lock_guard lk(t.mu);
    ++t.live;
    std::string line = fm::windows_path_of(program).value_or(program.string()) + ":";
    for (const std::string& w : words) line += " [" + w + "]";
    t.started.push_back(std::move(line));
  }
  info->hProcess = add_handle(child);
  info->hThread = add_handle(child);
  info->dwProcessId = static_cast<DWORD>(pid);
  info->dwThreadId = static_cast<DWORD>(pid);
  return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD ms) {
  const std::shared_ptr<Child> child = child_of(handle);
  if (!child) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  const std::int64_t deadline = ms == INFINITE ? -1 : fm::clock_now_us() + static_cast<std::int64_t>(ms) * 1000;
  // The child runs in real time; the wait's limit is clock time, stepped a millisecond at a time.
  while (!child->poll()) {
    if (deadline >= 0 && fm::clock_now_us() >= deadline) return WAIT_TIMEOUT;
    if (fm::clock_mode() == fm::ClockMode::Virtual) std::this_thread::sleep_for(std::chrono::microseconds(200));
    fm::clock_sleep_us(1000);
  }
  return WAIT_OBJECT_0;
}

BOOL GetExitCodeProcess(HANDLE process, DWORD* exit_code) {
  const std::shared_ptr<Child> child = child_of(process);
  if (!child || !exit_code) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  child->poll();
  *exit_code = child->exit_code;
  return TRUE;
}

BOOL TerminateProcess(HANDLE process, UINT) {
  const std::shared_ptr<Child> child = child_of(process);
  if (!child) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!child->poll()) kill(child->pid, SIGKILL);
  return TRUE;
}

BOOL CloseHandle(HANDLE handle) {
  std::shared_ptr<Child> child;
  {
    auto& t = table();
    std::lock_guard lk(t.mu);
    auto it = t.handles.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == t.handles.end()) {
      if (fm::close_snapshot_handle(handle)) return TRUE;
      return fm::close_file_handle(handle);  // a file, or nothing (6)
    }
    child = it->second;
    t.handles.erase(it);
    if (--child->handles > 0) return TRUE;
    --t.live;
  }
  // The last handle: a child still running is collected by a reaper when it ends.
  if (!child->poll()) {
    const pid_t pid = child->pid;
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
  }
  return TRUE;
}
