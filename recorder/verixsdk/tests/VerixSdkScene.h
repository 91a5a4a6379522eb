// The SDK control's tests' fixture: the simulated driver installed under the names the control loads, the
// settings file written before the control is made, the control placed in a headless container, and the two
// traces the tests compare: the driver's call log and the control's log file (without its time stamps).
#pragma once

#include "platform/com/SafeArray.h"
#include "platform/services/Files.h"
#include "platform/services/MachineRoot.h"
#include "platform/vdsim/VdSim.h"
#include "platform/win/Messages.h"
#include "recorder/verixsdk/VerixSdkCtrl.h"
#include "testing/BlockScene.h"
#include "testing/Drivers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace verixsdk::testing {

using Scene = fm::testing::BlockScene<CVerixSdkCtrl>;

// The log file's texts, one per line, each without its "HH:MM:SS  " prefix.
inline std::vector<std::string> log_lines() {
  const std::string text = fm::read_whole_file(fm::map_path("VerixSDK.log")).value_or("");
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find("\r\n", at);
    const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    lines.push_back(line.size() >= 10 ? line.substr(10) : line);
    if (end == std::string::npos) break;
    at = end + 2;
  }
  return lines;
}

inline bool log_has(const std::string& text) {
  for (const auto& l : log_lines())
    if (l == text) return true;
  return false;
}

class VerixSdkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vdsim::reset();
    for (const char* name : {"vd2s32.dll", "vd9sim.dll", "vd103nt.dll"}) ASSERT_TRUE(fm::testing::install_driver(name));
  }
  void TearDown() override { scene.reset(); }

  // TPVERIX.INI's [Global] section, given as "Key=Value" lines.
  static void settings(const std::string& lines) {
    ASSERT_EQ(fm::replace_file_atomically(fm::map_path("C:\\Windows\\TPVERIX.INI"), "[Global]\r\n" + lines), 0u);
  }
  static void device(const vdsim::Settings& s) { vdsim::set_settings(s); }

  Scene& make() {
    scene = std::make_unique<Scene>();
    return *scene;
  }
  CVerixSdkCtrl& ctrl() { return *scene->block; }

  fm::Variant get(const char* name) { return scene->get(name); }
  long get_long(const char* name) { return get(name).to_i4().value_or(-99999); }
  void put(const char* name, fm::Variant v) { EXPECT_EQ(scene->put(name, v), S_OK) << name; }
  fm::Variant call(const char* name, const std::vector<fm::Variant>& args = {}) { return scene->call(name, args); }
  std::string trace() const { return scene->trace(); }
  void clear() {
    scene->box.clear_trace();
    vdsim::clear_call_log();
  }
  static void run_ms(int ms) { fm::run_loop_for_ms(ms); }

  std::unique_ptr<Scene> scene;
};

// A [channels, scans] array's shape and its samples in memory order.
struct Samples {
  bool empty = true;
  VARTYPE vt = VT_EMPTY;
  ULONG channels = 0;
  ULONG scans = 0;
  std::vector<SHORT> values;
};

inline Samples samples_of(const fm::Variant& v) {
  Samples s;
  s.vt = v.vt;
  if (v.vt != (VT_ARRAY | VT_I2) || !v.parray) return s;
  s.empty = false;
  SAFEARRAY* psa = v.parray;
  LONG lo = 0, hi = -1;
  SafeArrayGetLBound(psa, 1, &lo);
  SafeArrayGetUBound(psa, 1, &hi);
  s.channels = static_cast<ULONG>(hi - lo + 1);
  SafeArrayGetLBound(psa, 2, &lo);
  SafeArrayGetUBound(psa, 2, &hi);
  s.scans = static_cast<ULONG>(hi - lo + 1);
  const auto* data = static_cast<const SHORT*>(psa->pvData);
  s.values.assign(data, data + fm::safearray_count(psa));
  return s;
}

// A reference to a caller's first 16-bit element.
inline fm::Variant first_element(std::vector<SHORT>& words) {
  fm::Variant v;
  v.vt = VT_BYREF | VT_I2;
  v.piVal = words.data();
  return v;
}

inline fm::Variant short_array(const std::vector<SHORT>& words) {
  fm::SafeArray a = fm::SafeArray::create_vector(VT_I2, static_cast<ULONG>(words.size()));
  auto e = a.elements<SHORT>();
  for (std::size_t i = 0; i < e.size(); ++i) e[i] = words[i];
  return fm::Variant(std::move(a));
}

}  // namespace verixsdk::testing
