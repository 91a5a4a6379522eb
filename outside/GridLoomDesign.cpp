// The diagram display control as the designer uses it: symbols placed for the forms' blocks, links for their
// Wires, comments, the selection and the modified flag, and the user's actions that raise the designer's events.
#include <algorithm>
#include <cstring>

#include "outside/GridLoom.h"
#include "platform/com/SafeArray.h"
#include "platform/win/Clipboard.h"
#include "platform/win/Input.h"
#include "platform/win/Messages.h"

namespace fm::outside {

namespace {

std::string text(BSTR b) { return fm::bstr_to_utf8(b); }
// Both sides are folded first, so "Form1.Gain" and "form1.GAIN" count as one name; lookups here go
// through this and not a plain ==.
bool same(const std::string& a, const std::string& b) { return fm::fold_name(a) == fm::fold_name(b); }

// The diagram's own clipboard format: a copy of symbols as diagram text.
constexpr const char* kClipboardFormat = "Objective Views";

// Names as a one-dimensional array of texts from index 0.
fm::Variant name_array(const std::vector<std::string>& names) {
  SAFEARRAYBOUND b{static_cast<ULONG>(names.size()), 0};
  fm::Variant v;
  v.vt = VT_ARRAY | VT_BSTR;
  v.parray = SafeArrayCreate(VT_BSTR, 1, &b);
  for (LONG i = 0; i < static_cast<LONG>(names.size()); ++i) {
    BSTR s = fm::alloc_bstr_utf8(names[static_cast<std::size_t>(i)]);
    // SafeArrayPutElement stores its own copy of the BSTR, so the local one has to be freed on
    // each round.
    SafeArrayPutElement(v.parray, &i, s);
    SysFreeString(s);
  }
  return v;
}

}  // namespace

bool GridLoom::failing(DISPID member) const {
  return std::find(m_failing.begin(), m_failing.end(), member) != m_failing.end();
}

// Without the flag the first match wins, finished or not. With it an unfinished match wins even
// when a finished one stands before it, and the finished one is only the fallback. The pointer
// reaches into m_symbols, so use it before symbols are added or erased.
GridLoom::Symbol* GridLoom::find_symbol(const std::string& name, bool unfinished_first) {
  Symbol* found = nullptr;
  for (Symbol& s : m_symbols) {
    if (!same(s.name, name)) continue;
    if (!unfinished_first || s.unfinished) return &s;
    if (!found) found = &s;
  }
  return found;
}

std::vector<std::string> GridLoom::symbols() const {
  std::vector<std::string> out;
  for (const Symbol& s : m_symbols) out.push_back(s.name + (s.unfinished ? " *" : ""));
  return out;
}

std::vector<std::string> GridLoom::symbol_records() const {
  std::vector<std::string> out;
  for (const Symbol& s : m_symbols)
    out.push_back(s.name + " " + s.form + " " + s.prog_id + " " + s.caption + (s.unfinished ? " *" : ""));
  return out;
}

// Each member logs "<dispid>(args)" and raises when a test made it fail.
#define FM_LOOM_CALL(id, line)          \
  log(std::to_string(id) + "(" + line + ")"); \
  if (failing(id)) return ThrowError(E_FAIL)

HRESULT GridLoom::get_Modified(VARIANT_BOOL* out) {
  *out = m_modified ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}
// The log shows the raw value, so VARIANT_TRUE reads "Modified=-1". Setting it to FALSE lets the
// next change() raise event 9 again.
HRESULT GridLoom::put_Modified(VARIANT_BOOL value) {
  log("Modified=" + std::to_string(value));
  if (failing(1)) return ThrowError(E_FAIL);
  m_modified = value != 0;
  return S_OK;
}

// -1 added, 0 the name is taken, -2 a name without a form part.
HRESULT GridLoom::AddSymbol(BSTR symbol, BSTR form, BSTR prog_id, LONG* result) {
  // The log entry is written before the failure test, so a call made to fail still shows in the
  // log, changes nothing and leaves result unwritten.
  FM_LOOM_CALL(2, text(symbol) + ", " + text(form) + ", " + text(prog_id));
  const std::string name = text(symbol);
  if (name.find('.') == std::string::npos) *result = -2;
  else if (has_symbol(name)) *result = 0;
  else {
    *result = -1;
    m_symbols.push_back(Symbol{{name, text(form), text(prog_id), {}}});
  }
  return S_OK;
}

// A symbol, or the link of a wire symbol; event 8 tells the host first. -1 removed, 0 nothing of that name.
HRESULT GridLoom::RemoveSymbol(BSTR symbol, LONG* result) {
  FM_LOOM_CALL(3, text(symbol));
  const std::string name = text(symbol);
  // An unfinished symbol is passed over: a paste still carries the name of the symbol it was
  // copied from and must not be taken for it.
  const auto it = std::find_if(m_symbols.begin(), m_symbols.end(),
                               [&](const Symbol& s) { return !s.unfinished && same(s.name, name); });
  const auto link = std::find_if(m_links.begin(), m_links.end(), [&](const DiagramLink& l) { return same(l.wire, name); });
  *result = 0;
  if (it == m_symbols.end() && link == m_links.end()) return S_OK;
  // The event goes out while the name is still in the diagram, so a handler can look it up. A
  // handler that calls back may change the lists, so the two iterators above must not be used
  // after this; -1 is reported even if the handler has already removed the name.
  FireEvent(8, name);
  *result = -1;
  // The host's handler may have changed the diagram: look again.
  const auto again = std::find_if(m_symbols.begin(), m_symbols.end(),
                                  [&](const Symbol& s) { return !s.unfinished && same(s.name, name); });
  if (again != m_symbols.end()) m_symbols.erase(again);
  m_links.erase(std::remove_if(m_links.begin(), m_links.end(), [&](const DiagramLink& l) { return same(l.wire, name); }),
                m_links.end());
  m_selection.erase(std::remove_if(m_selection.begin(), m_selection.end(), [&](const std::string& s) { return same(s, name); }),
                    m_selection.end());
  return S_OK;
}

// A drawn link starts with an empty wire name, and the host names it here by the id that event 3
// handed over. Success is 1, unlike the -1 of AddSymbol and RemoveSymbol.
HRESULT GridLoom::TieLink(LONG link, BSTR wire, LONG* result) {
  FM_LOOM_CALL(5, std::to_string(link) + ", " + text(wire));
  *result = 0;
  for (DiagramLink& l : m_links)
    if (l.id == link) {
      l.wire = text(wire);
      *result = 1;
    }
  return S_OK;
}

// The link counter is left alone, so a link drawn after clearing does not reuse an earlier id. The
// modified flag also stays as it was.
HRESULT GridLoom::ClearDiagram(VARIANT_BOOL* result) {
  FM_LOOM_CALL(9, "");
  m_symbols.clear();
  m_links.clear();
  m_selection.clear();
  m_comments.clear();
  *result = VARIANT_TRUE;
  return S_OK;
}

HRESULT GridLoom::PrintDiagram(VARIANT_BOOL* result) {
  FM_LOOM_CALL(10, "");
  *result = VARIANT_TRUE;
  return S_OK;
}

HRESULT GridLoom::AddComment() {
  FM_LOOM_CALL(11, "");
  // The number is the count so far plus one: with two comments present the new one is "Comment 3",
  // and after ClearDiagram it starts at 1 again.
  m_comments.push_back("Comment " + std::to_string(m_comments.size() + 1));
  return S_OK;
}

// A pasted symbol takes the name of the control made for it; (symbol, "") drops the paste's unfinished symbols.
HRESULT GridLoom::ReplaceSymbol(BSTR old_symbol, BSTR new_symbol, VARIANT_BOOL* result) {
  FM_LOOM_CALL(12, text(old_symbol) + ", " + text(new_symbol));
  const std::string to = text(new_symbol);
  *result = VARIANT_FALSE;
  if (to.empty()) {
    const auto before = m_symbols.size();
    m_symbols.erase(std::remove_if(m_symbols.begin(), m_symbols.end(), [](const Symbol& s) { return s.unfinished; }),
                    m_symbols.end());
    *result = m_symbols.size() != before ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  // After a paste into the same form two symbols can share the old name. Asking for the unfinished
  // one first gives the new name to the copy and leaves the original alone.
  if (Symbol* s = find_symbol(text(old_symbol), true)) {
    s->name = to;
    const auto dot = to.find('.');
    // The form is the part before the first dot, "Form2" for "Form2.Gain". Without a dot, npos
    // makes substr take the whole name.
    s->form = to.substr(0, dot);
    s->unfinished = false;
    *result = VARIANT_TRUE;
  }
  return S_OK;
}

HRESULT GridLoom::Command14(VARIANT_BOOL* result) {
  FM_LOOM_CALL(14, "");
  *result = VARIANT_TRUE;
  return S_OK;
}

// Every symbol of the old form takes the new form's name.
HRESULT GridLoom::RenameForm(BSTR new_form, BSTR old_form, VARIANT_BOOL* result) {
  FM_LOOM_CALL(15, text(new_form) + ", " + text(old_form));
  // The dot in the prefix keeps "Form1" from also matching "Form10.Gain".
  const std::string prefix = fm::fold_name(text(old_form) + ".");
  bool any = false;
  for (Symbol& s : m_symbols)
    if (fm::fold_name(s.name).rfind(prefix, 0) == 0) {
      // Taking one off the prefix size keeps the dot: "form1." has 6 characters, so substr(5) of
      // "Form1.Gain" is ".Gain", and the new form "Main" gives "Main.Gain". This counts on folding
      // keeping a name's length.
      s.name = text(new_form) + s.name.substr(prefix.size() - 1);
      s.form = text(new_form);
      any = true;
    }
  *result = any ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT GridLoom::SelectSymbol(BSTR symbol) {
  FM_LOOM_CALL(41, text(symbol));
  if (std::none_of(m_selection.begin(), m_selection.end(), [&](const std::string& s) { return same(s, text(symbol)); }))
    m_selection.push_back(text(symbol));
  return S_OK;
}

HRESULT GridLoom::DeselectSymbol(BSTR symbol) {
  FM_LOOM_CALL(43, text(symbol));
  m_selection.erase(std::remove_if(m_selection.begin(), m_selection.end(),
                                   [&](const std::string& s) { return same(s, text(symbol)); }),
                    m_selection.end());
  return S_OK;
}

HRESULT GridLoom::RenameSymbol(BSTR old_symbol, BSTR new_symbol) {
  FM_LOOM_CALL(44, text(old_symbol) + ", " + text(new_symbol));
  const std::string from = text(old_symbol), to = text(new_symbol);
  for (Symbol& s : m_symbols)
    if (!s.unfinished && same(s.name, from)) s.name = to;
  for (DiagramLink& l : m_links)
    if (same(l.wire, from)) l.wire = to;
  for (std::string& s : m_selection)
    if (same(s, from)) s = to;
  return S_OK;
}

HRESULT GridLoom::FindSymbol(BSTR symbol, VARIANT_BOOL* found) {
  FM_LOOM_CALL(46, text(symbol));
  *found = has_symbol(text(symbol)) ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// The symbols, then the wire symbols, as texts from index 0; nothing when there are none.
HRESULT GridLoom::SymbolNames(VARIANT* out) {
  FM_LOOM_CALL(47, "");
  std::vector<std::string> names;
  // Unfinished symbols are left out, since they still carry the names of the symbols they were
  // copied from.
  for (const Symbol& s : m_symbols)
    if (!s.unfinished) names.push_back(s.name);
  for (const DiagramLink& l : m_links)
    if (!l.wire.empty()) names.push_back(l.wire);
  if (names.empty()) return S_OK;  // VT_EMPTY
  fm::Variant array = name_array(names);
  *out = array.detach();
  return S_OK;
}

HRESULT GridLoom::ScrollToSymbol(BSTR symbol) {
  FM_LOOM_CALL(48, text(symbol));
  return S_OK;
}

HRESULT GridLoom::FindWire(BSTR symbol, VARIANT_BOOL* found) {
  FM_LOOM_CALL(49, text(symbol));
  *found = std::any_of(m_links.begin(), m_links.end(), [&](const DiagramLink& l) { return same(l.wire, text(symbol)); })
               ? VARIANT_TRUE
               : VARIANT_FALSE;
  return S_OK;
}

HRESULT GridLoom::EndCopy() {
  FM_LOOM_CALL(50, "");
  return S_OK;
}

HRESULT GridLoom::SetCaption(BSTR caption) {
  FM_LOOM_CALL(51, text(caption));
  m_caption = text(caption);
  // Only a SetCaption made during event 11 reaches a symbol, the one ask_caption put in m_asking.
  // At other times just m_caption changes.
  if (Symbol* s = m_asking.empty() ? nullptr : find_symbol(m_asking)) s->caption = m_caption;
  return S_OK;
}

HRESULT GridLoom::Command52() {
  FM_LOOM_CALL(52, "");
  return S_OK;
}

HRESULT GridLoom::get_Window(LONG* out) {
  if (failing(DISPID_HWND)) return ThrowError(E_FAIL);
  *out = static_cast<LONG>(reinterpret_cast<std::intptr_t>(GetHwnd()));
  return S_OK;
}

#undef FM_LOOM_CALL

std::vector<std::string> GridLoom::links() const {
  std::vector<std::string> out;
  for (const DiagramLink& l : m_links)
    out.push_back(std::to_string(l.id) + " " + l.source + " " + std::to_string(l.group) + " " + l.sink + " " + l.wire);
  return out;
}

// ---- The user's actions ----------------------------------------------------------------------------------------

void GridLoom::place_symbol(const std::string& symbol, const std::string& form, const std::string& prog_id) {
  if (!has_symbol(symbol)) m_symbols.push_back(Symbol{{symbol, form, prog_id, {}}});
}

bool GridLoom::OnWindowMessage(UINT msg, WPARAM w, LPARAM, LRESULT& result) {
  if (msg != WM_KEYDOWN || w != VK_DELETE) return false;
  press_delete();
  result = 0;
  return true;
}

void GridLoom::press_delete() {
  // A handler of event 1 may change the selection, for example through DeselectSymbol or
  // RemoveSymbol, so both loops run over a copy.
  const std::vector<std::string> chosen = m_selection;
  for (const std::string& s : chosen) FireEvent(1, s);
  // Nothing is removed here until event 1 has gone out for every chosen name, so handlers can
  // still look up the symbols that follow. A name that a handler has already removed simply
  // matches nothing.
  for (const std::string& name : chosen) {
    m_symbols.erase(std::remove_if(m_symbols.begin(), m_symbols.end(),
                                   [&](const Symbol& s) { return !s.unfinished && same(s.name, name); }),
                    m_symbols.end());
    m_links.erase(std::remove_if(m_links.begin(), m_links.end(), [&](const DiagramLink& l) { return same(l.wire, name); }),
                  m_links.end());
  }
  m_selection.clear();
}

LONG GridLoom::draw_link(const std::string& source, LONG group, const std::string& sink) {
  const LONG id = m_next_link++;
  // The link is stored before event 3 goes out, so a handler can already call TieLink with its id.
  m_links.push_back(DiagramLink{id, source, group, sink, ""});
  FireEvent(3, source, group, sink, fm::Variant(), id);
  return id;
}

void GridLoom::double_click(const std::string& symbol) { FireEvent(4, symbol); }
void GridLoom::open_pages(const std::string& symbol) { FireEvent(5, symbol); }
void GridLoom::ask_help(const std::string& symbol) { FireEvent(6, symbol); }

void GridLoom::select(const std::vector<std::string>& symbols) {
  m_selection = symbols;
  if (symbols.empty()) {
    // An empty selection is sent as an empty Variant, not as an array without elements.
    FireEvent(7, fm::Variant());
    return;
  }
  FireEvent(7, name_array(symbols));
}

void GridLoom::change() {
  const bool was = m_modified;
  // The flag is set before the event, so a handler reads it as TRUE and may reset it. While it
  // stays set, further changes raise nothing.
  m_modified = true;
  if (!was) FireEvent(9);
}

void GridLoom::ask_caption(const std::string& class_name, const std::string& symbol) {
  // m_asking is set only for the length of the event, so the host has to answer with SetCaption
  // before FireEvent returns.
  m_asking = symbol;
  FireEvent(11, class_name);
  m_asking.clear();
}

void GridLoom::copy() {
  // The names are taken before event 10, so a handler that changes the selection does not alter
  // what is copied. A name without a symbol, such as a wire's, is skipped below, and so is an
  // unfinished symbol.
  const std::vector<std::string> chosen = m_selection;
  FireEvent(10, chosen.empty() ? fm::Variant() : name_array(chosen));
  DiagramFile d;
  for (const std::string& name : chosen)
    if (const Symbol* s = find_symbol(name); s && !s->unfinished) d.symbols.push_back(*s);
  d.other_lines.push_back("from " + m_title);
  const std::string text = write_diagram_text(d);
  if (!OpenClipboard(GetHwnd())) return;
  // The clipboard needs a movable block, and the extra byte holds the closing zero. Once
  // SetClipboardData succeeds the system owns the block, so it must not be freed here.
  if (HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1)) {
    std::memcpy(GlobalLock(block), text.c_str(), text.size() + 1);
    GlobalUnlock(block);
    SetClipboardData(RegisterClipboardFormat(kClipboardFormat), block);
  }
  CloseClipboard();
}

bool GridLoom::paste() {
  std::string text;
  if (!OpenClipboard(GetHwnd())) return false;
  if (HANDLE block = GetClipboardData(RegisterClipboardFormat(kClipboardFormat))) {
    const char* bytes = static_cast<const char*>(GlobalLock(block));
    // The block may be larger than the text and need not hold a closing zero, so the length stops
    // at whichever comes first.
    if (bytes) text.assign(bytes, strnlen(bytes, GlobalSize(block)));
    GlobalUnlock(block);
  }
  CloseClipboard();
  const std::optional<DiagramFile> d = read_diagram_text(text);
  if (!d || d->symbols.empty()) return false;
  std::string from;
  for (const std::string& l : d->other_lines)
    if (l.rfind("from ", 0) == 0) from = l.substr(5);
  for (const DiagramSymbol& s : d->symbols) {
    Symbol pasted{s};
    // The copy keeps its old name and stays unfinished until ReplaceSymbol names it or drops it.
    pasted.unfinished = true;
    m_symbols.push_back(std::move(pasted));
  }
  const DiagramSymbol& first = d->symbols.front();
  // Event 2 goes out once for the whole paste, with the first symbol's name. The prog_id goes
  // along only when the "from " line that copy() wrote names another title than this diagram's;
  // otherwise that argument is empty.
  if (!same(from, m_title)) FireEvent(2, first.name, fm::Variant(first.prog_id));
  else FireEvent(2, first.name, fm::Variant());
  return true;
}

}  // namespace fm::outside
