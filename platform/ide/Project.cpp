// The project's objects. Every member call is noted in the IDE's call log before it acts.
#include "platform/ide/Project.h"

#include <algorithm>
#include <cstring>

#include "platform/com/ClassRegistry.h"
#include "platform/com/TypeInfo.h"
#include "platform/ide/AddIn.h"
#include "platform/ide/CodeModule.h"
#include "platform/ole/Container.h"
#include "platform/win/Clipboard.h"

namespace fm::ide {

namespace {

void note(std::string call) {
  if (Ide* ide = current_ide()) ide->note(std::move(call));
}

// Notes a call; true when a test made the IDE refuse it.
bool note_refused(std::string call) {
  // The refusal is looked up before the note for two reasons: the text is moved into the log, and
  // noting runs on_note, which may change the list of refusals. A refused call is therefore still
  // logged.
  Ide* ide = current_ide();
  if (!ide) return false;
  const bool refused = ide->refused(call);
  ide->note(std::move(call));
  return refused;
}

// The cast relies on open_ide having stored an AddIn there. Callers test for null, since
// components can be renamed or edited while no IDE is open.
AddIn* addin() {
  Ide* ide = current_ide();
  return ide ? static_cast<AddIn*>(ide->addin()) : nullptr;
}

// Hands an object to a caller under the COM rule that an out pointer carries its own reference. A
// null object is passed on as null with S_OK.
HRESULT give(IDispatch* object, IDispatch** out) {
  *out = object;
  if (object) object->AddRef();
  return S_OK;
}

// Used for log lines and names alike. By-reference values are resolved first, and a value that has
// no text form gives an empty string rather than an error.
std::string text_of(const VARIANT& v) {
  Variant copy;
  VariantCopyInd(&copy, &v);
  return copy.to_text().value_or("");
}

// The class name a new control is named after: its coclass as its type information tells, else the kind's
// last part that is not a version number.
std::string class_name_of(IDispatch* control, std::string_view kind) {
  // Type information is preferred because it names the class itself; MEMBERID(-1) asks for the
  // documentation of the type and not of one of its members. Any failure or an empty name falls
  // through to the kind text.
  if (auto info = ComPtr<IDispatch>(control).query<IProvideClassInfo>()) {
    ComPtr<ITypeInfo> ti;
    BSTR name = nullptr;
    if (SUCCEEDED(info->GetClassInfo(ti.put())) && ti &&
        SUCCEEDED(ti->GetDocumentation(MEMBERID(-1), &name, nullptr, nullptr, nullptr)) && name) {
      std::string n = bstr_to_utf8(name);
      // The string returned by GetDocumentation belongs to the caller, so it is freed once its
      // UTF-8 copy is made.
      SysFreeString(name);
      if (!n.empty()) return n;
    }
  }
  std::string k(kind);
  // Strips numeric parts from the end. "Lib.Gauge.2" first yields "2", which is a number, so the
  // text is cut to "Lib.Gauge" and the next turn returns "Gauge". A text without a dot is returned
  // as it is, even when it is a number, which also ends the loop.
  while (true) {
    const auto dot = k.rfind('.');
    std::string last = dot == std::string::npos ? k : k.substr(dot + 1);
    const bool number = !last.empty() && std::all_of(last.begin(), last.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!number || dot == std::string::npos) return last;
    k.resize(dot);
  }
}

// ---- Components collection -------------------------------------------------------------------------------------

class Components final : public DispatchObject<Components> {
 public:
  static const DispatchTable& dispatch_table();
  // The project owns this collection, so the pointer back is a plain one; a counted reference
  // would make a cycle that keeps both alive. Project::release_objects calls detach before it lets
  // go, and the members below test for null for clients that still hold the collection.
  explicit Components(Project* project) : m_project(project) {}
  void detach() { m_project = nullptr; }

  // Takes a component's name or a 1-based position. The position is checked against the size
  // before the subtraction, so Item(1) reads element 0, while Item(0) and a position past the end
  // raise the subscript error.
  HRESULT get_Item(const VARIANT& index, IDispatch** out) {
    note("VBComponents.Item(" + text_of(index) + ")");
    if (!m_project) return E_FAIL;
    Variant key;
    VariantCopyInd(&key, &index);
    Component* found = nullptr;
    if (key.vt == VT_BSTR) {
      found = m_project->component(bstr_to_utf8(key.bstrVal));
    } else if (auto i = key.to_i4(); i && *i >= 1 && static_cast<std::size_t>(*i) <= m_project->components().size()) {
      found = m_project->components()[static_cast<std::size_t>(*i - 1)].get();
    }
    if (!found) return raise(0x800A0009, "Subscript out of range");
    return give(found, out);
  }
  // Unlike the other members, this one still succeeds after detach and reports 0.
  HRESULT get_Count(LONG* out) {
    note("VBComponents.Count");
    *out = m_project ? static_cast<LONG>(m_project->components().size()) : 0;
    return S_OK;
  }
  // A form's component, or the text "main" for a start-up procedure.
  HRESULT get_StartUpObject(VARIANT* out) {
    note("VBComponents.StartUpObject");
    if (!m_project) return E_FAIL;
    const std::string& startup = m_project->spec().startup;
    // The text "main" is tested before any component is looked up, so a form of that name is not
    // returned here.
    if (fold_name(std::string_view(startup)) == "main") {
      *out = Variant("main").detach();
      return S_OK;
    }
    // A start-up name that matches no form is treated like an empty one: the first form component
    // in project order is returned.
    Component* c = startup.empty() ? nullptr : m_project->form_component(startup);
    if (!c)
      for (const auto& each : m_project->components())
        if (each->type() == kFormComponent) {
          c = each.get();
          break;
        }
    if (!c) return S_OK;  // empty: no start-up form
    *out = Variant(static_cast<IDispatch*>(c)).detach();
    return S_OK;
  }
  HRESULT Remove(IDispatch* component) {
    note("VBComponents.Remove");
    if (!m_project) return E_FAIL;
    // same_object compares COM identity, because the caller may pass a different interface pointer
    // of the same component. The return leaves the loop at once, which it must, as removing the
    // component changes the list being walked.
    for (const auto& c : m_project->components())
      if (same_object(c.get(), component)) return m_project->remove_component(c.get());
    return E_INVALIDARG;
  }
  // A new component of a type; only forms are made.
  HRESULT Add(LONG type, IDispatch** out) {
    note("VBComponents.Add(" + std::to_string(type) + ")");
    if (!m_project) return E_FAIL;
    if (type != kFormComponent) return E_INVALIDARG;
    // Finds the lowest free number among all components, not only forms: with Form1 and Form3
    // present the new form is Form2.
    int n = 1;
    while (m_project->component("Form" + std::to_string(n))) ++n;
    const std::string name = "Form" + std::to_string(n);
    auto c = make_object<Component>(kFormComponent, name);
    // The empty path means there is no layout file to read for this form yet. It is loaded before
    // the component joins the project, so a failed load leaves the project as it was.
    auto form = make_object<forms::Form>(name, std::string());
    form->set_design_mode(true);
    if (FAILED(form->Load())) return E_FAIL;
    c->set_form(form);
    m_project->add_component(c);
    return give(c.get(), out);
  }

 private:
  Project* m_project;
};

using CM = Members<Components>;
const DispatchTable& Components::dispatch_table() {
  static const DispatchTable t(IID_IDispatch, "VBComponents", {
      CM::get<&Components::get_Item, VT_DISPATCH, VT_VARIANT>("Item", DISPID_VALUE),
      CM::get<&Components::get_Count, VT_I4>("Count", 1),
      CM::get<&Components::get_StartUpObject, VT_VARIANT>("StartUpObject", 2),
      CM::method<&Components::Remove, VT_EMPTY, VT_DISPATCH>("Remove", 11),
      CM::method<&Components::Add, VT_DISPATCH, VT_I4>("Add", 12),
  });
  return t;
}

// ---- Designer window -------------------------------------------------------------------------------------------

class DesignerWindow final : public DispatchObject<DesignerWindow> {
 public:
  static const DispatchTable& dispatch_table();
  explicit DesignerWindow(Component* c) : m_component(c) {}
  HRESULT get_Visible(VARIANT_BOOL* out) {
    note(m_component->name() + ".DesignerWindow.Visible");
    *out = m_component->designer_window_visible() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  // The flag lives in the component, not in this object, so Activate and the window object work on
  // the same state. The value as passed goes into the log; any non-zero value counts as visible.
  HRESULT put_Visible(VARIANT_BOOL value) {
    note(m_component->name() + ".DesignerWindow.Visible=" + std::to_string(value));
    m_component->set_designer_window_visible(value != 0);
    return S_OK;
  }
  // Marks the window as visible, and does no more than that.
  HRESULT SetFocus() {
    note(m_component->name() + ".DesignerWindow.SetFocus");
    m_component->set_designer_window_visible(true);
    return S_OK;
  }

 private:
  Component* m_component;  // the component owns its window object
};

using WM = Members<DesignerWindow>;
const DispatchTable& DesignerWindow::dispatch_table() {
  static const DispatchTable t(IID_IDispatch, "Window", {
      WM::prop<&DesignerWindow::get_Visible, &DesignerWindow::put_Visible, VT_BOOL>("Visible", 1),
      WM::method<&DesignerWindow::SetFocus, VT_EMPTY>("SetFocus", 2),
  });
  return t;
}

// ---- Controls and selection collections ------------------------------------------------------------------------

class ControlsRole final : public DispatchObject<ControlsRole> {
 public:
  static const DispatchTable& dispatch_table();
  // Holds the component by a counted reference but fetches its form designer on each call, because
  // the component replaces that object when its parts are released. With no form left, the
  // designer's list of controls is empty and Count gives 0.
  explicit ControlsRole(ComPtr<Component> c) : m_component(std::move(c)) {}

  HRESULT get_Count(LONG* out) {
    note(m_component->name() + ".VBControls.Count");
    *out = static_cast<LONG>(designer()->controls().size());
    return S_OK;
  }
  // By 1-based position or by name; with a name, an element of a control array by its index (a number or its
  // text) as the second argument. A name alone gives the first control of that name.
  HRESULT get_Item(const VARIANT& index, const VARIANT& element, IDispatch** out) {
    // Whether an element was passed decides how names match below, so a missing argument has to be
    // told apart from a value such as 0, which is a valid element.
    const bool by_element = !is_missing_arg(element);
    note(m_component->name() + ".VBControls.Item(" + text_of(index) + (by_element ? ", " + text_of(element) : "") +
         ")");
    Variant key, at;
    VariantCopyInd(&key, &index);
    VariantCopyInd(&at, &element);
    std::optional<std::int32_t> wanted;
    // The assignment inside the test keeps the converted element for the loop. An element that
    // cannot be read as a number stops the call before any control is compared.
    if (by_element && !(wanted = at.to_i4())) return raise(0x800A000D, "Type mismatch");
    const auto all = designer()->controls();
    for (std::size_t i = 0; i < all.size(); ++i) {
      // For an array Text with elements 0 and 1, Item("Text", 1) passes over element 0, and
      // Item("Text") takes whichever comes first. With a numeric key only the position counts, and
      // the element argument has no effect.
      const bool hit = key.vt == VT_BSTR ? fold_name(std::string_view(all[i]->name())) ==
                                                   fold_name(std::string_view(bstr_to_utf8(key.bstrVal))) &&
                                               (!by_element || all[i]->index() == *wanted)
                                         : key.to_i4() == static_cast<std::int32_t>(i + 1);
      if (hit) return give(all[i].get(), out);
    }
    return raise(0x800A0009, "Subscript out of range");
  }
  // (kind, relative control, container): the two last are to be missing.
  HRESULT Add(BSTR kind, const VARIANT& relative, const VARIANT& container, IDispatch** out) {
    // The refusal is checked before the designer is asked, so a refused Add leaves the form
    // untouched. bstr_to_utf8 is applied to the kind again below because the first text went into
    // the log line.
    if (note_refused(m_component->name() + ".VBControls.Add(" + bstr_to_utf8(kind) + ")"))
      return raise(E_FAIL, "The control cannot be added");
    ComPtr<IdeControl> c;
    const HRESULT hr = designer()->add(bstr_to_utf8(kind), &c);
    if (FAILED(hr)) return raise(hr, "The control cannot be added");
    return give(c.get(), out);
  }
  HRESULT Remove(IDispatch* control) {
    if (note_refused(m_component->name() + ".VBControls.Remove")) return raise(E_FAIL, "The control cannot be removed");
    // controls() returns a list of its own, whose references stay valid while remove edits the
    // designer's map. The argument is the IdeControl, not the control object or its extender.
    for (const auto& c : designer()->controls())
      if (same_object(c.get(), control)) return designer()->remove(c.get());
    return E_INVALIDARG;
  }

 private:
  FormDesigner* designer() { return m_component->form_designer(); }
  ComPtr<Component> m_component;
};

using RM = Members<ControlsRole>;
const DispatchTable& ControlsRole::dispatch_table() {
  static const DispatchTable t(IID_IDispatch, "VBControls", {
      RM::get<&ControlsRole::get_Item, VT_DISPATCH, VT_VARIANT, VT_VARIANT>("Item", DISPID_VALUE).optional_from(1),
      RM::get<&ControlsRole::get_Count, VT_I4>("Count", 1),
      RM::method<&ControlsRole::Add, VT_DISPATCH, VT_BSTR, VT_VARIANT, VT_VARIANT>("Add", 2).optional_from(1),
      RM::method<&ControlsRole::Remove, VT_EMPTY, VT_DISPATCH>("Remove", 3),
  });
  return t;
}

class SelectedRole final : public DispatchObject<SelectedRole> {
 public:
  static const DispatchTable& dispatch_table();
  explicit SelectedRole(ComPtr<Component> c) : m_component(std::move(c)) {}

  // Deselects the controls; none of them is removed from the form.
  HRESULT Clear() {
    if (note_refused(m_component->name() + ".SelectedVBControls.Clear")) return raise(E_FAIL, "The selection cannot be cleared");
    m_component->form_designer()->clear_selection();
    return S_OK;
  }
  HRESULT Copy() {
    note(m_component->name() + ".SelectedVBControls.Copy");
    return m_component->form_designer()->copy_selection();
  }
  HRESULT get_Count(LONG* out) {
    note(m_component->name() + ".SelectedVBControls.Count");
    LONG n = 0;
    // The selection is not kept as a list: each control carries its own flag, and the count is
    // taken afresh on every call.
    for (const auto& c : m_component->form_designer()->controls()) n += c->selected() ? 1 : 0;
    *out = n;
    return S_OK;
  }

 private:
  ComPtr<Component> m_component;
};

using SM = Members<SelectedRole>;
const DispatchTable& SelectedRole::dispatch_table() {
  static const DispatchTable t(IID_IDispatch, "SelectedVBControls", {
      SM::method<&SelectedRole::Clear, VT_EMPTY>("Clear", 1),
      SM::get<&SelectedRole::get_Count, VT_I4>("Count", 10),
      SM::method<&SelectedRole::Copy, VT_EMPTY>("Copy", 14),
  });
  return t;
}

// ---- Properties ------------------------------------------------------------------------------------------------

// The placement's own properties come first; any other name is the control's, with its own DISPID.
enum class PlacementProperty { None, Name, Index, Left, Top, Width, Height };

// Tells the names that belong to the control's place on the form from those that the control
// itself implements. None is the signal for Properties::get_Item to ask the control for a DISPID.
PlacementProperty placement_property(std::string_view name) {
  const std::string n = fold_name(name);
  if (n == "name") return PlacementProperty::Name;
  if (n == "index") return PlacementProperty::Index;
  if (n == "left") return PlacementProperty::Left;
  if (n == "top") return PlacementProperty::Top;
  if (n == "width") return PlacementProperty::Width;
  if (n == "height") return PlacementProperty::Height;
  return PlacementProperty::None;
}

class Property final : public DispatchObject<Property> {
 public:
  static const DispatchTable& dispatch_table();
  // dispid counts only when own is None. For the placement's properties it arrives as
  // DISPID_UNKNOWN, and read and write never pass it on.
  Property(ComPtr<IdeControl> control, std::string name, PlacementProperty own, DISPID dispid)
      : m_control(std::move(control)), m_name(std::move(name)), m_own(own), m_dispid(dispid) {}

  HRESULT get_Name(BSTR* out) {
    *out = alloc_bstr_utf8(m_name);
    return S_OK;
  }
  HRESULT get_Value(VARIANT* out) {
    note(m_control->name() + "." + m_name + ".Value");
    return read({}, out);
  }
  // This is the put that a refusal can stop. The refused line must include the value, as in
  // "Text1.Left.Value=120".
  HRESULT put_Value(const VARIANT& value) {
    if (note_refused(m_control->name() + "." + m_name + ".Value=" + text_of(value)))
      return raise(E_FAIL, "The property cannot be set");
    return write({}, value);
  }
  HRESULT get_IndexedValue(const VARIANT& index, VARIANT* out) {
    note(m_control->name() + "." + m_name + ".IndexedValue(" + text_of(index) + ")");
    // The index is copied to resolve a by-reference value. The span made from it points at this
    // local, which is enough because read finishes before the function returns.
    Variant i;
    VariantCopyInd(&i, &index);
    return read(std::span<const VARIANT>(static_cast<const VARIANT*>(&i), 1), out);
  }
  // Noted under a line of its own; refusals are not consulted here, only in put_Value.
  HRESULT put_IndexedValue(const VARIANT& index, const VARIANT& value) {
    note(m_control->name() + "." + m_name + ".IndexedValue(" + text_of(index) + ")=" + text_of(value));
    Variant i;
    VariantCopyInd(&i, &index);
    return write(std::span<const VARIANT>(static_cast<const VARIANT*>(&i), 1), value);
  }

 private:
  // Returns the extender's live placement and not a copy, so an assignment through it changes the
  // control's name or index on the form directly. The cast requires the extender to be an
  // ole::Extender.
  ole::Placement& placement() { return static_cast<ole::Extender*>(m_control->extender())->placement(); }
  IDispatch* object() { return static_cast<ole::Extender*>(m_control->extender())->control_dispatch(); }

  HRESULT read(std::span<const VARIANT> index, VARIANT* out) {
    const ole::Placement& p = placement();
    // Name and Index are read from the placement, the four position and size properties go through
    // the extender's own DISPIDs, and everything else goes to the control. The index argument
    // reaches only the control.
    switch (m_own) {
      case PlacementProperty::Name: *out = Variant(p.name).detach(); return S_OK;
      case PlacementProperty::Index: *out = Variant(static_cast<std::int16_t>(p.index)).detach(); return S_OK;
      case PlacementProperty::None: break;
      default: return fm::invoke(m_control->extender(), extender_dispid(), DISPATCH_PROPERTYGET, {}, out);
    }
    return fm::invoke(object(), m_dispid, DISPATCH_PROPERTYGET, index, out);
  }
  HRESULT write(std::span<const VARIANT> index, const VARIANT& value) {
    // Index and Name are taken out first, because each needs a check against the other controls on
    // the form before the placement may change.
    if (m_own == PlacementProperty::Index) return make_element(value);
    if (m_own == PlacementProperty::Name) return rename(value);
    // Builds the put's arguments with the indexes first and the value last. The copies own their
    // contents until the call is over. The span then walks the Variants as plain VARIANTs, so
    // Variant must not add data members of its own.
    std::vector<Variant> args;
    for (const VARIANT& i : index) args.push_back(Variant::copy_of(i));
    args.push_back(Variant::copy_of(value));
    const std::span<const VARIANT> all(static_cast<const VARIANT*>(args.data()), args.size());
    if (m_own != PlacementProperty::None)
      return fm::invoke(m_control->extender(), extender_dispid(), DISPATCH_PROPERTYPUT, all, nullptr);
    const HRESULT hr = fm::invoke(object(), m_dispid, DISPATCH_PROPERTYPUT, all, nullptr);
    // The component is marked as modified only when the control accepted the value. Because
    // put_Modified is also a logged member, the edit shows up in the call log.
    if (SUCCEEDED(hr)) m_control->component()->put_Modified(1);
    return hr;
  }
  // An index makes the control an element of the array of its name (that element must be free); -1 undoes it.
  HRESULT make_element(const VARIANT& value) {
    Variant v;
    VariantCopyInd(&v, &value);
    const auto index = v.to_i4();
    forms::Form* form = m_control->component()->form();
    // Valid indexes run from -1 to 32767. The upper bound is also the largest value that the
    // 16-bit result of read can carry.
    if (!index || *index < -1 || *index > 32767 || !form) return raise(CTL_E_INVALIDPROPERTYVALUE, "Invalid property value");
    if (*index >= 0) {
      // The element may already belong to this very control, so setting the same index again is
      // allowed; only a different control in that place makes the name ambiguous. For -1 the check
      // is skipped, since the control leaves the array.
      ComPtr<IDispatch> other = form->control(placement().name, *index);
      if (other && !same_object(other.get(), m_control->extender())) return raise(0x800A0168, "Ambiguous name detected");
    }
    placement().index = *index;
    m_control->component()->put_Modified(1);
    return S_OK;
  }
  // A new name must be free on the form; the add-in hears the old and the new symbol.
  HRESULT rename(const VARIANT& value) {
    const std::string name = text_of(value);
    Component* c = m_control->component();
    forms::Form* form = c->form();
    if (name.empty() || !form) return raise(CTL_E_INVALIDPROPERTYVALUE, "Invalid property value");
    // A name that folds to the current one is accepted without any change, so the spelling stays
    // and the add-in is not called. Without this test the lookup below would find the control
    // itself and report a clash.
    if (fold_name(std::string_view(name)) == fold_name(std::string_view(placement().name))) return S_OK;
    if (form->control(name)) return raise(0x800A0168, "Ambiguous name detected");
    // Built before the placement changes, as the old name is lost afterwards. For element 2 of
    // Text1 on Form1 the add-in hears "Form1.Text1^2" and then the new symbol with the same index.
    const std::string old_symbol = symbol_name(c->name(), placement().name, placement().index);
    placement().name = name;
    c->put_Modified(1);
    if (AddIn* a = addin()) a->control_renamed(old_symbol, symbol_name(c->name(), name, placement().index));
    return S_OK;
  }
  // Reached only for the four position and size properties: read and write handle Name, Index and
  // None before they call it. That is why the default can stand for Height. A new placement
  // property needs a case of its own here.
  DISPID extender_dispid() const {
    switch (m_own) {
      case PlacementProperty::Left: return ole::kExtLeft;
      case PlacementProperty::Top: return ole::kExtTop;
      case PlacementProperty::Width: return ole::kExtWidth;
      default: return ole::kExtHeight;
    }
  }

  ComPtr<IdeControl> m_control;
  std::string m_name;
  PlacementProperty m_own;
  DISPID m_dispid;
};

using PM = Members<Property>;
const DispatchTable& Property::dispatch_table() {
  static const DispatchTable t(IID_IDispatch, "Property", {
      PM::prop<&Property::get_Value, &Property::put_Value, VT_VARIANT>("Value", DISPID_VALUE),
      PM::get<&Property::get_Name, VT_BSTR>("Name", 1),
      PM::prop<&Property::get_IndexedValue, &Property::put_IndexedValue, VT_VARIANT, VT_VARIANT>("IndexedValue", 2),
  });
  return t;
}

class Properties final : public DispatchObject<Properties> {
 public:
  static const DispatchTable& dispatch_table();
  explicit Properties(ComPtr<IdeControl> control) : m_control(std::move(control)) {}

  // By name; a name the control lacks is refused.
  HRESULT get_Item(const VARIANT& index, IDispatch** out) {
    const std::string name = text_of(index);
    note(m_control->name() + ".Properties(" + name + ")");
    // The placement's names win, so a control that has a Left or Name of its own cannot be reached
    // under that name here. Such a name succeeds without asking the control at all.
    const PlacementProperty own = placement_property(name);
    DISPID id = DISPID_UNKNOWN;
    if (own == PlacementProperty::None) {
      // The DISPID is looked up once and kept in the Property, so later reads and writes go
      // straight to the member. An unknown name fails here and not at the first read.
      id = dispid_of(static_cast<ole::Extender*>(m_control->extender())->control_dispatch(), name);
      if (id == DISPID_UNKNOWN) return raise(0x800A0009, "Subscript out of range");
    }
    *out = make_object<Property>(m_control, name, own, id).detach();
    return S_OK;
  }

 private:
  ComPtr<IdeControl> m_control;
};

using PSM = Members<Properties>;
const DispatchTable& Properties::dispatch_table() {
  static const DispatchTable t(IID_IDispatch, "Properties", {
      PSM::get<&Properties::get_Item, VT_DISPATCH, VT_VARIANT>("Item", DISPID_VALUE),
  });
  return t;
}

// A form component's own properties: ScaleWidth and ScaleHeight, the client area in twips (the form's outer size
// less its frame and title, docs/layout-files.md), read only.
class FormProperty final : public DispatchObject<FormProperty> {
 public:
  static const DispatchTable& dispatch_table();
  FormProperty(ComPtr<Component> component, bool width) : m_component(std::move(component)), m_width(width) {}
  HRESULT get_Value(VARIANT* out) {
    note(m_component->name() + "." + (m_width ? "ScaleWidth" : "ScaleHeight") + ".Value");
    forms::Form* form = m_component->form();
    if (!form) return raise(E_FAIL, "No form");
    float outer = 0;
    if (m_width) form->get_Width(&outer);
    else form->get_Height(&outer);
    // The width loses 8 * 15 = 120 twips and the height 27 * 15 = 405. An outer size of 4800
    // therefore gives a ScaleWidth of 4680 and a ScaleHeight of 4395. The maximum below keeps a
    // form smaller than its frame at 0 instead of a negative size.
    const float frame = m_width ? 8 * 15.0f : 27 * 15.0f;
    *out = Variant(std::max(0.0f, outer - frame)).detach();
    return S_OK;
  }
  HRESULT put_Value(const VARIANT&) { return raise(0x800A017E, "Property is read-only"); }

 private:
  ComPtr<Component> m_component;
  bool m_width;
};

using FPM = Members<FormProperty>;
const DispatchTable& FormProperty::dispatch_table() {
  static const DispatchTable t(IID_IDispatch, "Property", {
      FPM::prop<&FormProperty::get_Value, &FormProperty::put_Value, VT_VARIANT>("Value", DISPID_VALUE),
  });
  return t;
}

class FormProperties final : public DispatchObject<FormProperties> {
 public:
  static const DispatchTable& dispatch_table();
  explicit FormProperties(ComPtr<Component> component) : m_component(std::move(component)) {}
  HRESULT get_Item(const VARIANT& index, IDispatch** out) {
    // The folded name is used for the comparison, while the log line keeps the text as the caller
    // wrote it.
    const std::string name = fold_name(std::string_view(text_of(index)));
    note(m_component->name() + ".Properties(" + text_of(index) + ")");
    if (name != "scalewidth" && name != "scaleheight") return raise(0x800A0009, "Subscript out of range");
    *out = make_object<FormProperty>(m_component, name == "scalewidth").detach();
    return S_OK;
  }

 private:
  ComPtr<Component> m_component;
};

using FPSM = Members<FormProperties>;
const DispatchTable& FormProperties::dispatch_table() {
  static const DispatchTable t(IID_IDispatch, "Properties", {
      FPSM::get<&FormProperties::get_Item, VT_DISPATCH, VT_VARIANT>("Item", DISPID_VALUE),
  });
  return t;
}

}  // namespace

// The text by which the add-in knows a control. Form1 with Text1 gives "Form1.Text1" when the
// index is -1, and "Form1.Text1^0" for element 0 of an array, so 0 must not be taken for "no
// index".
std::string symbol_name(const std::string& form, const std::string& control, int index) {
  std::string s = form + "." + control;
  if (index >= 0) s += "^" + std::to_string(index);
  return s;
}

// ---- Component -------------------------------------------------------------------------------------------------

using CompM = Members<Component>;
const DispatchTable& Component::dispatch_table() {
  static const DispatchTable t(IID_IDispatch, "VBComponent", {
      CompM::prop<&Component::get_Name, &Component::put_Name, VT_BSTR>("Name", 1),
      CompM::get<&Component::get_Type, VT_I4>("Type", 2),
      CompM::get<&Component::get_Designer, VT_DISPATCH>("Designer", 3),
      CompM::method<&Component::Activate, VT_EMPTY>("Activate", 4),
      CompM::get<&Component::get_CodeModule, VT_DISPATCH>("CodeModule", 5),
      CompM::get<&Component::get_Properties, VT_DISPATCH>("Properties", 6),
      CompM::prop<&Component::get_Modified, &Component::put_Modified, VT_I4>("Modified", 8),
      CompM::get<&Component::get_DesignerWindow, VT_DISPATCH>("DesignerWindow", 9),
  });
  return t;
}

// Made on first use and then kept, because it holds the IdeControl objects and with them the
// selection. Components that are not forms get null, so callers outside the form classes must test
// for it.
FormDesigner* Component::form_designer() {
  if (m_type != kFormComponent) return nullptr;
  if (!m_form_designer) m_form_designer = make_object<FormDesigner>(this);
  return m_form_designer.get();
}

// Drops the component's parts, whether it is a form or the designer; parts that were never set are
// passed over. It can run a second time without effect. Project calls it after taking the
// component off its list.
void Component::release_objects() {
  // Clients may hold the form designer longer than the component does, so it is cut off from the
  // component before the reference goes.
  if (m_form_designer) m_form_designer->detach();
  m_form_designer = nullptr;
  m_window = nullptr;
  // The form is unloaded while the component still holds it; dropping the reference alone would
  // not do so if someone else has one too.
  if (m_form) m_form->Unload(forms::kFormCode, true);
  m_form = nullptr;
  m_site = nullptr;
  // The container is emptied before its reference goes, and the designer object is let go last, so
  // it is still held here while its site is taken away.
  if (m_host) m_host->remove_all();
  m_host = nullptr;
  m_designer = nullptr;
}

HRESULT Component::get_Name(BSTR* out) {
  note(m_name + ".Name");
  *out = alloc_bstr_utf8(m_name);
  return S_OK;
}
// A new name must be free among the project's components; the add-in hears a form's new and old name.
HRESULT Component::put_Name(BSTR value) {
  const std::string name = bstr_to_utf8(value);
  note(m_name + ".Name=" + name);
  Ide* ide = current_ide();
  if (name.empty()) return raise(CTL_E_INVALIDPROPERTYVALUE, "Invalid property value");
  // Has to come before the search for a clash, because component(name) would otherwise find this
  // component under its present name.
  if (fold_name(std::string_view(name)) == fold_name(std::string_view(m_name))) return S_OK;
  if (ide && ide->project().component(name)) return raise(0x800A0168, "Ambiguous name detected");
  const std::string old = m_name;
  m_name = name;
  // Called after the name has changed, so the log shows this line under the new name.
  put_Modified(1);
  // Only forms are announced to the add-in. Note the order of the arguments: form_renamed takes
  // the new name first, while control_renamed takes the old symbol first.
  if (m_type == kFormComponent)
    if (AddIn* a = addin()) a->form_renamed(m_name, old);
  return S_OK;
}
HRESULT Component::get_Type(LONG* out) {
  note(m_name + ".Type");
  *out = m_type;
  return S_OK;
}
// A form answers with the FormDesigner made for it, the designer component with the dispatch
// interface of the sited object. Without such an object the result is null and still S_OK.
HRESULT Component::get_Designer(IDispatch** out) {
  note(m_name + ".Designer");
  if (m_type == kFormComponent) return give(form_designer(), out);
  *out = nullptr;
  return m_designer ? m_designer->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(out)) : S_OK;
}
// Sets the same flag as the window's Visible property. The add-in is told on every activation of a
// form, even when the flag was already set.
HRESULT Component::Activate() {
  note(m_name + ".Activate");
  m_window_visible = true;
  if (m_type == kFormComponent)
    if (AddIn* a = addin()) a->form_activated(*this);
  return S_OK;
}
// Each call makes a new CodeModule that holds a reference to this component, so a client can keep
// the module without keeping the component separately.
HRESULT Component::get_CodeModule(IDispatch** out) {
  note(m_name + ".CodeModule");
  *out = make_object<CodeModule>(ComPtr<Component>(this)).detach();
  return S_OK;
}
HRESULT Component::get_Properties(IDispatch** out) {
  note(m_name + ".Properties");
  if (m_type != kFormComponent) return raise(E_FAIL, "Not a form");
  *out = make_object<FormProperties>(ComPtr<Component>(this)).detach();
  return S_OK;
}
HRESULT Component::get_Modified(LONG* out) {
  *out = m_modified;
  return S_OK;
}
// Also called by the code that edits names, properties and controls, so those edits leave a line
// such as "Form1.Modified=1" in the log next to the call that caused them.
HRESULT Component::put_Modified(LONG value) {
  note(m_name + ".Modified=" + std::to_string(value));
  m_modified = value;
  return S_OK;
}
HRESULT Component::get_DesignerWindow(IDispatch** out) {
  note(m_name + ".DesignerWindow");
  // Kept in the component, so repeated calls return the same window object until release_objects
  // drops it.
  if (!m_window) m_window = make_object<DesignerWindow>(this);
  return give(m_window.get(), out);
}

// ---- Controls --------------------------------------------------------------------------------------------------

using IM = Members<IdeControl>;
const DispatchTable& IdeControl::dispatch_table() {
  static const DispatchTable t(IID_IDispatch, "VBControl", {
      IM::get<&IdeControl::get_Properties, VT_DISPATCH>("Properties", 1),
      IM::prop<&IdeControl::get_Selected, &IdeControl::put_Selected, VT_BOOL>("InSelection", 3),
      IM::get<&IdeControl::get_ControlObject, VT_DISPATCH>("ControlObject", 4),
  });
  return t;
}

// Read from the placement each time and not stored here, so a rename through Property shows at
// once in every log line and symbol.
std::string IdeControl::name() const { return static_cast<ole::Extender*>(m_extender.get())->placement().name; }
int IdeControl::index() const { return static_cast<ole::Extender*>(m_extender.get())->placement().index; }

HRESULT IdeControl::get_Properties(IDispatch** out) {
  *out = make_object<Properties>(ComPtr<IdeControl>(this)).detach();
  return S_OK;
}
HRESULT IdeControl::get_Selected(VARIANT_BOOL* out) {
  *out = m_selected ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}
HRESULT IdeControl::put_Selected(VARIANT_BOOL value) {
  note(name() + ".InSelection=" + std::to_string(value));
  // The add-in hears of a selection only when the flag really changes; putting the same value
  // twice adds a second log line but no second notification.
  const bool was = m_selected;
  m_selected = value != 0;
  if (was != m_selected)
    if (AddIn* a = addin()) a->selection_changed(symbol_name(m_component->name(), name(), index()), m_selected);
  return S_OK;
}
// Returns the control's own dispatch interface, not the extender around it, so position and size
// properties have to be reached through Properties.
HRESULT IdeControl::get_ControlObject(IDispatch** out) {
  note(name() + ".ControlObject");
  return give(static_cast<ole::Extender*>(m_extender.get())->control_dispatch(), out);
}

// ---- Form designer ---------------------------------------------------------------------------------------------

using FDM = Members<FormDesigner>;
const DispatchTable& FormDesigner::dispatch_table() {
  static const DispatchTable t(IID_FormDesigner, "VBForm", {
      FDM::get<&FormDesigner::get_VBControls, VT_DISPATCH>("VBControls", 1),
      FDM::get<&FormDesigner::get_SelectedVBControls, VT_DISPATCH>("SelectedVBControls", 2),
      FDM::get<&FormDesigner::get_VBComponent, VT_DISPATCH>("VBComponent", 8),
      FDM::get<&FormDesigner::get_CanPaste, VT_BOOL>("CanPaste", 11),
      FDM::method<&FormDesigner::Paste, VT_EMPTY>("Paste", 12),
      FDM::method<&FormDesigner::SelectAll, VT_EMPTY>("SelectAll", 13),
  });
  return t;
}

// Gives each extender one lasting IdeControl, keyed by COM identity. That keeps the selected flag
// from one call to the next and lets same_object recognise a control that a client passes back. An
// extender that is not on the form gives null.
ComPtr<IdeControl> FormDesigner::control_of(IDispatch* extender) {
  if (!m_component || !m_component->form()) return nullptr;
  ComPtr<IUnknown> id = identity(extender);
  bool held = false;
  for (const auto& e : m_component->form()->controls()) held = held || identity(e.get()) == id;
  if (!held) return nullptr;
  // The subscript creates an empty entry for a control seen for the first time, which is filled
  // right after. The key is a bare pointer; it stays meaningful because the IdeControl in the
  // entry is given a reference to the extender.
  auto& slot = m_controls[id.get()];
  if (!slot) slot = make_object<IdeControl>(ComPtr<Component>(m_component), ComPtr<IDispatch>(extender));
  return slot;
}

// Follows the order of the form's own list, which is what the 1-based positions in
// ControlsRole::get_Item count. Wrappers are made as needed, so controls that came with the layout
// appear here too.
std::vector<ComPtr<IdeControl>> FormDesigner::controls() {
  std::vector<ComPtr<IdeControl>> out;
  if (!m_component || !m_component->form()) return out;
  for (const auto& e : m_component->form()->controls()) out.push_back(control_of(e.get()));
  return out;
}

HRESULT FormDesigner::add(std::string_view kind, ComPtr<IdeControl>* out) {
  forms::LayoutControl c;
  c.kind = std::string(kind);
  return place(c, out);
}

// A control placed under a name of its own first, named after its class once it exists, unless it brings a name
// that is free.
HRESULT FormDesigner::place(forms::LayoutControl& c, ComPtr<IdeControl>* out) {
  if (!m_component || !m_component->form()) return E_FAIL;
  forms::Form& form = *m_component->form();
  const std::string wanted = c.placement.name;
  // A pasted control keeps its name and index when the name is free. Otherwise the whole placement
  // name is replaced, and the index is reset to -1 so that the copy does not claim an element of
  // the existing array.
  const bool keep_name = !wanted.empty() && !form.control(wanted);
  if (!keep_name) {
    // A stopgap that must itself be free: NewControl is tried first, then NewControl1, NewControl2
    // and so on.
    c.placement.name = "NewControl";
    for (int n = 1; form.control(c.placement.name); ++n) c.placement.name = "NewControl" + std::to_string(n);
    c.placement.index = -1;
  }
  ComPtr<IDispatch> ext;
  const HRESULT hr = form.add_control(c, &ext);
  if (FAILED(hr)) return hr;
  auto* e = static_cast<ole::Extender*>(ext.get());
  if (!keep_name) {
    // The class name can be asked only of a living control, which is why the final name comes
    // after add_control. If the class is Gauge and Gauge1 is taken, the control becomes Gauge2.
    const std::string base = class_name_of(e->control_dispatch(), c.kind);
    int n = 1;
    while (form.control(base + std::to_string(n))) ++n;
    e->placement().name = base + std::to_string(n);
  }
  ComPtr<IdeControl> added = control_of(ext.get());
  m_component->put_Modified(1);
  // Comes after the final name is set, so the add-in never sees the stopgap. out may be null when
  // the caller does not need the control.
  if (AddIn* a = addin()) a->control_added(*m_component, *added);
  if (out) *out = added;
  return S_OK;
}

HRESULT FormDesigner::copy_selection() {
  if (!m_component || !m_component->form()) return E_FAIL;
  std::vector<IDispatch*> chosen;
  for (const auto& c : controls())
    if (c->selected()) chosen.push_back(c->extender());
  // With nothing selected the call succeeds and leaves the present clipboard content alone.
  if (chosen.empty()) return S_OK;
  forms::Layout layout;
  std::string text;
  if (FAILED(m_component->form()->save_layout(layout, chosen)) || !forms::write_layout(layout, text)) return E_FAIL;
  const UINT format = RegisterClipboardFormat(kControlsClipboardFormat);
  if (!format) return E_FAIL;
  // One byte more than the text, for the terminating zero copied with it. The clipboard takes
  // memory allocated as moveable, so the block is locked only while it is filled.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
  if (!block) return E_OUTOFMEMORY;
  std::memcpy(GlobalLock(block), text.c_str(), text.size() + 1);
  GlobalUnlock(block);
  if (!OpenClipboard(m_component->form()->hwnd())) {
    // Until SetClipboardData accepts the block it still belongs to this function, so it has to be
    // freed on this path. After a successful hand-over it belongs to the system and must not be
    // freed here.
    GlobalFree(block);
    return E_FAIL;
  }
  // Clears the previous content and makes the form's window the clipboard owner, which has to
  // happen before new data is set.
  EmptyClipboard();
  SetClipboardData(format, block);
  CloseClipboard();
  return S_OK;
}

// Checks only that the format is present, without opening the clipboard. The text is not parsed,
// so paste can still fail on its content.
bool FormDesigner::can_paste() const {
  const UINT format = RegisterClipboardFormat(kControlsClipboardFormat);
  return format && IsClipboardFormatAvailable(format);
}

HRESULT FormDesigner::paste() {
  if (!m_component || !m_component->form()) return E_FAIL;
  const UINT format = RegisterClipboardFormat(kControlsClipboardFormat);
  if (!format || !OpenClipboard(m_component->form()->hwnd())) return E_FAIL;
  std::string text;
  if (HGLOBAL block = GetClipboardData(format)) {
    const std::size_t size = GlobalSize(block);
    const char* bytes = static_cast<const char*>(GlobalLock(block));
    // The block may be larger than the text in it, and GlobalSize reports the block. strnlen stops
    // at the first zero byte but never reads past the block.
    if (bytes) text.assign(bytes, strnlen(bytes, size));
    GlobalUnlock(block);
  }
  // The text has been copied out, so the clipboard is closed before any control is created and is
  // not held open while add-in and control code runs.
  CloseClipboard();
  forms::Layout layout;
  forms::LayoutError error;
  // Parsing comes before the selection is cleared, so unusable clipboard text leaves both the form
  // and its selection as they were.
  if (text.empty() || !forms::parse_layout(text, kControlsClipboardFormat, layout, error)) return E_FAIL;
  clear_selection();
  for (forms::LayoutControl& c : layout.controls) {
    // A taken name gives way to the class's next free number, as a new control's would.
    ComPtr<IdeControl> made;
    // Stops at the first control that cannot be placed and returns its error. Controls placed
    // before it stay on the form and stay selected.
    if (const HRESULT hr = place(c, &made); FAILED(hr)) return hr;
    made->set_selected(true);
  }
  return S_OK;
}

HRESULT FormDesigner::get_CanPaste(VARIANT_BOOL* out) {
  *out = can_paste() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}
// The member that clients call: it adds the log line and the refusal check, then leaves the work
// to paste.
HRESULT FormDesigner::Paste() {
  if (m_component && note_refused(m_component->name() + ".Designer.Paste")) return raise(E_FAIL, "The paste failed");
  return paste();
}
HRESULT FormDesigner::SelectAll() {
  for (const auto& c : controls()) c->set_selected(true);
  return S_OK;
}

HRESULT FormDesigner::remove(IdeControl* control) {
  if (!m_component || !m_component->form() || !control) return E_INVALIDARG;
  // Keeps the IdeControl alive to the end: erasing its map entry may drop the last other
  // reference, and its extender is still needed to find that entry.
  ComPtr<IdeControl> keep(control);
  // The symbol is taken while the control is still on the form. The add-in receives this text,
  // because by the time it is told the control is gone.
  const std::string symbol = symbol_name(m_component->name(), control->name(), control->index());
  const HRESULT hr = m_component->form()->remove_control(control->extender());
  if (FAILED(hr)) return hr;
  // Done only after the form let go of the control, so a failed removal keeps the wrapper and its
  // selected flag.
  m_controls.erase(identity(control->extender()).get());
  m_component->put_Modified(1);
  if (AddIn* a = addin()) a->control_removed(*m_component, symbol);
  return S_OK;
}

void FormDesigner::clear_selection() {
  for (const auto& c : controls()) c->set_selected(false);
}

HRESULT FormDesigner::get_VBControls(IDispatch** out) {
  // m_component is null once the component has released its parts, hence the E_FAIL for clients
  // that still hold this designer.
  if (!m_component) return E_FAIL;
  *out = make_object<ControlsRole>(ComPtr<Component>(m_component)).detach();
  return S_OK;
}
HRESULT FormDesigner::get_SelectedVBControls(IDispatch** out) {
  if (!m_component) return E_FAIL;
  *out = make_object<SelectedRole>(ComPtr<Component>(m_component)).detach();
  return S_OK;
}
HRESULT FormDesigner::get_VBComponent(IDispatch** out) {
  if (!m_component) return E_FAIL;
  note(m_component->name() + ".Designer.VBComponent");
  return give(m_component, out);
}

// ---- Project ---------------------------------------------------------------------------------------------------

using PrM = Members<Project>;
const DispatchTable& Project::dispatch_table() {
  static const DispatchTable t(IID_IDispatch, "VBProject", {
      PrM::get<&Project::get_Name, VT_BSTR>("Name", 1),
      PrM::get<&Project::get_VBComponents, VT_DISPATCH>("VBComponents", 2),
      PrM::method<&Project::AddClass, VT_EMPTY, VT_BSTR, VT_VARIANT>("AddToolboxProgID", 9).optional_from(1),
  });
  return t;
}

Project::Project(const ProjectSpec& spec) : m_spec(spec) {}

// Folder "C:\Project" and name "Project1" give "C:\Project\Project1.dgm". The path is only
// composed here; no file is touched.
std::string Project::diagram_file() const {
  std::string f = m_spec.folder;
  if (!f.empty() && f.back() != '\\') f += '\\';
  return f + m_spec.name + ".dgm";
}

// Both names are folded before they are compared, and the first match in project order is
// returned. The pointer carries no reference, so it is good only while the component stays in the
// project.
Component* Project::component(std::string_view name) const {
  const std::string n = fold_name(name);
  for (const auto& c : m_components)
    if (fold_name(std::string_view(c->name())) == n) return c.get();
  return nullptr;
}

Component* Project::form_component(std::string_view name) const {
  Component* c = component(name);
  return c && c->type() == kFormComponent ? c : nullptr;
}

// Searches from the end, so of several designer components the one added last is returned.
Component* Project::designer_component() const {
  for (auto it = m_components.rbegin(); it != m_components.rend(); ++it)
    if ((*it)->type() == kDesignerComponent) return it->get();
  return nullptr;
}

HRESULT Project::add_component(ComPtr<Component> c) {
  m_components.push_back(std::move(c));
  return S_OK;
}

HRESULT Project::remove_component(Component* c) {
  const auto it = std::find_if(m_components.begin(), m_components.end(),
                               [&](const ComPtr<Component>& each) { return each.get() == c; });
  if (it == m_components.end()) return E_INVALIDARG;
  // The local reference keeps the component alive after it has left the list. It leaves the list
  // first, so a lookup made during release_objects no longer finds it.
  ComPtr<Component> keep = *it;
  m_components.erase(it);
  keep->release_objects();
  return S_OK;
}

void Project::release_objects() {
  // Clients may still hold the collection, so it is detached first and cannot reach the project
  // through its plain pointer afterwards.
  if (m_collection) static_cast<Components*>(m_collection.get())->detach();
  m_collection = nullptr;
  // Forms go last first, as they were loaded.
  while (!m_components.empty()) {
    // Each component is taken off the list before it is released, and the loop looks at the list
    // anew each time, so it holds no iterator that a callback during the release could invalidate.
    ComPtr<Component> c = m_components.back();
    m_components.pop_back();
    c->release_objects();
  }
}

HRESULT Project::get_Name(BSTR* out) {
  note("VBProject.Name");
  *out = alloc_bstr_utf8(m_spec.name);
  return S_OK;
}
HRESULT Project::get_VBComponents(IDispatch** out) {
  note("VBProject.VBComponents");
  // One collection per project, made at the first request. It gets a plain pointer to the project,
  // which release_objects clears.
  if (!m_collection) m_collection = make_object<Components>(this);
  return give(m_collection.get(), out);
}

// Only a registered class, named by its "{CLSID}" text, joins the project.
HRESULT Project::AddClass(BSTR clsid_text, const VARIANT&) {
  const std::string text = bstr_to_utf8(clsid_text);
  note("VBProject.AddToolboxProgID(" + text + ")");
  CLSID clsid{};
  // The brace test turns away a ProgID before CLSIDFromString is asked, so that only the "{...}"
  // form is stored and later written by Save.
  if (text.empty() || text.front() != '{' || FAILED(CLSIDFromString(clsid_text, &clsid)))
    return raise(E_INVALIDARG, "Not a class identifier");
  OLECHAR* prog_id = nullptr;
  // The ProgID itself is not needed: the lookup serves as the test that the class is registered,
  // and the returned string is freed at once.
  if (FAILED(ProgIDFromCLSID(clsid, &prog_id))) return raise(REGDB_E_CLASSNOTREG, "Class not registered");
  CoTaskMemFree(prog_id);
  // Adding a class again under the same text succeeds without a second entry, so Save writes one
  // "Class" line for it.
  if (std::find(m_classes.begin(), m_classes.end(), text) == m_classes.end()) m_classes.push_back(text);
  return S_OK;
}

}  // namespace fm::ide
