// The forms tests' fixture: layout files written into the test's machine root, a control that records its
// life into one trace and persists through the unnamed stream (kind "Test.Recorder"), and a form class whose
// handlers are set per test.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/com/ClassRegistry.h"
#include "platform/ctl/Control.h"
#include "platform/forms/Form.h"
#include "platform/forms/Forms.h"
#include "platform/registry/Registry.h"
#include "platform/services/MachineRoot.h"

namespace formstest {

inline std::vector<std::string>& trace() {
  static std::vector<std::string> t;
  return t;
}
inline std::string joined() {
  std::string s;
  for (const std::string& e : trace()) s += (s.empty() ? "" : ", ") + e;
  return s;
}

inline constexpr CLSID CLSID_Recorder = fm::guid("{5C0E8B71-3A2D-4F60-9E1B-7D4C2A1F0B01}");
inline constexpr IID DIID_DRecorder = fm::guid("{5C0E8B72-3A2D-4F60-9E1B-7D4C2A1F0B01}");
inline constexpr IID DIID_DRecorderEvents = fm::guid("{5C0E8B73-3A2D-4F60-9E1B-7D4C2A1F0B01}");

// Records "<name> sited", "<name> loaded(<count>)" and "<name> gone" (when its site is taken away).
class Recorder final : public fm::ctl::Control<Recorder> {
 public:
  static inline int live = 0;
  Recorder() { ++live; }
  ~Recorder() override { --live; }

  static const fm::DispatchTable& dispatch_table() {
    using M = fm::Members<Recorder>;
    static const fm::DispatchTable table(DIID_DRecorder, "_DRecorder", {
        M::prop<&Recorder::get_Count, &Recorder::put_Count, VT_I4>("Count", 1),
        M::method<&Recorder::Ping, VT_EMPTY>("Ping", 2),
    });
    return table;
  }
  static const fm::EventTable& event_table() {
    static const fm::EventTable table(DIID_DRecorderEvents, "_DRecorderEvents", {{"Pinged", 1, {VT_I4}}});
    return table;
  }
  static const fm::ctl::ControlClass& control_class() {
    static const fm::CoclassDesc coclass{CLSID_Recorder, "Recorder", &dispatch_table(), &event_table(), nullptr};
    static const fm::ctl::ControlClass klass{&coclass, "Recorder",
                                             OLEMISC_SETCLIENTSITEFIRST | OLEMISC_INVISIBLEATRUNTIME, 0, {}};
    return klass;
  }
  void DoPropExchange(fm::ctl::PropExchange& px) override {
    fm::ctl::ExchangeVersion(px, 1, 0);
    PX_Long(px, "Count", m_count, 0);
    PX_String(px, "Label", m_label, "");
  }
  void OnSetClientSite() override {
    if (client_site()) {
      m_name = AmbientDisplayName();
      trace().push_back(m_name + " sited");
    } else {
      trace().push_back(m_name + " gone");
    }
  }
  void OnLoaded() override { trace().push_back(m_name + " loaded(" + std::to_string(m_count) + ")"); }

  HRESULT get_Count(LONG* out) { *out = m_count; return S_OK; }
  HRESULT put_Count(LONG v) { m_count = v; return S_OK; }
  HRESULT Ping() {
    FireEvent(1, m_count);
    return S_OK;
  }

  LONG m_count = 0;
  std::string m_label;
  std::string m_name;
};

// The stream of a Recorder with these settings, in hex as a layout file writes it.
std::string recorder_stream(LONG count, const std::string& label);

// A form class with handlers given by the test.
class TestForm final : public fm::forms::FormClass<TestForm> {
 public:
  using FormClass::FormClass;
};

class FormsFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    trace().clear();
    m_cookie = fm::add_class_object(CLSID_Recorder, &fm::create_instance<Recorder>);
    const std::string clsid = fm::guid_string(CLSID_Recorder);
    RegSetValueA(HKEY_CLASSES_ROOT, "Test.Recorder\\CLSID", REG_SZ, clsid.c_str(), static_cast<DWORD>(clsid.size()));
  }
  void TearDown() override {
    fm::forms::reset_forms_for_test();
    fm::revoke_class_object(m_cookie);
    EXPECT_EQ(Recorder::live, 0) << "a control outlived its form";
  }

  // Writes C:\forms\<name>.layout and answers its Windows path.
  static std::string write_layout(const std::string& name, const std::string& text) {
    const std::string path = "C:\\forms\\" + name + ".layout";
    const auto host = fm::map_path(path);
    std::filesystem::create_directories(host.parent_path());
    std::ofstream(host, std::ios::binary) << text;
    return path;
  }
  // Declares a TestForm class under name with that layout; returns its shared instance.
  static TestForm* declare(const std::string& name, const std::string& layout_text) {
    const std::string path = layout_text.empty() ? std::string() : write_layout(name, layout_text);
    fm::forms::register_form_class(
        name, [name, path] { return fm::ComPtr<fm::forms::Form>(fm::make_object<TestForm>(name, path)); });
    return fm::forms::form_as<TestForm>(name);
  }

 private:
  DWORD m_cookie = 0;
};

}  // namespace formstest
