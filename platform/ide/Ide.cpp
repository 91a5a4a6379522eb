// The open IDE: its project loaded from layout files in design mode, the root object offered by CLSID while it is
// open, the add-ins collection, and the designer component sited in a design-mode container of its own.
#include "platform/ide/Ide.h"

#include <algorithm>

#include "platform/com/ClassRegistry.h"
#include "platform/forms/Layout.h"
#include "platform/services/MachineRoot.h"
#include "platform/ide/AddIn.h"
#include "platform/ide/Project.h"
#include "platform/ide/SharedStateRecord.h"
#include "platform/forms/Forms.h"
#include "platform/forms/Runtime.h"
#include "platform/ole/Container.h"
#include "platform/services/Files.h"

namespace fm::ide {

namespace {

// Holds the one open IDE. open_ide fills this slot, close_ide empties it, and current_ide returns
// null in between, so code that may run later asks again instead of keeping the pointer.
std::unique_ptr<Ide>& the_ide() {
  static std::unique_ptr<Ide> ide;
  return ide;
}

void note(std::string call) {
  if (Ide* ide = current_ide()) ide->note(std::move(call));
}

class AddIns final : public DispatchObject<AddIns> {
 public:
  static const DispatchTable& dispatch_table();
  explicit AddIns(ComPtr<IDispatch> addin) : m_addin(std::move(addin)) {}
  // The single add-in answers to its ProgID or to position 1; Item(2) raises the subscript error.
  // VariantCopyInd resolves a by-reference index first, since the type test needs the value
  // itself.
  HRESULT get_Item(const VARIANT& index, IDispatch** out) {
    Variant key;
    VariantCopyInd(&key, &index);
    const std::string name = key.to_text().value_or("");
    note("Addins.Item(" + name + ")");
    const bool hit = key.vt == VT_BSTR ? fold_name(std::string_view(name)) == fold_name(std::string_view(kAddinProgID))
                                       : key.to_i4() == 1;
    if (!hit) return raise(0x800A0009, "Subscript out of range");
    *out = ComPtr<IDispatch>(m_addin).detach();
    return S_OK;
  }
  HRESULT get_Count(LONG* out) {
    *out = 1;
    return S_OK;
  }

 private:
  ComPtr<IDispatch> m_addin;
};

using AM = Members<AddIns>;
const DispatchTable& AddIns::dispatch_table() {
  static const DispatchTable t(IID_IDispatch, "Addins", {
      AM::get<&AddIns::get_Item, VT_DISPATCH, VT_VARIANT>("Item", DISPID_VALUE),
      AM::get<&AddIns::get_Count, VT_I4>("Count", 1),
  });
  return t;
}

// The root {0002E100-...}: what the host application object answers; each creation hands out the same one.
class Root final : public DispatchObject<Root> {
 public:
  static const DispatchTable& dispatch_table();
  // A client may keep the root after close_ide, so the call answers E_FAIL once no IDE is open.
  HRESULT get_Addins(IDispatch** out) {
    note("VBE.Addins");
    Ide* ide = current_ide();
    if (!ide) return E_FAIL;
    *out = m_addins.get();
    (*out)->AddRef();
    return S_OK;
  }
  HRESULT get_ActiveVBProject(IDispatch** out) {
    note("VBE.ActiveVBProject");
    Ide* ide = current_ide();
    if (!ide) return E_FAIL;
    *out = &ide->project();
    (*out)->AddRef();
    return S_OK;
  }
  ComPtr<IDispatch> m_addins;
};

using RootM = Members<Root>;
const DispatchTable& Root::dispatch_table() {
  static const DispatchTable t(IID_VBE, "VBE", {
      RootM::get<&Root::get_Addins, VT_DISPATCH>("Addins", 1),
      RootM::get<&Root::get_ActiveVBProject, VT_DISPATCH>("ActiveVBProject", 20),
  });
  return t;
}

// The callback that open_ide registers for the root's CLSID. It makes nothing new: the caller gets
// another interface pointer on the IDE's existing root.
HRESULT create_root(const IID& riid, void** ppv) {
  Ide* ide = current_ide();
  if (!ide) return REGDB_E_CLASSNOTREG;
  note("VBE created");
  return ide->root()->QueryInterface(riid, ppv);
}

// The selection-tracking service: offered when the project asks for it; nothing is tracked.
class SelectionTracking final : public DispatchObject<SelectionTracking> {
 public:
  static const DispatchTable& dispatch_table() {
    static const DispatchTable t(IID_IDispatch, "SelectionTracking", {});
    return t;
  }
};

// The designer component's host: a design-mode container whose sites offer the host application (and, when the
// project asks for it, selection tracking) as services.
HRESULT place_designer(Project& project, Component& component, std::string& error) {
  // Ends in S_OK with the designer sited, S_FALSE when its ProgID is not registered, or a failure
  // with a text in error. The component is touched only on S_OK.
  CLSID clsid{};
  const std::u16string name = utf8_to_utf16(kDesignerProgID);
  if (FAILED(CLSIDFromProgID(name.c_str(), &clsid))) return S_FALSE;  // no designer registered: none in the project
  ComPtr<IUnknown> designer;
  const HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, designer.put_void());
  if (FAILED(hr)) {
    error = "the designer cannot be created";
    return hr;
  }
  auto host = ole::Container::create();
  host->set_user_mode(false);
  const bool selection = project.spec().selection_service;
  // The container keeps this callback after the function returns, so it copies selection and looks
  // the IDE up on each request instead of capturing a pointer.
  host->set_services([selection](const GUID& service, const IID& riid, void** ppv) -> HRESULT {
    Ide* ide = current_ide();
    if (!ide) return E_FAIL;
    if (service == SID_HostApplication) {
      note("QueryService(host application)");
      return ide->root()->QueryInterface(riid, ppv);
    }
    if (service == SID_SelectionTracking && selection) {
      note("QueryService(selection tracking)");
      return make_object<SelectionTracking>()->QueryInterface(riid, ppv);
    }
    return E_FAIL;
  });
  ole::Placement place;
  place.name = component.name();
  ComPtr<ole::Site> site;
  // init_new runs only when placing worked, as || stops at the first failure. Either failure
  // empties the container, which may already hold the designer.
  if (FAILED(host->place(designer.get(), place, &site)) || FAILED(site->init_new())) {
    error = "the designer cannot be sited";
    host->remove_all();
    return E_FAIL;
  }
  // open_designer and close_designer take a non-null site as the sign of a usable designer, so
  // these are set only after siting worked.
  component.set_designer_object(designer);
  component.set_designer_host(host);
  component.set_designer_site(site);
  return S_OK;
}

}  // namespace

// ---- Ide -------------------------------------------------------------------------------------------------------

IDispatch* Ide::root() const { return m_root.get(); }
IDispatch* Ide::addin() const { return m_addin.get(); }
// The cast holds because open_ide puts an AddIn in m_addin.
VARIANT_BOOL Ide::addin_connected() const { return static_cast<AddIn*>(m_addin.get())->flag(); }

std::string Ide::calls_text() const {
  std::string out;
  for (const std::string& c : m_calls) out += (out.empty() ? "" : ", ") + c;
  return out;
}

Ide::~Ide() = default;

HRESULT Ide::open_designer(const RECT& rect) {
  Component* c = m_project->designer_component();
  if (!c || !c->designer_site()) return E_FAIL;
  note("OpenDesigner");
  return c->designer_site()->activate(rect);
}

void Ide::close_designer() {
  Component* c = m_project->designer_component();
  if (!c || !c->designer_site()) return;
  note("CloseDesigner");
  c->designer_site()->deactivate();
}

HWND Ide::designer_window() const {
  Component* c = m_project->designer_component();
  auto window = c ? ComPtr<IUnknown>(c->designer_object()).query<IOleInPlaceObject>() : nullptr;
  HWND hwnd = nullptr;
  if (window) window->GetWindow(&hwnd);
  return hwnd;
}

// Only S_OK means the designer consumed the key; with any other answer, or no in-place interface,
// the caller goes on to translate it. The line is noted in either case.
bool Ide::translate_accelerator(MSG msg) {
  Component* c = m_project->designer_component();
  auto active = c ? ComPtr<IUnknown>(c->designer_object()).query<IOleInPlaceActiveObject>() : nullptr;
  note("TranslateAccelerator");
  return active && active->TranslateAccelerator(&msg) == S_OK;
}

void Ide::refuse(std::string call) {
  // Lines are compared by exact text, so the argument must read just as the object notes it, for
  // example "Form1.VBControls.Remove".
  if (call.empty()) m_refused.clear();
  else m_refused.push_back(std::move(call));
}
bool Ide::refused(const std::string& call) const {
  return std::find(m_refused.begin(), m_refused.end(), call) != m_refused.end();
}

namespace {

// "C:\Project" and "C:\Project\" both give "C:\Project\Form1.layout" for that file; an empty
// folder leaves the file name bare.
std::string in_folder(const std::string& folder, const std::string& file) {
  return folder.empty() || folder.back() == '\\' ? folder + file : folder + "\\" + file;
}

}  // namespace

// Collects the project text while each form's files are written, and writes the project file last.
// A failure part way leaves the earlier project file in place, though form files already replaced
// keep their new content.
HRESULT Ide::Save() {
  note("Save");
  const Project& p = *m_project;
  std::string project = "Project " + p.name() + "\n";
  for (const auto& c : p.components()) {
    if (c->type() == kDesignerComponent) {
      project += "Designer " + c->name() + "\n";
      continue;
    }
    if (!c->form()) continue;
    forms::Layout layout;
    std::string text, error;
    if (FAILED(c->form()->save_layout(layout))) return E_FAIL;
    layout.form_name = c->name();  // a renamed form is saved under its new name
    if (!forms::write_layout(layout, text, &error)) return E_FAIL;
    std::string code;
    for (const std::string& line : c->code()) code += line + "\n";
    if (replace_file_atomically(map_path(in_folder(p.folder(), c->name() + ".layout")), text) != 0 ||
        replace_file_atomically(map_path(in_folder(p.folder(), c->name() + ".code")), code) != 0)
      return E_FAIL;
    // For a form named Form1 this adds "Form Form1 Form1.layout Form1.code".
    project += "Form " + c->name() + " " + c->name() + ".layout " + c->name() + ".code\n";
  }
  if (!p.spec().startup.empty()) project += "Startup " + p.spec().startup + "\n";
  for (const std::string& clsid : p.classes()) project += "Class " + clsid + "\n";
  if (replace_file_atomically(map_path(in_folder(p.folder(), p.name() + ".fmp")), project) != 0) return E_FAIL;
  // Run requires this flag because it loads its forms from the written layouts, not from the
  // design-mode objects.
  m_saved = true;
  return S_OK;
}

HRESULT Ide::Run() {
  note("Run");
  if (!m_saved || m_running) return E_FAIL;
  Project& p = *m_project;
  if (Component* d = p.designer_component(); d && d->designer_object()) {
    // A designer without this interface does not hold up the run. BeforeRun comes before anything
    // is unloaded, so a failure here leaves the design-mode forms as they were.
    if (auto debugging = ComPtr<IUnknown>(d->designer_object()).query<IDesignerDebugging>()) {
      BOOL cancel = FALSE;
      if (FAILED(debugging->BeforeRun(&cancel))) return E_FAIL;
    }
  }
  // The design-mode forms step aside while the program runs, so that its Wires find only the run's forms.
  for (const auto& c : p.components())
    if (c->type() == kFormComponent && c->form()) {
      c->form()->Unload(forms::kFormCode, true);
      if (FormDesigner* d = c->form_designer()) d->forget_controls();
    }
  forms::start_host(forms::HostMode::DevelopmentHost);
  std::string first;
  for (const auto& c : p.components()) {
    if (c->type() != kFormComponent) continue;
    const std::string name = c->name(), path = in_folder(p.folder(), name + ".layout");
    if (first.empty()) first = name;
    // Name and path are captured by value, since the factory can be called long after this loop's
    // locals are gone.
    forms::register_form_class(name, [name, path] { return make_object<forms::Form>(name, path); });
  }
  // Set before the start-up form is shown: End returns at once while this is false, and End is
  // what undoes a failed start.
  m_running = true;
  const std::string startup = p.spec().startup.empty() ? first : p.spec().startup;
  // With "main" as start-up, or with no form in the project, the run starts without showing
  // anything.
  if (fold_name(std::string_view(startup)) != "main" && !startup.empty() && forms::show(startup) != S_OK) {
    End();
    return E_FAIL;
  }
  return S_OK;
}

// Does nothing without a run, which lets close_ide call it unconditionally. The run's forms are
// unloaded before their host stops; then each form component gets a new form object, as Run
// unloaded the earlier one.
void Ide::End() {
  if (!m_running) return;
  note("End");
  for (const ComPtr<forms::Form>& f : forms::loaded_forms()) f->Unload(forms::kAppWindows, true);
  forms::stop_host();
  m_running = false;
  // Back in design mode, from what was saved.
  for (const auto& c : m_project->components()) {
    if (c->type() != kFormComponent) continue;
    auto form = make_object<forms::Form>(c->name(), in_folder(m_project->folder(), c->name() + ".layout"));
    form->set_design_mode(true);
    form->Load();
    c->set_form(form);
  }
  shared_state().put_run_state(0);
}

Ide* current_ide() { return the_ide().get(); }

HRESULT open_ide(const ProjectSpec& spec) {
  if (the_ide()) return E_FAIL;
  std::unique_ptr<Ide> ide(new Ide());
  ide->m_project = make_object<Project>(spec);
  ide->m_addin = make_object<AddIn>();
  ide->m_addins = make_object<AddIns>(ide->m_addin);
  auto root = make_object<Root>();
  root->m_addins = ide->m_addins;
  ide->m_root = root;
  // Published before any form loads, because notes and the designer's service callback reach the
  // IDE through current_ide. From here on a failure has to go through close_ide to clear the slot
  // again.
  the_ide() = std::move(ide);
  Ide& open = *the_ide();

  for (const std::string& layout : spec.forms) {
    // The form's name is the layout's; a form object loads under it.
    forms::Layout parsed;
    forms::LayoutError error;
    const std::filesystem::path file = map_path(layout);
    if (!forms::read_layout(file, layout, parsed, error)) {
      close_ide();
      return E_FAIL;
    }
    auto form = make_object<forms::Form>(parsed.form_name, layout);
    form->set_design_mode(true);
    // Stricter than FAILED: a success code other than S_OK also stops the opening.
    if (form->Load() != S_OK) {
      close_ide();
      return E_FAIL;
    }
    auto c = make_object<Component>(kFormComponent, parsed.form_name);
    c->set_form(form);
    open.project().add_component(c);
  }
  if (spec.designer) {
    auto c = make_object<Component>(kDesignerComponent, "Flowmesh1");
    // Added first, so the designer finds its project while it is made.
    open.project().add_component(c);
    std::string error;
    const HRESULT hr = place_designer(open.project(), *c, error);
    // Neither outcome fails open_ide; the project opens without a designer component.
    if (FAILED(hr) || hr == S_FALSE) open.project().remove_component(c.get());
    (void)error;
  }
  // Registered last, so the root can be created by CLSID only once the project is filled. The
  // designer made above can already reach it through its site's services.
  open.m_root_cookie = add_class_object(CLSID_VBE, &create_root);
  return S_OK;
}

// The slot stays filled until reset, so calls that arrive while the project releases its objects
// still find the IDE. Ending the run comes first because End works on the project's components.
void close_ide() {
  std::unique_ptr<Ide>& ide = the_ide();
  if (!ide) return;
  ide->End();
  if (ide->m_root_cookie) revoke_class_object(ide->m_root_cookie);
  ide->m_project->release_objects();
  ide.reset();
}

void reset_ide_for_test() {
  close_ide();
  reset_shared_state();
}

}  // namespace fm::ide
