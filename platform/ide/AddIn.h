// The add-in "Flowmesh.Connect": its connected flag, and while that is exactly TRUE it tells the designer
// (through IFlowmesh, late-bound) what the user changed on the forms.
#pragma once

#include <string>

#include "platform/com/Dispatch.h"

namespace fm::ide {

class Component;
class IdeControl;

class AddIn final : public DispatchObject<AddIn> {
 public:
  static const DispatchTable& dispatch_table();

  bool connected() const { return m_connected == VARIANT_TRUE; }
  VARIANT_BOOL flag() const { return m_connected; }

  HRESULT get_ProgId(BSTR* out);
  HRESULT get_Connect(VARIANT_BOOL* out);
  HRESULT put_Connect(VARIANT_BOOL value);

  // What the IDE reports.
  void form_activated(Component& form);
  void control_added(Component& form, IdeControl& control);
  void control_removed(Component& form, const std::string& symbol);
  void control_renamed(const std::string& old_symbol, const std::string& new_symbol);
  void form_renamed(const std::string& new_name, const std::string& old_name);
  void selection_changed(const std::string& symbol, bool selected);

 private:
  // The IDE's designer as IFlowmesh; null without one.
  ComPtr<IDispatch> designer() const;
  void call(const char* member, std::initializer_list<Variant> args);
  VARIANT_BOOL m_connected = VARIANT_FALSE;
};

// "Form1.User1", "Form1.Label1^2" for element 2 of an array.
std::string symbol_name(const std::string& form, const std::string& control, int index);

}  // namespace fm::ide
