// Form classes, their shared instances, and the collection of loaded forms.
#include "platform/forms/Forms.h"

#include <algorithm>
#include <map>

#include "platform/com/EnumVariant.h"
#include "platform/forms/ScreenDialogs.h"
#include "platform/win/Messages.h"
#include "platform/win/Window.h"

namespace fm::forms {

namespace {

// Keeps the registered form classes and the loaded forms in one process-wide State, read by the
// free functions and by the Forms collection object alike. A class sits under its folded name, and
// load, show and unload go through form(), which creates the shared instance when it is first
// asked for. Form reports back through form_load_started and form_unloaded, which maintain the
// loaded list and the generation number. Ending the program empties that list from the back and
// then posts the quit message.
struct FormClassEntry {
  std::string name;
  std::function<ComPtr<Form>()> create;
  ComPtr<Form> instance;
};

struct State {
  std::map<std::string, FormClassEntry> classes;  // by folded name
  std::vector<ComPtr<Form>> loaded;
  bool end_with_last_form = false;
  std::uint64_t generation = 0;
};

// A function-local static is built on first use, so a form class registered during static
// initialisation finds it ready whatever the order of the files.
State& state() {
  static State s;
  return s;
}

class FormsCollection final : public DispatchObject<FormsCollection> {
 public:
  static const DispatchTable& dispatch_table() {
    using M = Members<FormsCollection>;
    static const DispatchTable table(IID_IDispatch, "Forms", {
        M::get<&FormsCollection::get_Count, VT_I4>("Count", 1),
        M::get<&FormsCollection::get_Item, VT_VARIANT, VT_VARIANT>("Item", DISPID_VALUE),
        M::get<&FormsCollection::get__NewEnum, VT_UNKNOWN>("_NewEnum", DISPID_NEWENUM),
    });
    return table;
  }
  HRESULT get_Count(LONG* out) {
    *out = static_cast<LONG>(state().loaded.size());
    return S_OK;
  }
  // The index counts from zero: with two forms loaded, 0 and 1 are valid, while 2, a negative
  // number or a value that does not convert raises the error.
  HRESULT get_Item(const VARIANT& index, VARIANT* out) {
    const auto i = Variant::copy_of(index).to_i4();
    const auto& loaded = state().loaded;
    if (!i || *i < 0 || static_cast<std::size_t>(*i) >= loaded.size())
      return raise(0x800A0009, "Subscript out of range");
    out->vt = VT_DISPATCH;
    out->pdispVal = loaded[static_cast<std::size_t>(*i)].get();
    out->pdispVal->AddRef();
    return S_OK;
  }
  // The enumerator gets a list built now, so forms loaded or unloaded during a walk do not change
  // what it visits.
  HRESULT get__NewEnum(IUnknown** out) {
    std::vector<Variant> items;
    for (const ComPtr<Form>& f : state().loaded) items.emplace_back(static_cast<IDispatch*>(f.get()));
    *out = make_object<VariantEnum>(std::move(items)).detach();
    return S_OK;
  }
};

}  // namespace

// Registering a folded name again replaces the whole entry, and the shared instance it held is
// dropped with it.
void register_form_class(std::string name, std::function<ComPtr<Form>()> create) {
  const std::string key = fold_name(std::string_view(name));
  state().classes[key] = FormClassEntry{std::move(name), std::move(create), nullptr};
}

ComPtr<Form> form(std::string_view name) {
  auto it = state().classes.find(fold_name(name));
  if (it == state().classes.end()) return nullptr;
  if (!it->second.instance && it->second.create) it->second.instance = it->second.create();
  return it->second.instance;
}

HRESULT load(std::string_view name) {
  ComPtr<Form> f = form(name);
  return f ? f->Load() : E_INVALIDARG;
}

HRESULT show(std::string_view name, int style) {
  ComPtr<Form> f = form(name);
  return f ? f->Show(style) : E_INVALIDARG;
}

HRESULT unload(std::string_view name) {
  ComPtr<Form> f = form(name);
  return f ? f->Unload() : E_INVALIDARG;
}

std::vector<ComPtr<Form>> loaded_forms() { return state().loaded; }

Form* active_form() {
  const HWND active = GetActiveWindow();
  Form* latest = nullptr;
  std::uint64_t serial = 0;
  for (const ComPtr<Form>& f : state().loaded) {
    if (f->hwnd() && f->hwnd() == active) return f.get();
    // With no active window among the forms, the highest focus serial wins: serials 3, 7 and 5
    // give the second form. A serial of 0 cannot win, so null is possible.
    if (f->container() && f->container()->focus_serial() > serial) {
      serial = f->container()->focus_serial();
      latest = f.get();
    }
  }
  return latest;
}

int visible_form_count() {
  return static_cast<int>(std::count_if(state().loaded.begin(), state().loaded.end(),
                                        [](const ComPtr<Form>& f) { return f->visible(); }));
}

ComPtr<IDispatch> forms_collection() {
  static ComPtr<FormsCollection> collection = make_object<FormsCollection>();
  return ComPtr<IDispatch>(collection.get());
}

std::uint64_t forms_generation() { return state().generation; }

void form_load_started(Form* f) {
  // Rises even when the form is already listed; the list itself takes a form once.
  ++state().generation;
  auto& loaded = state().loaded;
  if (std::none_of(loaded.begin(), loaded.end(), [f](const ComPtr<Form>& x) { return x.get() == f; }))
    loaded.push_back(ComPtr<Form>(f));
}

void form_unloaded(Form* f) {
  auto& loaded = state().loaded;
  auto it = std::find_if(loaded.begin(), loaded.end(), [f](const ComPtr<Form>& x) { return x.get() == f; });
  // A form reported a second time ends here, so neither the generation nor the quit check runs
  // twice for it.
  if (it == loaded.end()) return;
  ++state().generation;
  ComPtr<Form> keep = *it;  // the caller may hold only this reference
  loaded.erase(it);
  if (loaded.empty() && state().end_with_last_form) PostQuitMessage(0);
}

void set_end_with_last_form(bool on) { state().end_with_last_form = on; }

namespace {
void unload_all() {
  // Last loaded first; a form's handlers may unload others meanwhile.
  while (!state().loaded.empty()) {
    // Holds its own reference, because Unload can take the list entry away while the form is still
    // running.
    ComPtr<Form> f = state().loaded.back();
    // The program is ending: a refusal does not keep the form.
    if (f->Unload(kAppWindows, /*forced*/ true) != S_OK || f->loaded()) form_unloaded(f.get());
  }
}
}  // namespace

void end_program() {
  unload_all();
  // Needed when end_with_last_form is off or no form was loaded, since form_unloaded posts nothing
  // then.
  PostQuitMessage(0);
}

void reset_forms_for_test() {
  if (screen_dialogs()) set_screen_dialogs(false);
  state().end_with_last_form = false;
  unload_all();
  // The map is moved out before its instances are released, so a form's destructor that looks up a
  // class meets an empty map and not one in the middle of being cleared.
  auto classes = std::move(state().classes);
  state().classes.clear();
  classes.clear();  // the shared instances go here
}

}  // namespace fm::forms
