// The instruments' fixture: the math blocks' scene (one control placed as "Block1" in the headless container,
// late-bound calls, scripted sinks) plus what every instrument test needs: marking it wired, the run's trace and
// the refusals.
#pragma once

#include <string>

#include "math/blocks/tests/MathBlockScene.h"
#include "platform/ole/Stream.h"
#include "platform/win/Window.h"

namespace fmvi::testing {

using fmmath::testing::floats;
using fmmath::testing::Scene;

// The SourceGroup of the wires that leave an instrument: the scope's cursor wires, and every other class's.
inline constexpr long kScopeGroup = 6;
inline constexpr long kOutputGroup = 3;

// The run of a ready instrument, around its DataReady entry.
inline std::string run_trace(const std::string& data_ready) {
  return "RunBlock, ErrorOut(self,0,\"No Errors\"), " + data_ready + ", ControlOut";
}
// The scope's run: its cursor paths are valid again after DataReady.
inline std::string scope_run_trace() {
  return run_trace("DataReady, ValidateGroup(" + std::to_string(kScopeGroup) + ")");
}

// A refusal on a wired instrument: the paths of its output group are released.
inline std::string refusal_trace(long code, const std::string& text, long output_group = kOutputGroup) {
  const std::string c = std::to_string(code);
  return "ValidateGroup(" + std::to_string(output_group) + "), ErrorOut(self," + c + ",\"" + text +
         "\"), ErrorOccurred(" + c + ",\"" + text + "\"), ControlOut";
}
inline constexpr long kInvalidValueCode = static_cast<long>(static_cast<LONG>(0x800A017C));

// The exception a direct call gets: code and description.
struct Refusal {
  HRESULT code = S_OK;
  std::string text;
};
inline Refusal put_refused(fm::DispatchDriver& driver, const char* name, const fm::Variant& value) {
  Refusal r;
  r.code = driver.put(name, value);
  r.text = driver.fault().description;
  return r;
}

// A control's settings as its stream holds them (IPersistStreamInit::Save).
template <class T>
std::vector<BYTE> saved_stream(T* control) {
  auto stream = fm::ole::MemoryStream::create();
  fm::ComPtr<IPersistStreamInit> persist;
  EXPECT_EQ(control->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(persist.put())), S_OK);
  if (persist) {
    EXPECT_EQ(persist->Save(stream.get(), TRUE), S_OK);
  }
  return stream->bytes();
}

// A new control of class T loaded from stream bytes in a container of its own, as "Copy".
template <class T>
struct LoadedFromStream {
  explicit LoadedFromStream(const std::vector<BYTE>& bytes) : control(fm::make_object<T>()) {
    auto stream = fm::ole::MemoryStream::create(bytes);
    box.add_from_stream(control->unknown(), "Copy", stream.get());
    result = box.load_result();
    driver = fm::DispatchDriver(fm::ComPtr<IDispatch>(control->self_dispatch()));
  }
  ~LoadedFromStream() { box.remove("Copy"); }
  fm::Variant get(const char* name) {
    fm::Variant v;
    EXPECT_EQ(driver.get(name, &v), S_OK) << name;
    return v;
  }
  fm::testing::TestContainer box;
  fm::ComPtr<T> control;
  fm::DispatchDriver driver;
  HRESULT result = S_OK;
};

// Handles every message waiting in the queue (paints of a window just shown).
inline void pump_messages() {
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
}

}  // namespace fmvi::testing
