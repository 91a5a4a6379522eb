// flowdemo: the first wired flow. Two forms are loaded from layout files: on Form1 a Timer block ticks and a Wire
// carries its LoopIndex to User1, whose host handler makes a block of samples (4 x 217 R4) its Value; a Wire on
// Form2 carries that block to User2. Initialize starts the diagram from the next message loop, which then
// runs on the real clock for a few seconds. The demo prints the event trace of the first tick and, each second,
// what flowed. Uses $FLOWMESH_ROOT, else the build's own root (where the build registered the deliverables).
//
//   flowdemo [seconds] [--development-host]
// The option runs the forms under the development host, where the diagram debugger starts when HKCU
// "Software\Brightwell\Flowmesh" "DebuggerEnable" is set in that root.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "platform/com/ClassRegistry.h"
#include "platform/com/Events.h"
#include "platform/com/SafeArray.h"
#include "platform/forms/Form.h"
#include "platform/forms/Forms.h"
#include "platform/forms/LateBound.h"
#include "platform/forms/Runtime.h"
#include "platform/services/Files.h"
#include "platform/services/MachineRoot.h"
#include "platform/win/Clock.h"
#include "platform/win/Messages.h"

namespace {

using fm::ComPtr;
using fm::Variant;

// The link /proc/self/exe leads to the running program, and its directory's parent counts as the
// build directory: /b/bin/flowdemo gives /b. If the link cannot be read, the result is ".", so
// root and lib are then looked up from the working directory.
std::filesystem::path build_dir() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path(".") : exe.parent_path().parent_path();
}

// The control names here are used again as plain strings in main, in handler names such as
// "User1_RunBlock" and count keys such as "Timer1.StatusReady", so a rename has to be made in both
// places.
const char* const kForm1 = R"(Form Form1
  Caption = "Flow demo: source"
  Begin FmCore.Timer.1 Timer1
    Interval = 100!
  End
  Begin FmCore.User.1 User1
  End
  Begin WIRE.WireCtrl.1 Wire1
    Source = "Form1.Timer1.StatusReady:LoopIndex"
    Sink = "Form1.User1.InputX"
  End
End
)";

// Wire2 takes its source from a control on the other form, so the two layouts depend on each
// other's form and control names.
const char* const kForm2 = R"(Form Form2
  Caption = "Flow demo: sink"
  Begin FmCore.User.1 User2
  End
  Begin WIRE.WireCtrl.1 Wire2
    Source = "Form1.User1.StatusReady:Value"
    Sink = "Form2.User2.InputX"
  End
End
)";

// An array gives its element counts joined by " x ", with dimensions numbered from 1: the demo's
// block reads "4 x 217 R4". Anything else, a null array included, goes to fm::describe.
std::string shape(const VARIANT& v) {
  if (!(v.vt & VT_ARRAY) || !v.parray) return fm::describe(v);
  const fm::SafeArray a = fm::SafeArray::copy_of(v.parray);
  std::string text;
  for (UINT d = 1; d <= a.dims(); ++d) text += (d > 1 ? " x " : "") + std::to_string(a.count(d));
  return text + (a.vartype() == VT_R4 ? " R4" : " array");
}

// The key is control name and event name without the form, so control names must differ between
// the two forms or their counts would run together.
struct Counts {
  std::map<std::string, long> events;
  std::string last_shape;
};

// Adds no behaviour of its own: main attaches the handlers with on().
class DemoForm final : public fm::forms::FormClass<DemoForm> {
 public:
  using FormClass::FormClass;
};

bool registered(const char16_t* prog_id) {
  CLSID clsid{};
  return SUCCEEDED(CLSIDFromProgID(prog_id, &clsid));
}

}  // namespace

int main(int argc, char** argv) {
  // Has to come before the first registry or path lookup, since both the class probes and map_path
  // below work against the machine root.
  if (!std::getenv("FLOWMESH_ROOT")) fm::set_machine_root(build_dir() / "root");
  double seconds = 3.0;
  bool development_host = false;
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--development-host") development_host = true;
    else seconds = std::atof(argv[i]);
  }
  const HRESULT init = OleInitialize(nullptr);
  std::printf("flowdemo: a Timer block drives User blocks through Wires (machine root %s)\n",
              fm::machine_root().string().c_str());

  // Each library is probed through one ProgID, and only one whose probe fails is registered, so a
  // root that is already set up is left as it is.
  for (const char* lib : {"Nestbay", "FmCore", "Wire"}) {
    const char16_t* probe = std::string_view(lib) == "Wire" ? u"WIRE.WireCtrl.1"
                            : std::string_view(lib) == "FmCore" ? u"FmCore.User.1"
                                                                : u"LoopStackManager.LoopStackManager.2";
    if (registered(probe)) continue;
    const auto path = build_dir() / "lib" / (std::string(lib) + ".so");
    std::printf("registering %s\n", path.string().c_str());
    if (FAILED(fm::register_library(path.string()))) {
      std::fprintf(stderr, "flowdemo: %s could not be registered\n", path.string().c_str());
      return 1;
    }
  }

  // The layouts are written anew on each run, under the same Windows names that the form factories
  // below pass to DemoForm.
  for (auto [name, text] : {std::pair{"Form1", kForm1}, std::pair{"Form2", kForm2}}) {
    const auto host = fm::map_path(std::string("C:\\Flowdemo\\") + name + ".layout");
    std::filesystem::create_directories(host.parent_path());
    if (fm::replace_file_atomically(host, text) != 0) {
      std::fprintf(stderr, "flowdemo: cannot write %s\n", host.string().c_str());
      return 1;
    }
  }

  // The event callbacks hold references to these locals. The connections are declared last, so
  // that an early return destroys them first.
  Counts counts;
  bool tracing = false;
  std::vector<std::string> first_tick;
  std::vector<fm::EventConnection> listeners;
  auto listen = [&](fm::forms::Form* form) {
    for (const ComPtr<IDispatch>& x : form->controls()) {
      const std::string name = fm::forms::get(x, "Name").to_text().value_or("?");
      Variant obj = fm::forms::get(x, "Object");
      ComPtr<IUnknown> control(obj.vt == VT_DISPATCH ? obj.pdispVal : nullptr);
      ComPtr<ITypeInfo> info = fm::source_type_info(control.get());
      // Name and info are captured by copy because they end with each pass of the loop, while the
      // callback lives on in listeners.
      listeners.push_back(fm::connect_events(control.get(), [&, name, info](DISPID id, DISPPARAMS* p) {
        const std::string event = name + "." + fm::member_name(info.get(), id);
        ++counts.events[event];
        if (tracing) {
          std::string text = event;
          if (p && p->cArgs == 1) text += "(" + shape(p->rgvarg[0]) + ")";
          first_tick.push_back(text);
        }
      }));
    }
  };

  if (development_host) fm::forms::start_host(fm::forms::HostMode::DevelopmentHost);
  fm::forms::register_form_class("Form1", [] {
    return ComPtr<fm::forms::Form>(fm::make_object<DemoForm>("Form1", "C:\\Flowdemo\\Form1.layout"));
  });
  fm::forms::register_form_class("Form2", [] {
    return ComPtr<fm::forms::Form>(fm::make_object<DemoForm>("Form2", "C:\\Flowdemo\\Form2.layout"));
  });
  DemoForm* form1 = fm::forms::form_as<DemoForm>("Form1");
  DemoForm* form2 = fm::forms::form_as<DemoForm>("Form2");
  // The order matters: Form1's listeners are connected first, then Form2 is loaded so that Wire2
  // and User2 exist, and only then does Initialize start the flow. Started earlier, the first
  // events could go uncounted.
  form1->on("Form_Load", [&](fm::forms::EventArgs&) {
    listen(form1);
    fm::forms::load("Form2");
    fm::forms::call(form1->control("Wire1"), "Initialize");
  });
  form2->on("Form_Load", [&](fm::forms::EventArgs&) { listen(form2); });
  // The host's handler: each tick becomes one block of samples, [channel, sample] = 4 x 217.
  form1->on("User1_RunBlock", [&](fm::forms::EventArgs&) {
    const LONG tick = fm::forms::get(form1->control("User1"), "InputX").to_i4().value_or(0);
    fm::SafeArray block = fm::SafeArray::create(VT_R4, {{4, 0}, {217, 0}});
    auto samples = block.elements<float>();
    // The samples encode their tick: tick 3 fills the 868 elements with 3.000 up to 3.867 in
    // storage order.
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<float>(tick) + i / 1000.0f;
    fm::forms::put(form1->control("User1"), "Value", Variant(std::move(block)));
  });
  form2->on("User2_RunBlock", [&](fm::forms::EventArgs&) {
    counts.last_shape = shape(fm::forms::get(form2->control("User2"), "InputX"));
  });

  // Loading comes after all handlers are attached, because Form_Load does the connecting and
  // starting.
  if (FAILED(form1->Load())) {
    std::fprintf(stderr, "flowdemo: Form1 did not load: %s\n", form1->load_error().c_str());
    return 1;
  }

  fm::clock_set_real();
  const std::int64_t start = fm::clock_now_us();
  std::int64_t next_report = start + 1'000'000;
  long last_chunks = 0;
  int second = 0;
  bool printed_first = false;
  for (;;) {
    const std::int64_t now = fm::clock_now_us();
    tracing = !printed_first && counts.events["Timer1.StatusReady"] == 1;
    MSG m;
    bool any = false;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
      any = true;
      if (m.message == WM_QUIT) break;
      DispatchMessage(&m);
      if (!printed_first && counts.events["Timer1.StatusReady"] == 1) tracing = true;
      // The latch printed_first keeps the trace from being printed or recorded again.
      if (!printed_first && counts.events["Timer1.StatusReady"] >= 2) {
        tracing = false;
        printed_first = true;
        std::printf("the first tick:\n");
        for (const std::string& line : first_tick) std::printf("  %s\n", line.c_str());
      }
    }
    // The due time moves by a fixed second rather than from now, so late passes add no drift. This
    // check stands before the end check: with the default 3 seconds, the third report is still
    // printed before the loop stops.
    if (now >= next_report) {
      const long chunks = counts.events["User2.RunBlock"];
      std::printf("second %d: %ld ticks so far, %ld blocks reached User2 this second (%s)\n", ++second,
                  counts.events["Timer1.StatusReady"], chunks - last_chunks, counts.last_shape.c_str());
      last_chunks = chunks;
      next_report += 1'000'000;
    }
    if (now - start >= static_cast<std::int64_t>(seconds * 1e6)) break;
    // Sleeps only when the queue was empty, so waiting messages are not delayed and an idle loop
    // does not spin.
    if (!any) fm::clock_sleep_us(2'000);
  }

  std::printf("events in all:\n");
  for (const auto& [event, n] : counts.events) std::printf("  %-22s %ld\n", event.c_str(), n);
  // Disconnects before the forms go, so that unloading them adds nothing to the counts just
  // printed.
  listeners.clear();
  fm::forms::unload("Form2");
  fm::forms::unload("Form1");
  if (init == S_OK) OleUninitialize();
  std::printf("done\n");
  return 0;
}
