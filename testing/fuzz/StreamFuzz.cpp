// libFuzzer entry: the control stream's items read from arbitrary bytes, the kinds in an order the bytes choose,
// until the stream ends or is found cut.
#include "platform/ole/Stream.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, unsigned long size) {
  if (size == 0) return 0;
  const unsigned char order = data[0];
  auto stream = fm::ole::MemoryStream::create(std::vector<BYTE>(data + 1, data + size));
  fm::ole::StreamReader reader(stream.get());
  for (unsigned k = 0; reader.state() == fm::ole::ReadResult::Ok && k < 100000; ++k) {
    BOOL b;
    LONG l;
    double d;
    float f;
    std::string s;
    switch ((order >> (k % 4 * 2)) & 3) {
      case 0: reader.read_bool(b); break;
      case 1: reader.read_long(l); break;
      case 2: reader.read_double(d); reader.read_float(f); break;
      default: reader.read_string(s); break;
    }
  }
  return 0;
}
