// The program's forms: form classes by name with one shared instance each (what `Form2` means in handler
// code), the collection of loaded forms in load order, and the orderly end of the program.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/forms/Form.h"

namespace fm::forms {

// Declares a form class under its form name; the shared instance is made on first use.
void register_form_class(std::string name, std::function<ComPtr<Form>()> create);
template <class T>
void register_form(std::string name) {
  register_form_class(std::move(name), [] { return ComPtr<Form>(make_object<T>()); });
}

// The shared instance of a form class (made, not loaded); null for a name no class was declared under.
ComPtr<Form> form(std::string_view name);
template <class T>
T* form_as(std::string_view name) {
  ComPtr<Form> f = form(name);
  return dynamic_cast<T*>(f.get());
}

// Load, Show and Unload by form name (E_INVALIDARG for an unknown one).
HRESULT load(std::string_view name);
HRESULT show(std::string_view name, int style = kModeless);
HRESULT unload(std::string_view name);

// Loaded (or loading) forms in the order their loads began; how many are visible.
std::vector<ComPtr<Form>> loaded_forms();
int visible_form_count();
// Rises whenever a form begins to load or unloads: a control looked up in the forms before may since have gone.
std::uint64_t forms_generation();
// The Forms collection object (Count, Item, _NewEnum over the forms as VT_DISPATCH).
ComPtr<IDispatch> forms_collection();

// The form the user works on: the loaded form whose window is active, else the one whose focus moved last; null
// when neither.
Form* active_form();

// A program ends (the quit message is posted) when its last loaded form unloads; off until a program asks.
void set_end_with_last_form(bool on);

// Unloads every form (reason kAppWindows, no cancel) and posts the quit message: the program ends.
void end_program();

// Tests: unloads every form and forgets the form classes and their instances.
void reset_forms_for_test();

// Used by Form.
void form_load_started(Form* form);
void form_unloaded(Form* form);

}  // namespace fm::forms
