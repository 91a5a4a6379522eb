// The stand-in for the programs the system starts (the recorder program among them): it records how it was
// started and exits, or exits with a given code, or sleeps.
//   fmstandin --exit 3      exits with code 3
//   fmstandin --sleep 10    sleeps 10 seconds, then exits with 0
//   fmstandin --fds         writes "open above 2: N" into "started.marker"
//   anything else           writes "started.marker" into its current folder (one line: its words joined by
//                           "|"), then exits with 0
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

int main(int argc, char** argv) {
  const std::string first = argc > 1 ? argv[1] : "";
  if (first == "--exit" && argc > 2) return std::atoi(argv[2]);
  if (first == "--sleep" && argc > 2) {
    // Lets go of the starter's output, so nothing that reads it to its end waits for the sleep.
    const int null = open("/dev/null", O_RDWR);
    for (int fd = 0; fd <= 2; ++fd) dup2(null, fd);
    std::this_thread::sleep_for(std::chrono::seconds(std::atoi(argv[2])));
    return 0;
  }
  if (first == "--fds") {
    int open = 0;
    for (int fd = 3; fd < 256; ++fd)
      if (fcntl(fd, F_GETFD) != -1) ++open;
    std::ofstream("started.marker") << "open above 2: " << open << "\n";
    return 0;
  }
  std::string line;
  for (int i = 0; i < argc; ++i) line += (i ? "|" : "") + std::string(argv[i]);
  std::ofstream("started.marker") << line << "\n";
  return 0;
}
