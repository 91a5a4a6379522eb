// The flow blocks' fixture: FmCore blocks by name in one headless container, late-bound calls, scripted sinks
// (a script runs after the container's recorder has seen the event), and the loop-stack service when asked.
//
//   FlowScene s;
//   auto& user = s.add("User");                  // placed as "User1"
//   user.on(EVENT_RunBlock, [&] { user.put("Value", fm::Variant(5)); });
//   user.put("ControlIn", fm::Variant(true));
//   EXPECT_EQ(s.trace(), "RunBlock, StatusReady, ...");
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/blocks/FMBaseCtrl.h"
#include "core/blocks/FmCoreClasses.h"
#include "core/client/LoopStackClient.h"
#include "platform/ole/Stream.h"
#include "testing/Deliverables.h"
#include "testing/BlockScene.h"

namespace fmcore::testing {

inline const char* kNoErrorsOut = "ErrorOut(self,0,\"No Errors\")";

// A sink of one block's events that runs a script for each one.
using EventScript = fm::testing::ScriptedSink;

// One placed block.
class Placed {
 public:
  Placed(const char* kind, std::string name) : name(std::move(name)) {
    const fmclasses::ControlEntry* built = fmcore_classes().find(kind);
    EXPECT_NE(built, nullptr) << kind;
    if (!built) return;
    EXPECT_EQ(built->create(IID_IUnknown, unknown.put_void()), S_OK);
    events = built->events;
    driver = fm::DispatchDriver(unknown.query<IDispatch>());
  }

  HRESULT put(const char* member, const fm::Variant& value) { return driver.put(member, value); }
  HRESULT put_indexed(const char* member, const fm::Variant& index, const fm::Variant& value) {
    return driver.put(member, value, std::span<const VARIANT>(static_cast<const VARIANT*>(&index), 1));
  }
  fm::Variant get(const char* member) {
    fm::Variant v;
    EXPECT_EQ(driver.get(member, &v), S_OK) << member;
    return v;
  }
  LONG get_long(const char* member) {
    LONG n = 0;
    EXPECT_EQ(driver.get_as<VT_I4>(member, &n), S_OK) << member;
    return n;
  }
  HRESULT call(const char* member) { return driver.call(member); }
  // FlowmeshInfo(index) as text ("BOOL 1").
  std::string get_indexed_info(LONG index) {
    fm::Variant i(index), v;
    EXPECT_EQ(driver.get("FlowmeshInfo", &v, std::span<const VARIANT>(static_cast<const VARIANT*>(&i), 1)), S_OK);
    return fm::describe(v);
  }
  // ControlIn as a wire would: marked wired, then put.
  void wire_control_in() {
    put_indexed("FlowmeshInfo", fm::Variant(5), fm::Variant(true));
    put_indexed("FlowmeshInfo", fm::Variant(6), fm::Variant(true));
  }
  void trigger() { put("ControlIn", fm::Variant(true)); }

  // A script on one event of the block.
  void on(DISPID event, std::function<void()> script) {
    auto sink = fm::make_object<EventScript>(events, [event, script](DISPID d) {
      if (d == event) script();
    });
    auto container = unknown.query<IConnectionPointContainer>();
    fm::ComPtr<IConnectionPoint> point;
    ASSERT_EQ(container->FindConnectionPoint(events, point.put()), S_OK);
    DWORD cookie = 0;
    ASSERT_EQ(point->Advise(sink->unknown(), &cookie), S_OK);
    m_sinks.push_back({point, cookie});
  }
  void sinks_off() {
    for (auto& s : m_sinks) s.point->Unadvise(s.cookie);
    m_sinks.clear();
  }

  std::string name;
  fm::ComPtr<IUnknown> unknown;
  IID events{};
  fm::DispatchDriver driver;

 private:
  struct Sink {
    fm::ComPtr<IConnectionPoint> point;
    DWORD cookie;
  };
  std::vector<Sink> m_sinks;
};

class FlowScene {
 public:
  // with_loop_stack registers Nestbay first, so loops have entries, pump and see the quit flag.
  explicit FlowScene(bool with_loop_stack = false, bool user_mode = true) : box(user_mode) {
    if (with_loop_stack) {
      EXPECT_EQ(fm::testing::register_deliverables({"Nestbay"}), S_OK);
    }
  }
  ~FlowScene() {
    for (auto& b : m_blocks) b->sinks_off();
    for (auto& b : m_blocks) box.remove(b->name);
    fm::LoopStackResetApplicationQuit();
  }

  // Places a new block of this kind, named kind + n ("User1").
  Placed& add(const char* kind) {
    int n = 1;
    for (auto& b : m_blocks)
      if (fm::fold_name(std::string_view(b->name)).starts_with(fm::fold_name(std::string_view(kind)))) ++n;
    auto placed = std::make_unique<Placed>(kind, std::string(kind) + std::to_string(n));
    EXPECT_NE(box.add(placed->unknown.get(), placed->name), nullptr);
    m_blocks.push_back(std::move(placed));
    box.clear_trace();
    return *m_blocks.back();
  }

  // Places a block of this kind loaded from a stream.
  Placed& add_loaded(const char* kind, IStream* stream) {
    auto placed = std::make_unique<Placed>(kind, std::string(kind) + "Loaded" + std::to_string(m_blocks.size()));
    EXPECT_NE(box.add_from_stream(placed->unknown.get(), placed->name, stream), nullptr);
    m_blocks.push_back(std::move(placed));
    box.clear_trace();
    return *m_blocks.back();
  }
  fm::ComPtr<fm::ole::MemoryStream> save(const Placed& block) {
    auto stream = fm::ole::MemoryStream::create();
    EXPECT_EQ(box.site(block.name)->save(stream.get(), true), S_OK);
    stream->Seek(0, 0, nullptr);
    return stream;
  }

  std::string trace() const { return box.trace(); }
  std::string trace_named() const { return box.trace_named(); }
  void mark(const std::string& text) { box.record("", text); }

  fm::testing::TestContainer box;

 private:
  std::vector<std::unique_ptr<Placed>> m_blocks;
};

}  // namespace fmcore::testing
