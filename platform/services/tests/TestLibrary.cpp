// A small library for the LoadLibrary tests: one entry of its own, and a call into the C library so that
// strlen is in its dependencies but not among its entries.
#include <cstring>

extern "C" __attribute__((visibility("default"))) int fm_test_entry(const char* s) {
  return static_cast<int>(std::strlen(s)) + 1000;
}
