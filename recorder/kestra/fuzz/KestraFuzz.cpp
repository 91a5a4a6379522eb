// libFuzzer entry: header, trailer, annotation and comment parsing of arbitrary bytes.
#include "recorder/kestra/fuzz/ParseAll.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, unsigned long size) {
  kestra::ParseAll(data, size);
  return 0;
}
