// The diagram display control ("GRIDLOOM.GridLoomCtrl.1"): a diagram of named symbols (wires, blocks, pins) that
// it loads from and saves to its diagram file (docs/gridloom-diagram.md), each symbol with a state its host sets,
// breakpoints the user sets on symbols, and a tooltip. The designer draws with it; the diagram debugger shows the
// flow in it. Drawing is left out: tests read the call log and the states.
//
// Members by DISPID: 6 a new, empty diagram; 7 load and 8 save the diagram file (0 or -1; 8 writes an empty diagram
// only when 7 loaded it); 53 set a symbol's state (TRUE when the symbol exists); 54 the debug display on or off;
// PinValueVisible, BreakPtCount, GetBreakPt, ToolTip. Events: 12 a breakpoint was set (symbol, kind), 13 one was
// removed (symbol), 14 a tooltip is shown for a symbol.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/ctl/Control.h"

namespace fm::outside {

inline constexpr IID DIID_GridLoom = fm::guid("{7833F588-C030-11D2-9669-00805F8D3C02}");

enum GridLoomDispid : DISPID {
  kLoomNewDiagram = 6,
  kLoomLoadDiagram = 7,
  kLoomSaveDiagram = 8,
  kLoomSetSymbolState = 53,
  kLoomDebugDisplay = 54,
  kLoomPinValueVisible = 60,
  kLoomBreakPtCount = 61,
  kLoomGetBreakPt = 62,
  kLoomToolTip = 63,
};
enum GridLoomEvent : DISPID { kLoomBreakPointSet = 12, kLoomBreakPointCleared = 13, kLoomToolTipShown = 14 };

// The diagram file's text (docs/gridloom-diagram.md), and its reading: nullopt for a text that is not a diagram of
// a known version (1 or 2).
struct DiagramLink {
  LONG id = 0;
  std::string source;
  LONG group = 0;
  std::string sink, wire;
};
struct DiagramSymbol {
  std::string name, form, prog_id, caption;
};
struct DiagramFile {
  std::vector<DiagramSymbol> symbols;
  std::vector<DiagramLink> links;
  std::vector<std::string> comments, breakpoints, other_lines;
};

class GridLoom final : public fm::ctl::Control<GridLoom> {
 public:
  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();
  GridLoom();
  ~GridLoom() override;
  void DoPropExchange(fm::ctl::PropExchange&) override {}
  // The Delete key on its window works as press_delete().
  bool OnWindowMessage(UINT msg, WPARAM w, LPARAM l, LRESULT& result) override;

  // ---- Members, in the table's order ----
  HRESULT NewDiagram(BSTR title);
  HRESULT LoadDiagram(BSTR path, SHORT* result);
  HRESULT SaveDiagram(BSTR path, SHORT* result);
  HRESULT SetSymbolState(BSTR symbol, LONG state, VARIANT_BOOL* found);
  HRESULT DebugDisplay(VARIANT_BOOL on);
  HRESULT get_PinValueVisible(VARIANT_BOOL* out);
  HRESULT put_PinValueVisible(VARIANT_BOOL value);
  HRESULT get_BreakPtCount(LONG* out);
  HRESULT GetBreakPt(LONG index, BSTR* out);
  HRESULT get_ToolTip(BSTR* out);
  HRESULT put_ToolTip(BSTR value);
  // The designer's members (GridLoomDesign.cpp).
  HRESULT get_Modified(VARIANT_BOOL* out);
  HRESULT put_Modified(VARIANT_BOOL value);
  HRESULT AddSymbol(BSTR symbol, BSTR form, BSTR prog_id, LONG* result);
  HRESULT RemoveSymbol(BSTR symbol, LONG* result);
  HRESULT TieLink(LONG link, BSTR wire, LONG* result);
  HRESULT ClearDiagram(VARIANT_BOOL* result);
  HRESULT PrintDiagram(VARIANT_BOOL* result);
  HRESULT AddComment();
  HRESULT ReplaceSymbol(BSTR old_symbol, BSTR new_symbol, VARIANT_BOOL* result);
  HRESULT Command14(VARIANT_BOOL* result);
  HRESULT RenameForm(BSTR new_form, BSTR old_form, VARIANT_BOOL* result);
  HRESULT SelectSymbol(BSTR symbol);
  HRESULT DeselectSymbol(BSTR symbol);
  HRESULT RenameSymbol(BSTR old_symbol, BSTR new_symbol);
  HRESULT FindSymbol(BSTR symbol, VARIANT_BOOL* found);
  HRESULT SymbolNames(VARIANT* out);
  HRESULT ScrollToSymbol(BSTR symbol);
  HRESULT FindWire(BSTR symbol, VARIANT_BOOL* found);
  HRESULT EndCopy();
  HRESULT SetCaption(BSTR caption);
  HRESULT Command52();
  HRESULT get_Window(LONG* out);

  // ---- Drivers: what the user does in the display ----
  void add_symbol(const std::string& symbol);
  // Sets a breakpoint (event 12 with the symbol and kind 0); one already set changes nothing.
  void set_breakpoint(const std::string& symbol);
  // Removes one (event 13); a symbol without a breakpoint changes nothing.
  void remove_breakpoint(const std::string& symbol);
  // The mouse rests on a symbol: the tooltip shows the label, then event 14 lets the host change it.
  void hover(const std::string& symbol, const std::string& label);
  // What the designer's user does: a symbol placed from the toolbox (no event); the Delete key (event 1 for each
  // selected symbol); a link drawn (event 3: source, group, sink, nothing, its new id); a double click (4),
  // the pages (5) or the help (6, "" on empty space) of a symbol; a selection (7: the names as an array, nothing
  // for none); a change (9 when the modified flag turns TRUE); a caption asked for a class (11).
  void place_symbol(const std::string& symbol, const std::string& form, const std::string& prog_id);
  // The selected symbols go (event 1 for each first, in selection order).
  void press_delete();
  LONG draw_link(const std::string& source, LONG group, const std::string& sink);
  void double_click(const std::string& symbol);
  void open_pages(const std::string& symbol);
  void ask_help(const std::string& symbol);
  void select(const std::vector<std::string>& symbols);
  void change();
  // The symbol that asks gets the caption member 51 hands back.
  void ask_caption(const std::string& class_name, const std::string& symbol = {});
  // Copy: event 10 with the selection (nothing for none), then the selected symbols go onto the clipboard as
  // diagram text under "Objective Views", beside what the handler put there.
  void copy();
  // Paste: the symbols of the clipboard's "Objective Views" text come in unfinished, and event 2 names the first
  // with its class when the text came from another project's diagram; false when there is nothing to paste.
  bool paste();
  // A member that raises DISP_E_EXCEPTION (E_FAIL) from now on.
  void fail(DISPID member) { m_failing.push_back(member); }
  // The designer's view: the selection, comments, links ("id source group sink wire"), the last caption, the
  // symbols ("name" or, with its record, "name form ProgID caption"; an unfinished paste ends in " *").
  const std::vector<std::string>& selection() const { return m_selection; }
  int comments() const { return static_cast<int>(m_comments.size()); }
  std::vector<std::string> links() const;
  const std::string& caption() const { return m_caption; }
  bool modified() const { return m_modified; }
  std::vector<std::string> symbols() const;
  std::vector<std::string> symbol_records() const;

  // ---- What a test reads ----
  // "6(\"\")", "54(1)", "7(\"C:\\p\\d.gld\")=0", "53(\"Form1.Wire1\",4370)=True", "PinValueVisible=-1" ...
  const std::vector<std::string>& calls() const { return m_calls; }
  void clear_calls() { m_calls.clear(); }
  // Runs after each member call is logged (to look at the host at that moment).
  std::function<void(const std::string& call)> on_call;
  LONG state_of(const std::string& symbol) const;
  const std::vector<std::string>& breakpoints() const { return m_breakpoints; }
  const std::string& tooltip() const { return m_tooltip; }
  bool pin_values_visible() const { return m_pin_values; }
  bool debug_display() const { return m_debug_display; }
  // Hears every member call of every display control of the process (a test's trace); empty: none.
  static void set_call_observer(std::function<void(const std::string& call)> observer);
  // The live display control behind an object (identity compared), or nullptr.
  static GridLoom* from(IUnknown* object);

 protected:
  // Callers ask for the dispatch interface by its IID.
  void* query_extra(const IID& riid) override {
    return riid == DIID_GridLoom ? static_cast<IDispatch*>(this) : fm::ctl::Control<GridLoom>::query_extra(riid);
  }

 private:
  void log(std::string call);
  bool has_symbol(const std::string& symbol) const;

  struct Symbol : DiagramSymbol {
    bool unfinished = false;  // pasted, its control not yet made
  };
  std::vector<Symbol> m_symbols;           // in file order
  std::vector<std::string> m_breakpoints;  // in the order they were set
  std::vector<std::string> m_other_lines;  // lines of a later version's kinds, written back as they came
  std::map<std::string, LONG> m_states;    // by folded name
  std::string m_title;
  bool m_loaded = false;
  bool m_debug_display = false;
  bool m_pin_values = false;
  std::string m_tooltip;
  std::vector<std::string> m_calls;
  // The designer's.
  bool failing(DISPID member) const;
  Symbol* find_symbol(const std::string& name, bool unfinished_first = false);
  std::vector<std::string> m_selection;
  std::vector<DiagramLink> m_links;
  std::vector<DISPID> m_failing;
  std::vector<std::string> m_comments;
  std::string m_caption, m_asking;
  LONG m_next_link = 1;
  bool m_modified = false;
};

std::string write_diagram_text(const DiagramFile& diagram);
std::optional<DiagramFile> read_diagram_text(std::string_view text);

}  // namespace fm::outside
