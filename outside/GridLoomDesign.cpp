// The diagram display control as the designer uses it: symbols placed for the forms' blocks, links for their
// Wires, comments, the selection and the modified flag, and the user's actions that raise the designer's events.
#include <algorithm>

#include "outside/GridLoom.h"
#include "platform/com/SafeArray.h"
#include "platform/win/Input.h"
#include "platform/win/Messages.h"

namespace fm::outside {

namespace {

std::string text(BSTR b) { return fm::bstr_to_utf8(b); }
bool same(const std::string& a, const std::string& b) { return fm::fold_name(a) == fm::fold_name(b); }

}  // namespace

bool GridLoom::failing(DISPID member) const {
  return std::find(m_failing.begin(), m_failing.end(), member) != m_failing.end();
}

bool GridLoom::rename_in(std::vector<std::string>& list, const std::string& from, const std::string& to) {
  bool any = false;
  for (std::string& s : list)
    if (same(s, from)) {
      s = to;
      any = true;
    }
  return any;
}

// Each member logs "<dispid>(args)" and raises when a test made it fail.
#define FM_LOOM_CALL(id, line)          \
  log(std::to_string(id) + "(" + line + ")"); \
  if (failing(id)) return ThrowError(E_FAIL)

HRESULT GridLoom::get_Modified(VARIANT_BOOL* out) {
  *out = m_modified ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}
HRESULT GridLoom::put_Modified(VARIANT_BOOL value) {
  log("Modified=" + std::to_string(value));
  if (failing(1)) return ThrowError(E_FAIL);
  m_modified = value != 0;
  return S_OK;
}

HRESULT GridLoom::AddSymbol(BSTR symbol, BSTR form, BSTR prog_id, LONG* result) {
  FM_LOOM_CALL(2, text(symbol) + ", " + text(form) + ", " + text(prog_id));
  *result = has_symbol(text(symbol)) ? 0 : -1;
  if (*result == -1) m_symbols.push_back(text(symbol));
  return S_OK;
}

HRESULT GridLoom::RemoveSymbol(BSTR symbol, LONG* result) {
  FM_LOOM_CALL(3, text(symbol));
  const std::string name = text(symbol);
  const auto it = std::find_if(m_symbols.begin(), m_symbols.end(), [&](const std::string& s) { return same(s, name); });
  *result = it == m_symbols.end() ? 0 : -1;
  if (it != m_symbols.end()) m_symbols.erase(it);
  m_selection.erase(std::remove_if(m_selection.begin(), m_selection.end(), [&](const std::string& s) { return same(s, name); }),
                    m_selection.end());
  return S_OK;
}

HRESULT GridLoom::TieLink(LONG link, BSTR wire, LONG* result) {
  FM_LOOM_CALL(5, std::to_string(link) + ", " + text(wire));
  *result = 0;
  for (Link& l : m_links)
    if (l.id == link) {
      l.wire = text(wire);
      *result = 1;
    }
  return S_OK;
}

HRESULT GridLoom::ClearDiagram(VARIANT_BOOL* result) {
  FM_LOOM_CALL(9, "");
  m_symbols.clear();
  m_links.clear();
  m_selection.clear();
  m_comments = 0;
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
  ++m_comments;
  return S_OK;
}

HRESULT GridLoom::ReplaceSymbol(BSTR old_symbol, BSTR new_symbol, VARIANT_BOOL* result) {
  FM_LOOM_CALL(12, text(old_symbol) + ", " + text(new_symbol));
  *result = rename_in(m_symbols, text(old_symbol), text(new_symbol)) ? VARIANT_TRUE : VARIANT_FALSE;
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
  const std::string prefix = fm::fold_name(text(old_form) + ".");
  bool any = false;
  for (std::string& s : m_symbols)
    if (fm::fold_name(s).rfind(prefix, 0) == 0) {
      s = text(new_form) + s.substr(prefix.size() - 1);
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
  rename_in(m_symbols, text(old_symbol), text(new_symbol));
  rename_in(m_selection, text(old_symbol), text(new_symbol));
  return S_OK;
}

HRESULT GridLoom::FindSymbol(BSTR symbol, VARIANT_BOOL* found) {
  FM_LOOM_CALL(46, text(symbol));
  *found = has_symbol(text(symbol)) ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT GridLoom::SymbolNames(VARIANT* out) {
  FM_LOOM_CALL(47, "");
  if (m_symbols.empty()) return S_OK;  // VT_EMPTY
  SAFEARRAYBOUND b{static_cast<ULONG>(m_symbols.size()), 0};
  SAFEARRAY* a = SafeArrayCreate(VT_BSTR, 1, &b);
  for (LONG i = 0; i < static_cast<LONG>(m_symbols.size()); ++i) {
    BSTR s = fm::alloc_bstr_utf8(m_symbols[static_cast<std::size_t>(i)]);
    SafeArrayPutElement(a, &i, s);
    SysFreeString(s);
  }
  out->vt = VT_ARRAY | VT_BSTR;
  out->parray = a;
  return S_OK;
}

HRESULT GridLoom::ScrollToSymbol(BSTR symbol) {
  FM_LOOM_CALL(48, text(symbol));
  return S_OK;
}

HRESULT GridLoom::FindWire(BSTR symbol, VARIANT_BOOL* found) {
  FM_LOOM_CALL(49, text(symbol));
  *found = std::any_of(m_links.begin(), m_links.end(), [&](const Link& l) { return same(l.wire, text(symbol)); })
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
  for (const Link& l : m_links)
    out.push_back(std::to_string(l.id) + " " + l.source + " " + std::to_string(l.group) + " " + l.sink + " " + l.wire);
  return out;
}

// ---- The user's actions ----------------------------------------------------------------------------------------

void GridLoom::place_symbol(const std::string& symbol, const std::string&, const std::string&) {
  add_symbol(symbol);
}

bool GridLoom::OnWindowMessage(UINT msg, WPARAM w, LPARAM, LRESULT& result) {
  if (msg != WM_KEYDOWN || w != VK_DELETE) return false;
  press_delete();
  result = 0;
  return true;
}

void GridLoom::press_delete() {
  const std::vector<std::string> chosen = m_selection;
  for (const std::string& s : chosen) FireEvent(1, s);
}

LONG GridLoom::draw_link(const std::string& source, LONG group, const std::string& sink) {
  const LONG id = m_next_link++;
  m_links.push_back(Link{id, source, sink, "", group});
  FireEvent(3, source, group, sink, fm::Variant(), id);
  return id;
}

void GridLoom::double_click(const std::string& symbol) { FireEvent(4, symbol); }
void GridLoom::open_pages(const std::string& symbol) { FireEvent(5, symbol); }
void GridLoom::ask_help(const std::string& symbol) { FireEvent(6, symbol); }

void GridLoom::select(const std::vector<std::string>& symbols) {
  m_selection = symbols;
  if (symbols.empty()) {
    FireEvent(7, fm::Variant());
    return;
  }
  SAFEARRAYBOUND b{static_cast<ULONG>(symbols.size()), 0};
  fm::Variant names;
  names.vt = VT_ARRAY | VT_BSTR;
  names.parray = SafeArrayCreate(VT_BSTR, 1, &b);
  for (LONG i = 0; i < static_cast<LONG>(symbols.size()); ++i) {
    BSTR s = fm::alloc_bstr_utf8(symbols[static_cast<std::size_t>(i)]);
    SafeArrayPutElement(names.parray, &i, s);
    SysFreeString(s);
  }
  FireEvent(7, names);
}

void GridLoom::change() {
  const bool was = m_modified;
  m_modified = true;
  if (!was) FireEvent(9);
}

void GridLoom::ask_caption(const std::string& class_name) { FireEvent(11, class_name); }

}  // namespace fm::outside
