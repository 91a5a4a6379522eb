// A form: one window of a program, created from its layout file. It is a top-level window and the OLE container
// of its controls; its own object (Name, Caption, Enabled, Visible, position, Controls, Show, Hide) is the first
// object the container enumerates, which is how a Wire finds the form that holds it.
//
// A program's window is a class derived from Form, with its handlers bound by control and event name:
//
//   class MainMenu final : public fm::forms::FormClass<MainMenu> {
//    public:
//     MainMenu() : FormClass("Form5", "C:\\Pulsara\\Form5.layout") {
//       on("Form_Load", &MainMenu::Form_Load);
//       on("Command1_Click", &MainMenu::Command1_Click);
//       on("Label11", "Click", &MainMenu::Label11_Click);   // a control array: args.index tells the element
//     }
//     void Form_Load() { ... }
//     void Command1_Click() { ... }
//     void Label11_Click(fm::forms::EventArgs& args) { ... }
//   };
//
// Handlers connect to each control once its settings have loaded (its events are frozen while it loads, so what
// it raises then reaches nobody) and it has its placed size; they come before any sink connected later (a Wire
// binds at Initialize). Form events: Initialize (before a load), Load,
// Activate, QueryUnload(Cancel, UnloadMode), Unload(Cancel), Terminate (after the controls are gone).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/Dispatch.h"
#include "platform/com/Events.h"
#include "platform/ole/Container.h"
#include "platform/forms/Typing.h"
#include "platform/ole/PropertyBag.h"

namespace fm::forms {

class Form;
class ControlsCollection;
class CommandButton;
struct LayoutControl;
struct Layout;

// What a handler receives. Arguments are numbered in the order written (0 is the first).
struct EventArgs {
  Form* form = nullptr;
  std::string control;  // "Command1"; "Form" for the form's own events
  std::string event;    // "Click"
  int index = -1;       // the element of a control array, else -1
  DISPPARAMS* params = nullptr;

  std::size_t count() const { return params ? params->cArgs : 0; }
  // A copy of argument i (by-reference arguments looked through); VT_EMPTY when there is none.
  Variant arg(std::size_t i) const;
  // Writes a by-reference argument (Cancel = True); false when it is not passed by reference.
  bool set(std::size_t i, const Variant& value) const;
};

using Handler = std::function<void(EventArgs&)>;

enum class FormState { Unloaded, Loading, Loaded };

// A layout carried in the program's own code (a dialog of a deliverable), in the layout-file format.
struct LayoutText {
  std::string text;
};

// Show's style and QueryUnload's reasons.
constexpr int kModeless = 0;
constexpr int kModal = 1;
enum UnloadMode : SHORT { kFormControlMenu = 0, kFormCode = 1, kAppWindows = 2, kAppTaskManager = 3 };

// DISPIDs of the form's own members (controls by name come after kFirstControlDispid).
enum FormDispid : DISPID {
  kFormVisible = 0x68000002,
  kFormLeft = 0x68000003,
  kFormTop = 0x68000004,
  kFormWidth = 0x68000005,
  kFormHeight = 0x68000006,
  kFormControls = 0x68000007,
  kFormShow = 0x68000010,
  kFormHide = 0x68000011,
  kFirstControlDispid = 0x68100000,
};

class Form : public ComObject<IDispatch> {
 public:
  // layout: a Windows path in the machine root ("C:\Pulsara\Form1.layout"), a host path starting with '/'
  // (a program's own files), or empty for a form without controls.
  Form(std::string name, std::string layout);
  Form(std::string name, LayoutText layout);
  ~Form() override;

  // ---- Handlers -------------------------------------------------------------------------------------------
  void on(std::string control, std::string event, Handler handler);
  // "Command1_Click": the part after the last '_' is the event.
  void on(std::string_view control_event, Handler handler);
  template <class T>
  void on(std::string control, std::string event, void (T::*fn)(EventArgs&)) {
    T* self = static_cast<T*>(this);
    on(std::move(control), std::move(event), Handler([self, fn](EventArgs& a) { (self->*fn)(a); }));
  }
  template <class T>
  void on(std::string control, std::string event, void (T::*fn)()) {
    T* self = static_cast<T*>(this);
    on(std::move(control), std::move(event), Handler([self, fn](EventArgs&) { (self->*fn)(); }));
  }
  template <class T, class Fn>
    requires std::is_member_function_pointer_v<Fn T::*>
  void on(std::string_view control_event, Fn T::*fn) {
    const std::size_t cut = control_event.rfind('_');
    on(std::string(control_event.substr(0, cut == std::string_view::npos ? 0 : cut)),
       std::string(control_event.substr(cut == std::string_view::npos ? 0 : cut + 1)), fn);
  }

  // ---- Life cycle -----------------------------------------------------------------------------------------
  // Creates the window and every control of the layout (sited, handlers connected, settings loaded), then runs
  // Load. A form that is loading or loaded is left as it is. On a layout or control error nothing of the form
  // stays; the error is load_error() and is reported as a runtime error.
  HRESULT Load();
  // Loads when needed; the first control in tab order that can take the focus gets it when none has it. Modal
  // runs a nested loop until the form is hidden or unloaded; a dialog form goes through the dialog responder
  // instead (kind "Form", its caption; text its name): each answer is what the user does while it is up, OK
  // pressing the Default button, Cancel the Cancel button (or closing it when there is none), IDCLOSE the title
  // bar's close; a script may also work the controls from the responder's handler. A form still up after an
  // answer asks again; after 64 answers it is hidden.
  HRESULT Show(int style = kModeless);
  HRESULT Hide();
  // QueryUnload, Unload (either may cancel: S_FALSE), then the controls go in reverse order, then Terminate.
  // While a handler of this form runs, the controls go when it returns. forced: the program is ending, a
  // cancel is not heeded. An Unload from inside QueryUnload or Unload does nothing.
  HRESULT Unload(UnloadMode mode = kFormCode, bool forced = false);

  FormState state() const { return m_state; }
  bool loaded() const { return m_state != FormState::Unloaded; }
  const std::string& name() const { return m_name; }
  const std::string& layout() const { return m_layout_path; }
  const std::string& load_error() const { return m_load_error; }
  HWND hwnd() const { return m_hwnd; }
  ole::Container* container() const { return m_container.get(); }
  bool visible() const { return m_visible; }
  bool modal() const { return m_modal_depth > 0; }

  // Marked as a dialog in its layout ("Dialog = True"): modal through the responder, and closing it from the
  // title bar hides it (other forms unload, asking QueryUnload).
  bool dialog() const { return m_dialog; }
  // The title bar's close button.
  void close_from_title_bar();

  // ---- Keys and focus -------------------------------------------------------------------------------------
  // A key the user presses on this form: Tab and Shift-Tab move the focus in tab order; Enter presses the
  // focused button, else the Default button (from a multi-line text box too; Ctrl-Enter goes to the control);
  // Esc presses the Cancel button; any other key goes to the control that has the focus.
  void keystroke(const Keystroke& k);
  // The extender of the control that has the focus; null when none has it.
  ComPtr<IDispatch> active_control() const;

  const std::string& caption() const { return m_caption; }
  // The form's paint: its windowless lines (Forms.Line), in layout order.
  void draw_lines(HDC dc);
  void set_caption(std::string caption);
  bool enabled() const { return m_enabled; }
  void set_enabled(bool enabled);
  // A form setting of the layout that is not one of the form's own members (BorderStyle, StartUpPosition ...).
  Variant setting(std::string_view name) const;

  // ---- Controls -----------------------------------------------------------------------------------------------
  // The extenders in creation order (a container before what it holds).
  std::vector<ComPtr<IDispatch>> controls() const;
  std::size_t control_count() const { return m_controls.size(); }
  // By name without case; index >= 0 picks an element of a control array. Null when there is none.
  ComPtr<IDispatch> control(std::string_view name, int index = -1) const;
  // The control itself (the extender's Object).
  ComPtr<IDispatch> control_object(std::string_view name, int index = -1) const;
  // Its kind as the layout writes it ("fmVI.CScope", "Forms.Label"); empty when there is no such control.
  std::string control_kind(std::string_view name, int index = -1) const;
  // The control object as its own class (an intrinsic control, say); null when it is not one.
  template <class C>
  ComPtr<C> control_as(std::string_view name, int index = -1) const {
    ComPtr<IDispatch> object = control_object(name, index);
    return ComPtr<C>(dynamic_cast<C*>(object.get()));
  }
  // The Controls collection object (Count, Item, _NewEnum).
  ComPtr<IDispatch> controls_collection();

  // ---- IDispatch --------------------------------------------------------------------------------------------
  static const DispatchTable& dispatch_table();
  HRESULT GetTypeInfoCount(UINT* pctinfo) override;
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) override;
  // The form's members, then the form class's own, then its controls by name.
  HRESULT GetIDsOfNames(const IID& riid, OLECHAR** names, UINT count, LCID lcid, DISPID* ids) override;
  HRESULT Invoke(DISPID dispid, const IID& riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* excep, UINT* arg_err) override;

  // Members, in the table's order.
  HRESULT get_Name(BSTR* out);
  HRESULT get_Caption(BSTR* out);
  HRESULT put_Caption(BSTR value);
  HRESULT get_Enabled(VARIANT_BOOL* out);
  HRESULT put_Enabled(VARIANT_BOOL value);
  HRESULT get_Visible(VARIANT_BOOL* out);
  HRESULT put_Visible(VARIANT_BOOL value);
  HRESULT get_Left(float* out);
  HRESULT put_Left(float value);
  HRESULT get_Top(float* out);
  HRESULT put_Top(float value);
  HRESULT get_Width(float* out);
  HRESULT put_Width(float value);
  HRESULT get_Height(float* out);
  HRESULT put_Height(float value);
  HRESULT get_Controls(IDispatch** out);
  HRESULT get_hWnd(LONG* out);
  HRESULT ShowMethod(const VARIANT& style);
  HRESULT HideMethod();

  // Runs the handlers bound to (control, event) with these arguments (the form's own events go through here).
  void raise_event(const std::string& control, int index, const std::string& event, std::vector<Variant>& args,
                   std::vector<bool> by_ref = {});

  // ---- Design mode ----------------------------------------------------------------------------------------
  // Set before Load: the controls sit in design mode (ambient UserMode FALSE), as in the host IDE.
  void set_design_mode(bool on) { m_design_mode = on; }
  bool design_mode() const { return m_design_mode; }
  // A loaded form gets a new control of a kind (as a layout names it), placed and started new; its extender.
  // The name must be free (E_INVALIDARG); a kind that cannot be made answers its creation code.
  HRESULT add_control(std::string_view kind, const ole::Placement& placement, ComPtr<IDispatch>* out = nullptr,
                      std::string* error = nullptr);
  // Takes a control (by its extender) off the form; E_INVALIDARG for one the form does not hold.
  HRESULT remove_control(IDispatch* extender);
  // The control's settings saved as a layout writes them: a stream, or named items when it has no stream.
  struct SavedSettings {
    bool has_stream = false;
    std::vector<BYTE> stream;
    std::vector<std::pair<std::string, Variant>> items;
  };
  HRESULT save_control(IDispatch* extender, SavedSettings& out) const;
  // The kind a control was made from (as written in the layout or given to add_control).
  std::string control_kind(IDispatch* extender) const;
  // A loaded form as a layout: its own settings, each control's kind, placement and saved settings, the
  // controls inside a frame or picture box under it. Only the given controls (by extender) when some are.
  HRESULT save_layout(Layout& out, const std::vector<IDispatch*>& only = {}) const;
  // A control made from a layout's control (its kind, placement, named items or stream); the name must be free.
  HRESULT add_control(const LayoutControl& control, ComPtr<IDispatch>* out = nullptr, std::string* error = nullptr);

 protected:
  // A form class's own member table (FormClass<T> answers T's when it declares one).
  virtual const DispatchTable* class_table() const { return nullptr; }
  virtual void* class_self() { return this; }

 private:
  friend class ControlsCollection;
  struct Placed {
    ComPtr<ole::Site> site;
    ComPtr<IDispatch> extender;
    EventConnection events;
    std::string kind;
  };
  struct Binding {
    std::string control;  // folded
    std::string event;    // folded
    std::string control_name, event_name;
    Handler handler;
  };

  HRESULT fail_load(std::string message, HRESULT hr);
  HRESULT place_control(const LayoutControl& c, IDispatch* parent, std::string& error);
  const Placed* find_placed(std::string_view name, int index) const;
  void connect_handlers(Placed& placed);
  void run_handler(Handler& h, EventArgs& args);
  void teardown();
  void apply_form_settings(const std::vector<struct LayoutItem>& items);
  bool create_window();
  void move_window();
  void run_dialog();
  // The visible, enabled plain command button with Default (or Cancel) set; null when there is none.
  CommandButton* button_with(bool cancel) const;
  int twips_to_pixels(float twips) const;
  friend LRESULT form_window_proc(HWND, UINT, WPARAM, LPARAM);

  std::string m_name;
  std::string m_layout_path;
  std::string m_layout_text;
  std::string m_load_error;
  bool m_dialog = false;
  FormState m_state = FormState::Unloaded;
  bool m_initialized = false;
  std::vector<Binding> m_bindings;
  std::vector<Placed> m_controls;
  ComPtr<ole::Container> m_container;
  ComPtr<ControlsCollection> m_collection;
  ComPtr<ole::PropertyBag> m_settings;
  HWND m_hwnd = nullptr;
  std::string m_caption;
  bool m_enabled = true;
  bool m_visible = false;
  float m_left = 0, m_top = 0, m_width = 4800, m_height = 3600;
  int m_modal_depth = 0;
  int m_handler_depth = 0;
  bool m_teardown_pending = false;
  bool m_asking = false;  // QueryUnload or Unload is running
  std::map<std::string, DISPID> m_control_ids;  // folded control names to DISPIDs, fixed once given out
  bool m_design_mode = false;
};

// The base of a form class that declares members of its own for other forms to call late-bound
// (`static const fm::DispatchTable& dispatch_table();` with handlers of T, DISPIDs below 0x68000000).
template <class T>
class FormClass : public Form {
 public:
  using Form::Form;

 protected:
  const DispatchTable* class_table() const override {
    if constexpr (requires { T::dispatch_table(); }) {
      if (&T::dispatch_table() != &Form::dispatch_table()) return &T::dispatch_table();
    }
    return nullptr;
  }
  void* class_self() override { return static_cast<T*>(this); }
};

// The Controls collection of a form: Count, Item(index or name) fetched from the form on each call, and
// _NewEnum (DISPID -4, a property get giving VT_UNKNOWN) over the extenders as VT_DISPATCH in creation order.
class ControlsCollection final : public DispatchObject<ControlsCollection> {
 public:
  explicit ControlsCollection(Form* form) : m_form(form) {}
  static const DispatchTable& dispatch_table();
  void detach() { m_form = nullptr; }

  HRESULT get_Count(LONG* out);
  HRESULT get_Item(const VARIANT& index, VARIANT* out);
  HRESULT get__NewEnum(IUnknown** out);

 private:
  Form* m_form;
};

}  // namespace fm::forms
