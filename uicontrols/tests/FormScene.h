// A form of FmUICtls controls (and any others) loaded from its layout in the test's machine root, every event of
// every control in one trace; a Wire1 on it initialises the diagram at Load.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/com/Events.h"
#include "platform/forms/Form.h"
#include "platform/forms/Forms.h"
#include "platform/forms/Choices.h"
#include "platform/forms/Intrinsics.h"
#include "platform/forms/LateBound.h"
#include "platform/forms/UserControl.h"
#include "platform/registry/Registry.h"
#include "platform/services/MachineRoot.h"
#include "platform/win/Messages.h"
#include "testing/Deliverables.h"

namespace fmui::testing {

using fm::ComPtr;
using fm::Variant;

class Window final : public fm::forms::FormClass<Window> {
 public:
  using FormClass::FormClass;
};

// Every event of every control of the form, "Check1.DataReady" or "User1.ErrorOut(0,"No Errors")" (objects left
// out, by-reference values looked through).
struct FormScene : ::testing::Test {
  std::vector<fm::EventConnection> sinks;
  std::vector<std::string> seen;
  Window* form = nullptr;
  // Runs before the form loads: the place for the test's own handlers.
  std::function<void()> before_load;

  void SetUp() override {
    fm::reg::DeferredWrites batch;
    ASSERT_EQ(fm::testing::register_deliverables({"Nestbay", "FmCore", "Wire", "FmUICtls"}), S_OK);
  }
  void TearDown() override {
    sinks.clear();
    fm::forms::reset_forms_for_test();
  }

  static std::string argument(const VARIANT& a) {
    Variant v;
    VariantCopyInd(&v, &a);
    if (v.vt == VT_BOOL) return v.boolVal ? "True" : "False";
    if (v.vt == VT_BSTR) return "\"" + fm::bstr_to_utf8(v.bstrVal) + "\"";
    if (v.vt == VT_EMPTY) return "Empty";
    return v.to_text().value_or("?");
  }
  void listen(const std::string& name, IUnknown* control) {
    ComPtr<ITypeInfo> info = fm::source_type_info(control);
    sinks.push_back(fm::connect_events(control, [this, name, info](DISPID id, DISPPARAMS* p) {
      std::string text = name + "." + fm::member_name(info.get(), id);
      std::string args;
      for (UINT i = p ? p->cArgs : 0; i-- > 0;) {
        const VARTYPE base = p->rgvarg[i].vt & ~VT_BYREF;
        if (base == VT_DISPATCH || base == VT_UNKNOWN) continue;
        args += (args.empty() ? "" : ",") + argument(p->rgvarg[i]);
      }
      seen.push_back(args.empty() ? text : text + "(" + args + ")");
    }));
  }

  // The form from its layout; its Load listens to every control and initialises the diagram on Wire1, whose
  // deferred start the next pump runs. The trace then starts empty unless the start is kept in it.
  void start(const std::string& controls, bool keep_start = false) {
    const std::string path = "C:\\Pulsara\\Form3.layout";
    const auto file = fm::map_path(path);
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << "Form Form3\n" << controls << "End\n";
    fm::forms::register_form_class("Form3", [path] { return ComPtr<fm::forms::Form>(fm::make_object<Window>("Form3", path)); });
    form = fm::forms::form_as<Window>("Form3");
    form->on("Form_Load", [this](fm::forms::EventArgs&) {
      for (const ComPtr<IDispatch>& x : form->controls()) {
        Variant object = fm::forms::get(x, "Object");
        listen(fm::forms::get(x, "Name").to_text().value_or("?"), object.pdispVal);
      }
      if (form->control("Wire1")) fm::forms::call(form->control("Wire1"), "Initialize");
    });
    if (before_load) before_load();
    ASSERT_EQ(form->Load(), S_OK) << form->load_error();
    fm::pump_pending();
    if (!keep_start) seen.clear();
  }
  std::string trace() {
    std::string out;
    for (const std::string& s : seen) out += (out.empty() ? "" : ", ") + s;
    seen.clear();
    return out;
  }
  template <class C>
  C* inner(const char* control, const char* constituent) {
    return fm::forms::constituent_as<C>(form->control(control).get(), constituent);
  }
  fm::forms::CheckBox* check1(const char* name) { return inner<fm::forms::CheckBox>(name, "Check1"); }
};

inline std::string control(const char* kind, const char* name, const std::string& items = {}) {
  return std::string("  Begin ") + kind + " " + name + "\n" + items + "  End\n";
}
inline std::string wire(const char* name, const char* source, const char* sink) {
  return std::string("  Begin WIRE.WireCtrl.1 ") + name + "\n    Source = \"" + source + "\"\n    Sink = \"" + sink +
         "\"\n  End\n";
}

}  // namespace fmui::testing
