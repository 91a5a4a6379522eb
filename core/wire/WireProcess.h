// The Wire deliverable's process-wide state (one copy per process, shared by every Wire).
#pragma once

#include <atomic>
#include <vector>

#include "core/wire/WireCtrl.h"

namespace fm::wire {

struct WireProcess {
  std::vector<CWireCtrl*> all_wires;
  std::vector<FormRecord> form_table;
  std::vector<IDispatch*> guard_sources;  // sources whose data paths are being changed now
  long firing_wires = 0;

  bool initialized = false;
  bool initialization_pending = false;
  std::atomic<long> finishing_count{0};
  std::vector<ComPtr<IDispatch>> loop_heads, initial_value_heads, protocol_heads;
  std::vector<ComPtr<CWireCtrl>> plain_head_wires;
  bool designer_loaded = false;
  HWND defer_window = nullptr;
  bool defer_class_registered = false;
};

WireProcess& process();

}  // namespace fm::wire
