// gaintable FILE: writes the units' calibration table (a temporary name, then renamed over FILE).
#include <cstdio>

#include "platform/services/Files.h"
#include "tools/gaintable/GainTableGenerator.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: gaintable FILE\n");
    return 2;
  }
  if (const DWORD error = fm::replace_file_atomically(argv[1], gaintable::table_text())) {
    std::fprintf(stderr, "gaintable: %s could not be written (error %u)\n", argv[1], unsigned(error));
    return 1;
  }
  return 0;
}
