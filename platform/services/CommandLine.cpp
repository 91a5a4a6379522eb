// The raw command line: settable, else rebuilt from /proc/self/cmdline.
#include "platform/services/CommandLine.h"

#include <fstream>
#include <iterator>
#include <mutex>

namespace {

// Answers with the line a host has set, or else with one built from the process's own arguments;
// one lock covers the set line and the answer buffer.
std::mutex g_mu;
std::optional<std::string> g_set;
std::string g_answer;

std::string own_command_line() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string line;
  std::size_t start = 0;
  while (start < raw.size()) {
    // The kernel ends each argument with a zero byte: the two arguments prog and a b come out as
    // prog "a b". Without a final zero byte the last word runs to the end.
    std::size_t end = raw.find('\0', start);
    if (end == std::string::npos) end = raw.size();
    const std::string word = raw.substr(start, end - start);
    if (!line.empty()) line += ' ';
    line += word.find_first_of(" \t") == std::string::npos ? word : "\"" + word + "\"";
    start = end + 1;
  }
  return line;
}

}  // namespace

namespace fm {

void set_command_line(std::optional<std::string> line) {
  std::lock_guard lk(g_mu);
  g_set = std::move(line);
}

}  // namespace fm

char* GetCommandLineA() {
  std::lock_guard lk(g_mu);
  g_answer = g_set ? *g_set : own_command_line();
  return g_answer.data();
}
