/*
 * Keeps a diagram of symbols, links, comments and breakpoints in memory, and converts it to and
 * from a line-based text. Loading parses the whole text into a DiagramFile before the control's
 * own lists are replaced; saving gathers those lists into a DiagramFile again and writes it out.
 * Member calls change the state first and then log themselves, so a hook that runs on the log sees
 * the new state. The driver methods stand for user actions and tell the host through events. A
 * process-wide list of live controls lets an object pointer be traced back to its control.
 */
#include "outside/GridLoom.h"

#include <algorithm>
#include <charconv>

#include "outside/OutsideClasses.h"
#include "platform/services/Files.h"
#include "platform/services/MachineRoot.h"

namespace fm::outside {

namespace {

using M = fm::Members<GridLoom>;
constexpr std::string_view kHeader = "GridLoom diagram 1";
constexpr std::string_view kHeader2 = "GridLoom diagram 2";

// One list for the process, filled by the constructor and emptied by the destructor; from()
// searches it.
std::vector<GridLoom*>& live() {
  static std::vector<GridLoom*> list;
  return list;
}

// Shared by all controls of the process and empty until one is set, so log() tests it before
// calling.
std::function<void(const std::string&)>& observer() {
  static std::function<void(const std::string&)> o;
  return o;
}

std::string quoted(BSTR text) { return "\"" + fm::bstr_to_utf8(text) + "\""; }

}  // namespace

// ---- The diagram file ------------------------------------------------------------------------------------------

namespace {

// A field of a line: tabs and line breaks would end it, so they become blanks.
std::string field(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  return out;
}

std::vector<std::string_view> split_tabs(std::string_view line) {
  std::vector<std::string_view> parts;
  // Empty fields are kept: "a", two tabs and "b" give "a", "" and "b". Text without a tab gives
  // one part, even when it is empty, so callers may read parts[0] unchecked.
  for (;;) {
    const std::size_t tab = line.find('\t');
    parts.push_back(line.substr(0, tab));
    if (tab == std::string_view::npos) return parts;
    line.remove_prefix(tab + 1);
  }
}

std::optional<LONG> number(std::string_view text) {
  LONG v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The whole text has to be a number: "12x", an empty field and a value too large for LONG all
  // give nullopt.
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return v;
}

}  // namespace

std::string write_diagram_text(const DiagramFile& diagram) {
  // Output is written as version 2 whatever version was read, so saving a version 1 diagram
  // converts it.
  std::string text(kHeader2);
  text += "\n";
  for (const DiagramSymbol& s : diagram.symbols) {
    std::string line = "symbol " + field(s.name);
    // Empty trailing fields are left out, so a symbol read from version 1 keeps its one-field line.
    const std::string rest[] = {field(s.form), field(s.prog_id), field(s.caption)};
    // Counts the fields up to the last one that is not empty. With form and ProgID empty but
    // caption "Go", all three stay and the line has three tabs, so the caption keeps its position;
    // with only a form, one field stays.
    std::size_t kept = 3;
    while (kept > 0 && rest[kept - 1].empty()) --kept;
    for (std::size_t i = 0; i < kept; ++i) line += "\t" + rest[i];
    text += line + "\n";
  }
  for (const DiagramLink& l : diagram.links)
    text += "link " + std::to_string(l.id) + "\t" + field(l.source) + "\t" + std::to_string(l.group) + "\t" +
            field(l.sink) + "\t" + field(l.wire) + "\n";
  for (const std::string& c : diagram.comments) text += "comment " + field(c) + "\n";
  for (const std::string& b : diagram.breakpoints) text += "breakpoint " + field(b) + "\n";
  // These are complete lines from the reader, so they go out without field(), which would turn
  // their tabs into blanks. They come last, wherever they stood in the text that was read.
  for (const std::string& l : diagram.other_lines) text += l + "\n";
  return text;
}

std::optional<DiagramFile> read_diagram_text(std::string_view text) {
  DiagramFile d;
  int version = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without a line break is still handled: the remaining text becomes empty and the
    // loop ends after it.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // Text with CR LF line ends reads the same as text with LF alone.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // The first line has to match a header exactly; even a blank line before it makes the text
    // unreadable.
    if (version == 0) {
      if (line == kHeader) version = 1;
      else if (line == kHeader2) version = 2;
      else return std::nullopt;
      continue;
    }
    if (line.empty()) continue;
    const std::size_t space = line.find(' ');
    // A line without a blank is all kind and has an empty rest.
    const std::string_view kind = line.substr(0, space);
    const std::string_view rest = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    if (kind == "symbol" && !rest.empty()) {
      DiagramSymbol s;
      if (version == 1) {
        // Version 1 has no further fields, so everything after the first blank is the name, tabs
        // included.
        s.name = rest;
      } else {
        const auto parts = split_tabs(rest);
        // Fields missing at the end stay empty, which matches the writer leaving them out.
        s.name = parts[0];
        if (parts.size() > 1) s.form = parts[1];
        if (parts.size() > 2) s.prog_id = parts[2];
        if (parts.size() > 3) s.caption = parts[3];
      }
      if (!s.name.empty()) {
        d.symbols.push_back(std::move(s));
        continue;
      }
    } else if (kind == "breakpoint" && !rest.empty()) {
      d.breakpoints.emplace_back(rest);
      continue;
    } else if (version == 2 && kind == "comment") {
      d.comments.emplace_back(rest);
      continue;
    } else if (version == 2 && kind == "link") {
      const auto parts = split_tabs(rest);
      // A link needs exactly five fields, and the count is tested before any is indexed. Id 7,
      // source A, group 2, sink B and wire W make a link; the same line without its wire field
      // does not, and is kept as an unread line.
      const auto id = parts.size() == 5 ? number(parts[0]) : std::nullopt;
      const auto group = parts.size() == 5 ? number(parts[2]) : std::nullopt;
      if (id && group) {
        d.links.push_back(DiagramLink{*id, std::string(parts[1]), *group, std::string(parts[3]), std::string(parts[4])});
        continue;
      }
    }
    // Reached by lines that no branch above took: unknown kinds, version 2 kinds in a version 1
    // text, and malformed symbols or links. Keeping them lets SaveDiagram write them back.
    d.other_lines.emplace_back(line);
  }
  // Still 0 when the text was empty and no header was ever seen.
  if (version == 0) return std::nullopt;
  return d;
}

// ---- Tables ----------------------------------------------------------------------------------------------------

const fm::DispatchTable& GridLoom::dispatch_table() {
  using C = GridLoom;
  // In each method entry the first type is the result, VT_EMPTY for none, and the others are the
  // arguments in order. They have to agree with the C++ signature: LoadDiagram returns VT_I2
  // through its SHORT pointer and takes one VT_BSTR.
  static const fm::DispatchTable table = outside_classes().dispatch_table(
      "GridLoom",
      {
          M::method<&C::NewDiagram, VT_EMPTY, VT_BSTR>("NewDiagram", kLoomNewDiagram),
          M::method<&C::LoadDiagram, VT_I2, VT_BSTR>("LoadDiagram", kLoomLoadDiagram),
          M::method<&C::SaveDiagram, VT_I2, VT_BSTR>("SaveDiagram", kLoomSaveDiagram),
          M::method<&C::SetSymbolState, VT_BOOL, VT_BSTR, VT_I4>("SetSymbolState", kLoomSetSymbolState),
          M::method<&C::DebugDisplay, VT_EMPTY, VT_BOOL>("DebugDisplay", kLoomDebugDisplay),
          M::prop<&C::get_PinValueVisible, &C::put_PinValueVisible, VT_BOOL>("PinValueVisible",
                                                                             kLoomPinValueVisible),
          M::get<&C::get_BreakPtCount, VT_I4>("BreakPtCount", kLoomBreakPtCount),
          M::method<&C::GetBreakPt, VT_BSTR, VT_I4>("GetBreakPt", kLoomGetBreakPt),
          M::prop<&C::get_ToolTip, &C::put_ToolTip, VT_BSTR>("ToolTip", kLoomToolTip),
          M::prop<&C::get_Modified, &C::put_Modified, VT_BOOL>("Modified", 1),
          M::method<&C::AddSymbol, VT_I4, VT_BSTR, VT_BSTR, VT_BSTR>("AddSymbol", 2),
          M::method<&C::RemoveSymbol, VT_I4, VT_BSTR>("RemoveSymbol", 3),
          M::method<&C::TieLink, VT_I4, VT_I4, VT_BSTR>("TieLink", 5),
          M::method<&C::ClearDiagram, VT_BOOL>("ClearDiagram", 9),
          M::method<&C::PrintDiagram, VT_BOOL>("PrintDiagram", 10),
          M::method<&C::AddComment, VT_EMPTY>("AddComment", 11),
          M::method<&C::ReplaceSymbol, VT_BOOL, VT_BSTR, VT_BSTR>("ReplaceSymbol", 12),
          M::method<&C::Command14, VT_BOOL>("Command14", 14),
          M::method<&C::RenameForm, VT_BOOL, VT_BSTR, VT_BSTR>("RenameForm", 15),
          M::method<&C::SelectSymbol, VT_EMPTY, VT_BSTR>("SelectSymbol", 41),
          M::method<&C::DeselectSymbol, VT_EMPTY, VT_BSTR>("DeselectSymbol", 43),
          M::method<&C::RenameSymbol, VT_EMPTY, VT_BSTR, VT_BSTR>("RenameSymbol", 44),
          M::method<&C::FindSymbol, VT_BOOL, VT_BSTR>("FindSymbol", 46),
          M::method<&C::SymbolNames, VT_VARIANT>("SymbolNames", 47),
          M::method<&C::ScrollToSymbol, VT_EMPTY, VT_BSTR>("ScrollToSymbol", 48),
          M::method<&C::FindWire, VT_BOOL, VT_BSTR>("FindWire", 49),
          M::method<&C::EndCopy, VT_EMPTY>("EndCopy", 50),
          M::method<&C::SetCaption, VT_EMPTY, VT_BSTR>("SetCaption", 51),
          M::method<&C::Command52, VT_EMPTY>("Command52", 52),
          M::get<&C::get_Window, VT_I4>("hWnd", DISPID_HWND),
      });
  return table;
}

const fm::EventTable& GridLoom::event_table() {
  // Event numbers are separate from member numbers: 1 is SymbolDeleted here but Modified in the
  // dispatch table. The types listed are those of the arguments FireEvent passes, in the same
  // order.
  static const fm::EventTable table = outside_classes().event_table(
      "GridLoom", {{"BreakPointSet", kLoomBreakPointSet, {VT_BSTR, VT_I4}},
                   {"BreakPointCleared", kLoomBreakPointCleared, {VT_BSTR}},
                   {"ToolTipShown", kLoomToolTipShown, {VT_BSTR}},
                   {"SymbolDeleted", 1, {VT_BSTR}},
                   {"PasteRequested", 2, {VT_BSTR, VT_VARIANT}},
                   {"LinkDrawn", 3, {VT_BSTR, VT_I4, VT_BSTR, VT_VARIANT, VT_I4}},
                   {"SymbolDblClick", 4, {VT_BSTR}},
                   {"PagesRequested", 5, {VT_BSTR}},
                   {"HelpRequested", 6, {VT_BSTR}},
                   {"SelectionChanged", 7, {VT_VARIANT}},
                   {"SymbolRemoved", 8, {VT_BSTR}},
                   {"DiagramChanged", 9, {}},
                   {"CopyRequested", 10, {VT_VARIANT}},
                   {"CaptionRequested", 11, {VT_BSTR}}});
  return table;
}

const fm::ctl::ControlClass& GridLoom::control_class() {
  static const fm::ctl::ControlClass k = outside_classes().control_class("GridLoom");
  return k;
}

GridLoom::GridLoom() { live().push_back(this); }

// Takes the control out of the live list, so that from() does not compare against a destroyed
// object.
GridLoom::~GridLoom() {
  auto& l = live();
  l.erase(std::remove(l.begin(), l.end(), this), l.end());
}

// Compares COM identity and not pointer values, because two interface pointers of one object may
// differ.
GridLoom* GridLoom::from(IUnknown* object) {
  for (GridLoom* g : live())
    if (fm::same_object(g->unknown(), object)) return g;
  return nullptr;
}

// The call is stored before the hooks run, so a hook that reads calls() finds it there. The
// control's own hook runs before the process-wide one.
void GridLoom::log(std::string call) {
  m_calls.push_back(call);
  if (on_call) on_call(call);
  if (observer()) observer()(call);
}

void GridLoom::set_call_observer(std::function<void(const std::string&)> o) { observer() = std::move(o); }

// Names match by their folded form. An unfinished symbol does not count as present, so it can be
// given no state until it is finished.
bool GridLoom::has_symbol(const std::string& symbol) const {
  const std::string folded = fm::fold_name(symbol);
  return std::any_of(m_symbols.begin(), m_symbols.end(),
                     [&](const Symbol& s) { return !s.unfinished && fm::fold_name(s.name) == folded; });
}

// A result of 0 means either that no state was set or that 0 was set.
LONG GridLoom::state_of(const std::string& symbol) const {
  auto it = m_states.find(fm::fold_name(symbol));
  return it == m_states.end() ? 0 : it->second;
}

// ---- Members ---------------------------------------------------------------------------------------------------

HRESULT GridLoom::NewDiagram(BSTR title) {
  m_title = fm::bstr_to_utf8(title);
  m_symbols.clear();
  m_breakpoints.clear();
  m_other_lines.clear();
  m_states.clear();
  // With this flag off and nothing in the diagram, SaveDiagram writes no file and answers -1. The
  // breakpoints cleared above fire no event.
  m_loaded = false;
  m_selection.clear();
  m_links.clear();
  m_comments.clear();
  m_next_link = 1;
  log("6(" + quoted(title) + ")");
  return S_OK;
}

HRESULT GridLoom::LoadDiagram(BSTR path, SHORT* result) {
  const std::optional<std::string> text = fm::read_whole_file(fm::map_path(fm::bstr_to_utf8(path)));
  // Reading and parsing finish before anything is replaced, so a failed load leaves the current
  // diagram as it was. The failure shows in the result, -1, while the HRESULT stays S_OK.
  const std::optional<DiagramFile> d = text ? read_diagram_text(*text) : std::nullopt;
  if (d) {
    m_symbols.clear();
    for (const DiagramSymbol& s : d->symbols) m_symbols.push_back(Symbol{s});
    m_links = d->links;
    m_comments = d->comments;
    m_next_link = 1;
    // New links have to get unused ids: with loaded ids 3 and 9 the next is 10, and without links
    // it stays 1.
    for (const DiagramLink& l : m_links) m_next_link = std::max(m_next_link, l.id + 1);
    m_selection.clear();
    m_breakpoints = d->breakpoints;
    m_other_lines = d->other_lines;
    // States are not part of the file, so after a load each symbol is back at 0 until the host
    // sets it.
    m_states.clear();
    m_loaded = true;
  }
  *result = d ? 0 : -1;
  log("7(" + quoted(path) + ")=" + std::to_string(*result));
  return S_OK;
}

HRESULT GridLoom::SaveDiagram(BSTR path, SHORT* result) {
  *result = -1;
  DiagramFile d;
  for (const Symbol& s : m_symbols)
    if (!s.unfinished) d.symbols.push_back(s);
  d.links = m_links;
  d.comments = m_comments;
  d.breakpoints = m_breakpoints;
  d.other_lines = m_other_lines;
  // Judged on what would be written, so a diagram holding nothing but unfinished symbols counts as
  // empty.
  const bool empty = d.symbols.empty() && d.breakpoints.empty() && d.other_lines.empty() && d.links.empty() &&
                     d.comments.empty();
  if (m_loaded || !empty) {
    // The result turns 0 only when the replacement reports 0; a refused empty diagram and a failed
    // write both leave -1.
    if (fm::replace_file_atomically(fm::map_path(fm::bstr_to_utf8(path)), write_diagram_text(d)) == 0) *result = 0;
  }
  log("8(" + quoted(path) + ")=" + std::to_string(*result));
  return S_OK;
}

HRESULT GridLoom::SetSymbolState(BSTR symbol, LONG state, VARIANT_BOOL* found) {
  const std::string name = fm::bstr_to_utf8(symbol);
  const bool known = has_symbol(name);
  // A name not in the diagram adds no entry, so a symbol added later under that name does not
  // inherit a state.
  if (known) m_states[fm::fold_name(name)] = state;
  *found = known ? VARIANT_TRUE : VARIANT_FALSE;
  log("53(" + quoted(symbol) + "," + std::to_string(state) + ")=" + (known ? "True" : "False"));
  return S_OK;
}

HRESULT GridLoom::DebugDisplay(VARIANT_BOOL on) {
  m_debug_display = on != 0;
  // Logs the number as passed, so VARIANT_TRUE appears as -1 while any other nonzero value also
  // turns the display on.
  log("54(" + std::to_string(on) + ")");
  return S_OK;
}

HRESULT GridLoom::get_PinValueVisible(VARIANT_BOOL* out) {
  *out = m_pin_values ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT GridLoom::put_PinValueVisible(VARIANT_BOOL value) {
  m_pin_values = value != 0;
  log("PinValueVisible=" + std::to_string(value));
  return S_OK;
}

HRESULT GridLoom::get_BreakPtCount(LONG* out) {
  *out = static_cast<LONG>(m_breakpoints.size());
  // Reading this property is logged too, unlike PinValueVisible and ToolTip, whose getters leave
  // no trace.
  log("BreakPtCount=" + std::to_string(*out));
  return S_OK;
}

HRESULT GridLoom::GetBreakPt(LONG index, BSTR* out) {
  // With three breakpoints the valid indexes are 0 to 2. A bad index fails the call before it is
  // logged.
  if (index < 0 || static_cast<std::size_t>(index) >= m_breakpoints.size()) return DISP_E_BADINDEX;
  *out = fm::alloc_bstr_utf8(m_breakpoints[static_cast<std::size_t>(index)]);
  log("GetBreakPt(" + std::to_string(index) + ")");
  return S_OK;
}

HRESULT GridLoom::get_ToolTip(BSTR* out) {
  *out = fm::alloc_bstr_utf8(m_tooltip);
  return S_OK;
}

HRESULT GridLoom::put_ToolTip(BSTR value) {
  m_tooltip = fm::bstr_to_utf8(value);
  log("ToolTip=" + quoted(value));
  return S_OK;
}

// ---- Drivers ---------------------------------------------------------------------------------------------------

void GridLoom::add_symbol(const std::string& symbol) {
  // An unfinished symbol of the same name does not prevent the addition, because has_symbol()
  // passes over it.
  if (!has_symbol(symbol)) m_symbols.push_back(Symbol{{symbol, {}, {}, {}}});
}

void GridLoom::set_breakpoint(const std::string& symbol) {
  const std::string folded = fm::fold_name(symbol);
  // Compares folded names, so a second spelling of the same symbol adds nothing and the first
  // spelling stays in the list.
  if (std::any_of(m_breakpoints.begin(), m_breakpoints.end(),
                  [&](const std::string& b) { return fm::fold_name(b) == folded; }))
    return;
  // Stored before the event, so a handler that asks for BreakPtCount already finds the new
  // breakpoint counted.
  m_breakpoints.push_back(symbol);
  FireEvent(kLoomBreakPointSet, symbol, std::int32_t{0});
}

void GridLoom::remove_breakpoint(const std::string& symbol) {
  const std::string folded = fm::fold_name(symbol);
  auto it = std::find_if(m_breakpoints.begin(), m_breakpoints.end(),
                         [&](const std::string& b) { return fm::fold_name(b) == folded; });
  if (it == m_breakpoints.end()) return;
  // Erased before the event, so the handler sees the shorter list. The event carries the caller's
  // spelling, which may differ in form from the stored one.
  m_breakpoints.erase(it);
  FireEvent(kLoomBreakPointCleared, symbol);
}

void GridLoom::hover(const std::string& symbol, const std::string& label) {
  // Set before the event because the handler may assign ToolTip; in the reverse order the label
  // would overwrite the host's text.
  m_tooltip = label;
  FireEvent(kLoomToolTipShown, symbol);
}

}  // namespace fm::outside
