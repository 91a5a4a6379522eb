// The add-in's rules: what it tells the designer, and what it holds back while the shared state says that the
// designer itself is changing the forms, copying or pasting.
#include "platform/ide/AddIn.h"

#include "platform/com/ClassRegistry.h"
#include "platform/ide/Ide.h"
#include "platform/ide/Project.h"
#include "platform/ide/SharedStateRecord.h"
#include "platform/ole/Container.h"

namespace fm::ide {

namespace {

// Without a current IDE there is nowhere to record the call, and it is dropped.
void note(std::string call) {
  if (Ide* ide = current_ide()) ide->note(std::move(call));
}

// The versioned ProgID of a control's class ("FmCore.User.1"); empty when it has none.
std::string prog_id_of(IDispatch* object) {
  // The class is asked of the object itself through IPersistStreamInit. A control without that
  // interface, or whose class has no registered ProgID, gives the empty string.
  auto persist = ComPtr<IDispatch>(object).query<IPersistStreamInit>();
  CLSID clsid{};
  if (!persist || FAILED(persist->GetClassID(&clsid))) return {};
  OLECHAR* id = nullptr;
  if (FAILED(ProgIDFromCLSID(clsid, &id)) || !id) return {};
  std::string text = utf16_to_utf8(id);
  // ProgIDFromCLSID allocates the string with the COM task allocator and leaves the caller to free
  // it.
  CoTaskMemFree(id);
  return text;
}

// A case-blind prefix test. The dot is part of the prefix, so "Wire.Line.1" matches and
// "WireFrame.Box.1" does not.
bool is_wire(const std::string& prog_id) { return fold_name(std::string_view(prog_id)).rfind("wire.", 0) == 0; }

}  // namespace

using M = Members<AddIn>;
const DispatchTable& AddIn::dispatch_table() {
  static const DispatchTable t(IID_IDispatch, "AddIn", {
      M::get<&AddIn::get_ProgId, VT_BSTR>("ProgId", 1),
      M::prop<&AddIn::get_Connect, &AddIn::put_Connect, VT_BOOL>("Connect", 2),
  });
  return t;
}

HRESULT AddIn::get_ProgId(BSTR* out) {
  *out = alloc_bstr_utf8(kAddinProgID);
  return S_OK;
}
HRESULT AddIn::get_Connect(VARIANT_BOOL* out) {
  note("AddIn.Connect");
  *out = m_connected;
  return S_OK;
}
HRESULT AddIn::put_Connect(VARIANT_BOOL value) {
  note("AddIn.Connect=" + std::to_string(value));
  // The value is stored as given. Putting 1 reads back as 1, yet connected() stays false because
  // it compares with VARIANT_TRUE, which is -1.
  m_connected = value;
  return S_OK;
}

// Looked up afresh for each call and not kept, so a designer that appears, changes or goes away is
// noticed at the next report.
ComPtr<IDispatch> AddIn::designer() const {
  Ide* ide = current_ide();
  Component* c = ide ? ide->project().designer_component() : nullptr;
  if (!c || !c->designer_object()) return nullptr;
  return ComPtr<IUnknown>(c->designer_object()).query<IDispatch>();
}

// Without a designer nothing is called or recorded. Otherwise the call is noted first, for example
// "IFlowmesh.RenameSymbolInDiag(Form1.A, Form1.B)", so it precedes whatever the designer records
// while handling it. An argument with no text form appears as "?".
void AddIn::call(const char* member, std::initializer_list<Variant> args) {
  ComPtr<IDispatch> d = designer();
  if (!d) return;
  std::string line = std::string("IFlowmesh.") + member + "(";
  bool first = true;
  for (const Variant& a : args) {
    line += (first ? "" : ", ") + a.to_text().value_or("?");
    first = false;
  }
  note(line + ")");
  DispatchDriver driver(d);
  std::vector<Variant> copies(args);
  Variant result;
  // The span reads the Variants as an array of plain VARIANTs, which holds as long as Variant adds
  // no data of its own.
  driver.call(member, std::span<const VARIANT>(static_cast<const VARIANT*>(copies.data()), copies.size()), &result);
}

void AddIn::form_activated(Component& form) {
  if (connected()) call("SetLastActiveVBForm", {Variant(form.name())});
}

// The order of the tests decides the outcome: pasting is looked at before copying, so with both
// set to 1 the paste is still finished. An ordinary add reaches the designer unless the control is
// a wire.
void AddIn::control_added(Component& form, IdeControl& control) {
  if (!connected()) return;
  SharedStateRecord& state = shared_state();
  auto* ext = static_cast<ole::Extender*>(control.extender());
  const std::string symbol = symbol_name(form.name(), control.name(), control.index());
  if (state.pasting() == 1) {
    // A pasted copy is known by the designer tag it carries.
    Variant tag;
    Variant index(static_cast<std::int32_t>(8));
    DispatchDriver(ComPtr<IDispatch>(ext->control_dispatch())).get("FlowmeshInfo", &tag, std::span<const VARIANT>(static_cast<const VARIANT*>(&index), 1));
    call("FinishPasteOperation", {Variant(tag.to_text().value_or("")), Variant(symbol)});
    return;
  }
  if (state.copying() == 1) return;
  const std::string prog_id = prog_id_of(ext->control_dispatch());
  if (is_wire(prog_id)) return;
  call("AddSymboltoDiag", {Variant(symbol), Variant(form.name()), Variant(prog_id)});
}

// The deleting flag is cleared after the designer has been told, so it is still set during the
// call. Both early returns leave it as it was.
void AddIn::control_removed(Component&, const std::string& symbol) {
  if (!connected()) return;
  SharedStateRecord& state = shared_state();
  if (state.copying() == 1) return;
  call("RemoveSymbolFromDiag", {Variant(symbol)});
  state.put_deleting(0);
}

void AddIn::control_renamed(const std::string& old_symbol, const std::string& new_symbol) {
  if (connected()) call("RenameSymbolInDiag", {Variant(old_symbol), Variant(new_symbol)});
}

void AddIn::form_renamed(const std::string& new_name, const std::string& old_name) {
  if (connected()) call("RenameControlsOnForm", {Variant(new_name), Variant(old_name)});
}

void AddIn::selection_changed(const std::string& symbol, bool selected) {
  // Any nonzero value holds the report back, unlike the copying and pasting flags, which count
  // only when exactly 1.
  if (!connected() || shared_state().ide_changing() != 0) return;
  call(selected ? "SelectSymbolOnDiag" : "DeSelectSymbolOnDiag", {Variant(symbol)});
}

}  // namespace fm::ide
