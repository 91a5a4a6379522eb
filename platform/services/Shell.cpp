// ShellExecuteEx over CreateProcess with the exact program file, so no word of the parameters can become a
// program or a shell command.
#include "platform/services/Shell.h"

#include "platform/services/Process.h"
#include "platform/services/WinError.h"
#include "platform/win/LastError.h"

#include <mutex>

namespace {

// Starts a program through CreateProcess and records the request in a process-wide log.
// ShellExecuteExA checks the structure and verb, splits the parameters into words, logs them,
// quotes them again into a command line and reports the outcome in hInstApp. The log is shared by
// callers on different threads, so its lines are touched only under its mutex.
constexpr DWORD kErrorNoAssociation = 1155;

struct ShellLog {
  std::mutex mu;
  std::vector<std::string> lines;
};

ShellLog& shell_log() {
  static ShellLog l;
  return l;
}

// A missing or empty verb counts as "open"; the comparison ignores ASCII case.
bool is_open_verb(const char* verb) {
  if (!verb || !*verb) return true;
  std::string v = verb;
  for (char& c : v) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return v == "open";
}

HINSTANCE code_as_instance(int code) { return reinterpret_cast<HINSTANCE>(static_cast<std::intptr_t>(code)); }

}  // namespace

BOOL ShellExecuteExA(SHELLEXECUTEINFOA* info) {
  if (!info || info->cbSize != sizeof(SHELLEXECUTEINFOA) || !info->lpFile || !*info->lpFile) {
    if (info) info->hInstApp = code_as_instance(SE_ERR_FNF);
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Cleared before the remaining checks, so a failed start leaves no stale handle behind.
  info->hProcess = nullptr;
  if (!is_open_verb(info->lpVerb)) {
    info->hInstApp = code_as_instance(SE_ERR_NOASSOC);
    SetLastError(kErrorNoAssociation);
    return FALSE;
  }
  // The "x" stands in for the program word, which the splitter expects first. It is dropped below
  // and lpFile takes its place, so the file name itself is not split at blanks.
  const std::vector<std::string> words = fm::split_command_line(std::string("x ") + (info->lpParameters ? info->lpParameters : ""));
  std::vector<std::string> argv{info->lpFile};
  argv.insert(argv.end(), words.begin() + 1, words.end());
  std::string line = "open " + std::string(info->lpFile);
  for (std::size_t i = 1; i < argv.size(); ++i) line += " [" + argv[i] + "]";
  line += " show " + std::to_string(info->nShow);
  {
    auto& l = shell_log();
    std::lock_guard lk(l.mu);
    // Logged before the start is tried, so programs that fail to start appear too; calls refused
    // by the checks above do not.
    l.lines.push_back(line);
  }
  std::string command = fm::quote_arguments(argv);
  PROCESS_INFORMATION pi{};
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.wShowWindow = static_cast<WORD>(info->nShow);
  if (!CreateProcessA(info->lpFile, command.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr,
                      info->lpDirectory, &si, &pi)) {
    // Read before other calls can change it; the caller finds the same last error.
    const DWORD err = GetLastError();
    info->hInstApp = code_as_instance(err == ERROR_PATH_NOT_FOUND ? SE_ERR_PNF
                                      : err == ERROR_ACCESS_DENIED ? SE_ERR_ACCESSDENIED
                                                                   : SE_ERR_FNF);
    return FALSE;
  }
  CloseHandle(pi.hThread);
  info->hInstApp = code_as_instance(42);
  // With the flag set the caller owns the process handle and must close it; otherwise it is closed
  // here, which does not end the process.
  if (info->fMask & SEE_MASK_NOCLOSEPROCESS) info->hProcess = pi.hProcess;
  else CloseHandle(pi.hProcess);
  return TRUE;
}

namespace fm {

std::string quote_argument(std::string_view word) {
  // A backslash run doubles only before a quote (or the closing quote); a quote gets one more backslash.
  std::string out = "\"";
  std::size_t backslashes = 0;
  for (char c : word) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      out.append(2 * backslashes + 1, '\\');
    } else {
      out.append(backslashes, '\\');
    }
    backslashes = 0;
    out += c;
  }
  out.append(2 * backslashes, '\\');
  out += '"';
  return out;
}

std::string quote_arguments(const std::vector<std::string>& words) {
  std::string out;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i) out += ' ';
    // The program word has no backslash rules: quoted whole (it cannot hold a quote).
    out += i == 0 ? "\"" + words[i] + "\"" : quote_argument(words[i]);
  }
  return out;
}

// Returns a copy taken under the lock, so later starts do not alter what the caller holds.
std::vector<std::string> shell_execute_log() {
  auto& l = shell_log();
  std::lock_guard lk(l.mu);
  return l.lines;
}

void shell_execute_reset() {
  auto& l = shell_log();
  std::lock_guard lk(l.mu);
  l.lines.clear();
}

}  // namespace fm
