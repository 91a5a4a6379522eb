// libFuzzer entry: a Wire loaded as a control is, from a stream of arbitrary bytes (the control stream's items,
// the Wire's texts parsed as paths) or from a property bag of arbitrary names, types and values. Either loads or
// falls back to the defaults; then it saves again.
#include <string>
#include <vector>

#include "core/wire/WireCtrl.h"
#include "platform/ole/PropertyBag.h"
#include "platform/ole/Stream.h"

namespace {

constexpr const char* kNames[] = {"_ExtentX", "_ExtentY", "_Version", "Trigger", "Source",
                                  "Sink",     "Beep",     "Enabled",  "OneShotEnabled", "SourceGroup"};

// Records of (name, type, length, bytes) from the input.
fm::ComPtr<fm::ole::PropertyBag> bag_of(const unsigned char* p, const unsigned char* end) {
  auto bag = fm::ole::PropertyBag::create();
  while (end - p >= 3) {
    const char* name = kNames[p[0] % std::size(kNames)];
    const unsigned type = p[1] % 6;
    const std::size_t length = std::min<std::size_t>(p[2], static_cast<std::size_t>(end - p - 3));
    const std::string bytes(reinterpret_cast<const char*>(p + 3), length);
    p += 3 + length;
    unsigned long long number = 0;
    for (const unsigned char c : bytes) number = number * 256 + c;
    fm::Variant v;
    switch (type) {
      case 0: v = fm::Variant(bytes); break;
      case 1: v = fm::Variant(static_cast<std::int32_t>(number)); break;
      case 2: v = fm::Variant(static_cast<std::int16_t>(number)); break;
      case 3: v = fm::Variant(number % 2 == 1); break;
      case 4: v = fm::Variant(static_cast<double>(static_cast<long long>(number)) / 7.0); break;
      default: break;  // empty
    }
    const std::u16string wide(name, name + std::char_traits<char>::length(name));
    bag->Write(reinterpret_cast<const OLECHAR*>(wide.c_str()), &v);
  }
  return bag;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, unsigned long size) {
  if (size == 0) return 0;
  auto wire = fm::make_object<fm::wire::CWireCtrl>();
  if (data[0] % 2 == 0) {
    fm::ComPtr<IPersistStreamInit> persist;
    if (FAILED(wire->QueryInterface(IID_IPersistStreamInit, persist.put_void()))) return 0;
    auto in = fm::ole::MemoryStream::create(std::vector<BYTE>(data + 1, data + size));
    persist->Load(in.get());
    auto out = fm::ole::MemoryStream::create();
    persist->Save(out.get(), TRUE);
  } else {
    fm::ComPtr<IPersistPropertyBag> persist;
    if (FAILED(wire->QueryInterface(IID_IPersistPropertyBag, persist.put_void()))) return 0;
    auto in = bag_of(data + 1, data + size);
    persist->Load(in.get(), nullptr);
    auto out = fm::ole::PropertyBag::create();
    persist->Save(out.get(), TRUE, TRUE);
  }
  return 0;
}
