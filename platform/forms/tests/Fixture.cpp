/*
 * Writes a version, the count and the label in the order Recorder's DoPropExchange takes them, and
 * answers the bytes as hex.
 */
#include "platform/forms/tests/Fixture.h"

#include "platform/ole/Stream.h"

namespace formstest {

std::string recorder_stream(LONG count, const std::string& label) {
  auto stream = fm::ole::MemoryStream::create();
  fm::ole::StreamWriter w(stream.get());
  w.write_ulong(0x00010000);
  w.write_long(count);
  w.write_string(label);
  return stream->hex();
}

}  // namespace formstest
