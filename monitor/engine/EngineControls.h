// The one way the engine's stages reach the windows: each read of an option or a block and each write of a
// display, an output or a block is a named operation here. LiveControls works on the loaded windows, late-bound;
// RecordingControls answers scripted reads and keeps every write in one trace, for tests of a stage alone.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/com/Dispatch.h"

namespace pulsara {

// A control of one of the program's windows: "Form4.CheckBox2", an element of a control array "Form4.Text13(0)".
struct ControlName {
  const char* form;
  const char* name;
  int index = -1;
  std::string text() const;
};

// The controls the stages name.
namespace controls {
inline constexpr ControlName User1{"Form1", "User1"};
inline constexpr ControlName User2{"Form1", "User2"};
inline constexpr ControlName User3{"Form1", "User3"};
inline constexpr ControlName User4{"Form1", "User4"};
inline constexpr ControlName User5{"Form1", "User5"};
inline constexpr ControlName MotionRejection{"Form4", "CheckBox2"};
}  // namespace controls

class EngineControls {
 public:
  virtual ~EngineControls() = default;

  // ---- Options --------------------------------------------------------------------------------------------
  // Motion rejection: the monitor window's check-box block.
  bool motion_rejection() { return read(controls::MotionRejection, "Value").to_bool().value_or(false); }

  // ---- Blocks, displays -------------------------------------------------------------------------------------
  void put_value(const ControlName& block, const fm::Variant& value) { write(block, "Value", value); }
  void set_text(const ControlName& box, std::string_view text) { write(box, "Text", fm::Variant(text)); }
  void put_scope_data(const ControlName& scope, const fm::Variant& data) { write(scope, "Data", data); }

  // One write as a trace line: "Form1.Text11.Text = 12.5"; an array by its type and bounds.
  static std::string describe(const ControlName& control, std::string_view member, const VARIANT& value);

 protected:
  virtual fm::Variant read(const ControlName& control, const char* member) = 0;
  virtual void write(const ControlName& control, const char* member, const fm::Variant& value) = 0;
};

// On the loaded windows: each control and member is looked up once, on first use (every window has loaded by
// then), and called by its DISPID afterwards. A failed call raises the runtime error of the late-bound call.
class LiveControls final : public EngineControls {
 protected:
  fm::Variant read(const ControlName& control, const char* member) override;
  void write(const ControlName& control, const char* member, const fm::Variant& value) override;

 private:
  struct Bound {
    fm::ComPtr<IDispatch> object;
    DISPID dispid = DISPID_UNKNOWN;
  };
  const Bound& bind(const ControlName& control, const char* member);
  std::map<std::string, Bound> m_bound;  // "Form1.Text11.Text"
};

// For tests: reads answer what was scripted (VT_EMPTY when nothing was), writes go to the trace.
class RecordingControls final : public EngineControls {
 public:
  void script(const ControlName& control, std::string_view member, fm::Variant value);
  // The writes in order, ", " between them.
  std::string trace() const;
  const std::vector<std::string>& writes() const { return m_writes; }

 protected:
  fm::Variant read(const ControlName& control, const char* member) override;
  void write(const ControlName& control, const char* member, const fm::Variant& value) override;

 private:
  std::map<std::string, fm::Variant> m_scripted;
  std::vector<std::string> m_writes;
};

}  // namespace pulsara
