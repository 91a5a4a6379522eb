// The open project's objects: the project, its components collection, its components (forms and the designer)
// with their form designers, controls and properties. Each is dispatchable by the member numbers README.md lists.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/com/Dispatch.h"
#include "platform/forms/Form.h"
#include "platform/forms/Layout.h"
#include "platform/ide/Ide.h"
#include "platform/ole/Container.h"

namespace fm::ide {

class FormDesigner;
class IdeControl;

class Component final : public DispatchObject<Component> {
 public:
  static const DispatchTable& dispatch_table();
  Component(LONG type, std::string name) : m_type(type), m_name(std::move(name)) {}

  LONG type() const { return m_type; }
  const std::string& name() const { return m_name; }
  forms::Form* form() const { return m_form.get(); }
  void set_form(ComPtr<forms::Form> form) { m_form = std::move(form); }
  IUnknown* designer_object() const { return m_designer.get(); }
  void set_designer_object(ComPtr<IUnknown> designer) { m_designer = std::move(designer); }
  // The design-mode container the designer is sited in.
  void set_designer_host(ComPtr<ole::Container> host) { m_host = std::move(host); }
  ole::Container* designer_host() const { return m_host.get(); }
  void set_designer_site(ComPtr<ole::Site> site) { m_site = std::move(site); }
  ole::Site* designer_site() const { return m_site.get(); }
  FormDesigner* form_designer();
  bool designer_window_visible() const { return m_window_visible; }
  void set_designer_window_visible(bool visible) { m_window_visible = visible; }
  // The code module's lines (1-based in its members).
  std::vector<std::string>& code() { return m_code; }
  void release_objects();

  HRESULT get_Name(BSTR* out);
  HRESULT put_Name(BSTR value);
  HRESULT get_Type(LONG* out);
  HRESULT get_Designer(IDispatch** out);
  HRESULT Activate();
  HRESULT get_CodeModule(IDispatch** out);
  HRESULT get_Properties(IDispatch** out);  // a form's ScaleWidth and ScaleHeight
  HRESULT get_Modified(LONG* out);
  HRESULT put_Modified(LONG value);
  HRESULT get_DesignerWindow(IDispatch** out);

 private:
  LONG m_type;
  std::string m_name;
  ComPtr<forms::Form> m_form;
  ComPtr<IUnknown> m_designer;
  ComPtr<ole::Container> m_host;
  ComPtr<ole::Site> m_site;
  ComPtr<FormDesigner> m_form_designer;
  ComPtr<IDispatch> m_window;
  bool m_window_visible = true;
  LONG m_modified = 0;
  std::vector<std::string> m_code;
};

// What the IDE shows of one placed control: its properties by name, its selection, the control itself.
class IdeControl final : public DispatchObject<IdeControl> {
 public:
  static const DispatchTable& dispatch_table();
  IdeControl(ComPtr<Component> component, ComPtr<IDispatch> extender)
      : m_component(std::move(component)), m_extender(std::move(extender)) {}

  IDispatch* extender() const { return m_extender.get(); }
  Component* component() const { return m_component.get(); }
  bool selected() const { return m_selected; }
  void set_selected(bool on) { m_selected = on; }
  std::string name() const;
  int index() const;

  HRESULT get_Properties(IDispatch** out);
  HRESULT get_Selected(VARIANT_BOOL* out);
  HRESULT put_Selected(VARIANT_BOOL value);
  HRESULT get_ControlObject(IDispatch** out);

 private:
  ComPtr<Component> m_component;
  ComPtr<IDispatch> m_extender;
  bool m_selected = false;
};

// The designer of a form component {0002E11B-...}: its controls and selection.
class FormDesigner final : public DispatchObject<FormDesigner> {
 public:
  static const DispatchTable& dispatch_table();
  explicit FormDesigner(Component* component) : m_component(component) {}

  // One IdeControl per extender, the same object each time; null for a control the form does not hold.
  ComPtr<IdeControl> control_of(IDispatch* extender);
  std::vector<ComPtr<IdeControl>> controls();
  // Adds a control of a kind (ProgID or "Library.Coclass") named after its class with the lowest free number.
  HRESULT add(std::string_view kind, ComPtr<IdeControl>* out);
  HRESULT remove(IdeControl* control);
  void clear_selection();
  void detach() { m_component = nullptr; }
  // The form's controls went (the form is reloaded): their IDE objects go too.
  void forget_controls() { m_controls.clear(); }
  // The selected controls onto the clipboard as their layout text; whether it holds such a copy; the copy's
  // controls made here (a name that is taken gets its class's next free number), settings and tag carried.
  HRESULT copy_selection();
  bool can_paste() const;
  HRESULT paste();

  HRESULT get_VBControls(IDispatch** out);
  HRESULT get_SelectedVBControls(IDispatch** out);
  HRESULT get_VBComponent(IDispatch** out);
  HRESULT get_CanPaste(VARIANT_BOOL* out);
  HRESULT Paste();
  HRESULT SelectAll();

 private:
  HRESULT place(forms::LayoutControl& c, ComPtr<IdeControl>* out);
  Component* m_component;  // the component owns this designer
  std::map<IUnknown*, ComPtr<IdeControl>> m_controls;
};

class Project final : public DispatchObject<Project> {
 public:
  static const DispatchTable& dispatch_table();
  explicit Project(const ProjectSpec& spec);

  const std::string& name() const { return m_spec.name; }
  const std::string& folder() const { return m_spec.folder; }
  // "<folder>\<name>.dgm".
  std::string diagram_file() const;
  const std::vector<ComPtr<Component>>& components() const { return m_components; }
  // By name without case; null when there is none.
  Component* component(std::string_view name) const;
  Component* form_component(std::string_view name) const;
  Component* designer_component() const;
  HRESULT add_component(ComPtr<Component> c);
  HRESULT remove_component(Component* c);
  const ProjectSpec& spec() const { return m_spec; }
  // Classes accepted into the project by member 9 ("{CLSID}" texts).
  const std::vector<std::string>& classes() const { return m_classes; }
  void release_objects();

  HRESULT get_Name(BSTR* out);
  HRESULT get_VBComponents(IDispatch** out);
  HRESULT AddClass(BSTR clsid_text, const VARIANT& unused);

 private:
  ProjectSpec m_spec;
  std::vector<ComPtr<Component>> m_components;
  std::vector<std::string> m_classes;
  ComPtr<IDispatch> m_collection;
};

}  // namespace fm::ide
