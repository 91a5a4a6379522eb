// A headless container for tests: hosts controls in design or run mode, gives each its client site before its
// settings load, and records every event the controls fire (with its arguments) and every bound-property notice
// into one trace that tests compare as text:
//
//   fm::testing::TestContainer box;                  // run mode
//   box.add(block.get(), "User1");
//   ... put, call ...
//   EXPECT_EQ(box.trace(), "RunBlock, StatusReady, ErrorOut(self,0,\"No Errors\"), ControlOut");
//
// Arguments: numbers as numbers, texts in quotes, Booleans True/False (other 16-bit values as numbers), the
// firing control (or its extender) as self, another hosted control by its name, other objects as object, a null
// object as Nothing, by-reference arguments as &value. A notice reads OnChanged(dispid).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/com/Events.h"
#include "platform/ole/Container.h"

namespace fm::testing {

class TestContainer {
 public:
  explicit TestContainer(bool user_mode = true);
  ~TestContainer();
  TestContainer(const TestContainer&) = delete;
  TestContainer& operator=(const TestContainer&) = delete;

  ole::Container& container() { return *m_container; }
  HWND window() const { return m_window; }
  void set_user_mode(bool run_mode) { m_container->set_user_mode(run_mode); }

  // Sites the control (client site first), connects the recorders, then loads it: new settings, a bag or a
  // stream; then gives it its placed size (see sized()). load_result() tells how the load went. Returns the site
  // (nullptr when placing failed).
  ole::Site* add(IUnknown* control, std::string name, int index = -1);
  ole::Site* add_from_bag(IUnknown* control, std::string name, IPropertyBag* bag, int index = -1);
  ole::Site* add_from_stream(IUnknown* control, std::string name, IStream* stream, int index = -1);
  HRESULT load_result() const { return m_load_result; }
  // The next control added is placed width x height twips, as a form's layout places it: it takes that size
  // as its extent once it has loaded (a user control hears Resize). Without it a control keeps its own size.
  TestContainer& sized(float width, float height) {
    m_next_size = {width, height};
    return *this;
  }
  // Our own classes by their object pointer (their IUnknown is unknown()).
  template <class T>
    requires requires(T* t) { t->unknown(); }
  ole::Site* add(T* control, std::string name, int index = -1) {
    return add(control->unknown(), std::move(name), index);
  }
  template <class T>
    requires requires(T* t) { t->unknown(); }
  ole::Site* add_from_bag(T* control, std::string name, IPropertyBag* bag, int index = -1) {
    return add_from_bag(control->unknown(), std::move(name), bag, index);
  }
  template <class T>
    requires requires(T* t) { t->unknown(); }
  ole::Site* add_from_stream(T* control, std::string name, IStream* stream, int index = -1) {
    return add_from_stream(control->unknown(), std::move(name), stream, index);
  }
  // Takes a control out (SetClientSite(NULL) first).
  void remove(std::string_view name);

  ole::Site* site(std::string_view name) const { return m_container->find(name); }
  ComPtr<IDispatch> extender(std::string_view name) const;
  // The control's modified flag (IPersistStreamInit::IsDirty).
  bool modified(std::string_view name) const;
  // Clears it (the control saves into a scratch stream, as a container does when it stores the window).
  void clear_modified(std::string_view name);

  // A control drawn (IViewObject::Draw, so OnDraw) into a 32-bit memory picture of width x height pixels.
  class Picture {
   public:
    Picture(int width, int height);
    ~Picture();
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
    HDC dc() const { return m_dc; }
    COLORREF pixel(int x, int y) const;

   private:
    HDC m_dc;
    HBITMAP m_bitmap;
    HGDIOBJ m_old;
  };
  std::unique_ptr<Picture> draw(std::string_view name, int width, int height) const;

  // The trace: entries joined with ", ".
  std::string trace() const;
  // Entries of one control only.
  std::string trace(std::string_view name) const;
  // Entries prefixed with the control's name: "Count1.ControlOut".
  std::string trace_named() const;
  std::vector<std::string> entries() const;
  void clear_trace() { m_entries.clear(); }

  // Used by the recorders.
  void record(const std::string& control, std::string entry) { m_entries.push_back({control, std::move(entry)}); }
  std::string describe_argument(const VARIANT& arg, IUnknown* firer) const;

 private:
  struct Entry {
    std::string control;
    std::string text;
  };
  struct Connection {
    std::string control;
    ComPtr<IConnectionPoint> point;
    DWORD cookie;
  };
  ole::Site* place(IUnknown* control, std::string name, int index);
  void connect(IUnknown* control, const std::string& name);
  void disconnect(const std::string& name);

  ComPtr<ole::Container> m_container;
  HWND m_window = nullptr;
  std::vector<Entry> m_entries;
  std::vector<Connection> m_connections;
  HRESULT m_load_result = S_OK;
  std::optional<std::pair<float, float>> m_next_size;
};

}  // namespace fm::testing
