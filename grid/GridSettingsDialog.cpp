// The grid's settings dialog: its layout, the fill at activation, the start positions that follow the fixed
// counts, SaveSettings with the three rules, the buttons and the tabs.
#include "grid/GridSettingsDialog.h"

#include <vector>

#include "grid/GridPages.h"
#include "platform/forms/Forms.h"
#include "platform/forms/Intrinsics.h"
#include "platform/forms/LateBound.h"
#include "platform/forms/Runtime.h"

namespace flgrid {

namespace {

// Key of the form class: the constructor hands it to FormClass, and instance() looks up and
// registers under the same string.
constexpr const char* kName = "GridPpgDlg";

// These name tables drive three things at once: the layout, the event wiring in the constructor
// and the visibility switch in show_tab. A control added here is picked up by the last two, but
// the layout loops use literal counts.
const char* const kGeneralBoxes[] = {"txtRows", "txtFixedRows", "txtCols", "txtFixedCols", "txtStartRow",
                                     "txtStartColumn"};
const char* const kGeneralChecks[] = {"chkAutoSize", "chkAutoIncrement", "chkAllowBigSelection"};
const char* const kGeneralLists[] = {"cbScrollBars", "cbHighlight", "cbFocusRect", "cbMousePointer", "cbResize"};
// Matched by position: entries 0 to 5 caption kGeneralBoxes, entries 6 to 10 caption
// kGeneralLists. Reordering one table means reordering the other.
const char* const kGeneralLabels[] = {"Rows:", "Fixed Rows:", "Cols:", "Fixed Cols:", "Start Row:", "Start Column:",
                                      "Scroll Bars:", "Highlight:", "Focus Rect:", "Mouse Pointer:",
                                      "Allow User Resizing:"};
const char* const kStyleBoxes[] = {"txtRowHeader", "txtColumnHeader", "txtGridLineWidth"};
const char* const kStyleChecks[] = {"chkWordWrap", "chkAllowUpdates"};
const char* const kStyleLists[] = {"cbGridLines", "cbGridLinesFixed", "cbTextStyle", "cbTextStyleFixed"};
// Entries 0 to 2 caption kStyleBoxes, 3 to 6 caption kStyleLists, and 7 is the free-standing note
// about the pipe character.
const char* const kStyleLabels[] = {"Row Header:", "Column Header:", "Grid Line Width:", "Grid Lines:",
                                    "Grid Lines Fixed:", "Text Style:", "Text Style Fixed:",
                                    "Note: Use the pipe character ( | ) to separate header items"};

std::string item(const char* kind, const std::string& name, int left, int top, int width, int height,
                 const std::string& extra = {}) {
  // extra is pasted in just before the End line, so it has to consist of complete, indented lines
  // that each finish with a newline.
  return std::string("  Begin ") + kind + " " + name + "\n    Left = " + std::to_string(left) +
         "\n    Top = " + std::to_string(top) + "\n    Width = " + std::to_string(width) +
         "\n    Height = " + std::to_string(height) + "\n" + extra + "  End\n";
}

// Builds an indexed control name such as txtGeneral(3), which show_tab later reaches as
// control("txtGeneral", 3).
std::string element(const char* name, int index) { return std::string(name) + "(" + std::to_string(index) + ")"; }

// The value goes between the quotes unescaped, so it must not contain a double quote itself.
std::string quoted(const std::string& key, const std::string& value) { return "    " + key + " = \"" + value + "\"\n"; }

// The dialog as designed (twips): the General controls in two columns, the Style ones over the same place,
// hidden until their tab is chosen.
std::string dialog_layout() {
  std::string t = "Form GridPpgDlg\n  Caption = \"Property Pages\"\n  Dialog = True\n  BorderStyle = 3\n"
                  "  Width = 6600\n  Height = 5100\n";
  t += item("ComctlLib.TabStrip", "TabStrip1", 60, 60, 6450, 4380,
            "    TabStop = False\n    Tabs = 2\n" + quoted("Tab1.Caption", "General") + quoted("Tab1.Key", "General") +
                quoted("Tab2.Caption", "Style") + quoted("Tab2.Key", "Style"));
  // Row i starts at 480 + 420 * i. The last General row, 8, is at 3840 and ends at 4155, inside
  // the tab strip, whose bottom edge is 60 + 4380 = 4440.
  const int top = 480, step = 420;
  for (int i = 0; i < 6; ++i) {
    // The extra 45 drops the label so that its text lines up with the text inside the taller box
    // beside it.
    t += item("Forms.Label", element("txtGeneral", i), 240, top + i * step + 45, 1200, 255,
              quoted("Caption", kGeneralLabels[i]));
    t += item("Forms.TextBox", kGeneralBoxes[i], 1500, top + i * step, 1200, 315);
  }
  for (int i = 0; i < 3; ++i)
    t += item("Forms.CheckBox", kGeneralChecks[i], 240, top + (6 + i) * step, 2500, 315,
              quoted("Caption", i == 0 ? "AutoSize" : i == 1 ? "AutoIncrement Row" : "Allow Big Selection"));
  for (int i = 0; i < 5; ++i) {
    // The index runs on from the six box labels, so the second column uses txtGeneral(6) to
    // txtGeneral(10).
    t += item("Forms.Label", element("txtGeneral", 6 + i), 2940, top + i * step + 45, 1600, 255,
              quoted("Caption", kGeneralLabels[6 + i]));
    // Style 2 is the drop-down list: the user can pick an entry but not type one, so a choice can
    // be stored as a bare ListIndex.
    t += item("Forms.ComboBox", kGeneralLists[i], 4560, top + i * step, 1800, 315, "    Style = 2\n");
  }
  for (int i = 0; i < 3; ++i) {
    t += item("Forms.Label", element("txtStyle", i), 240, top + i * step + 45, 1300, 255,
              "    Visible = False\n" + quoted("Caption", kStyleLabels[i]));
    // The two header boxes take the full width because they hold whole header strings; the line
    // width, i == 2, needs only a short one.
    t += item("Forms.TextBox", kStyleBoxes[i], 1560, top + i * step, i == 2 ? 900 : 4800, 315, "    Visible = False\n");
  }
  for (int i = 0; i < 2; ++i)
    t += item("Forms.CheckBox", kStyleChecks[i], 240, top + (3 + i) * step, 3000, 315,
              "    Visible = False\n" + quoted("Caption", i == 0 ? "Word Wrap" : "Allow Updates (User Input)"));
  for (int i = 0; i < 4; ++i) {
    t += item("Forms.Label", element("txtStyle", 3 + i), 240, top + (5 + i) * step + 45, 1300, 255,
              "    Visible = False\n" + quoted("Caption", kStyleLabels[3 + i]));
    t += item("Forms.ComboBox", kStyleLists[i], 1560, top + (5 + i) * step, 1800, 315,
              "    Style = 2\n    Visible = False\n");
  }
  // Sits to the right of the Style lists, which end at 1560 + 1800 = 3360.
  t += item("Forms.Label", element("txtStyle", 7), 3600, top + 5 * step, 2700, 900,
            "    Visible = False\n" + quoted("Caption", kStyleLabels[7]));
  // Default makes Enter press OK, and Cancel on the next button makes Esc press that one. Both lie
  // below the strip and belong to no tab, so show_tab leaves them alone.
  t += item("Forms.CommandButton", "OKButton", 3780, 4560, 1215, 375, "    Caption = \"OK\"\n    Default = True\n");
  t += item("Forms.CommandButton", "CancelButton", 5160, 4560, 1215, 375,
            "    Caption = \"Cancel\"\n    Cancel = True\n");
  return t + "End\n";
}

// The position of an entry in the returned vector is the number stored in the matching public
// field, so the order of entries matters. Any name not tested here, in practice cbTextStyle and
// cbTextStyleFixed, gets the text styles.
std::vector<std::string> list_items(const std::string& list) {
  if (list == "cbScrollBars") return settings::scroll_bars();
  if (list == "cbHighlight") return settings::highlight();
  if (list == "cbFocusRect") return settings::focus_rect();
  if (list == "cbMousePointer") return settings::mouse_pointer();
  if (list == "cbResize") return settings::user_resizing();
  if (list == "cbGridLines" || list == "cbGridLinesFixed") return settings::grid_lines();
  return settings::text_style();
}

}  // namespace

GridPpgDlg::GridPpgDlg() : FormClass(kName, fm::forms::LayoutText{dialog_layout()}) {
  on("Form_Load", &GridPpgDlg::Form_Load);
  on("Form_Activate", &GridPpgDlg::Form_Activate);
  on("OKButton_Click", &GridPpgDlg::OKButton_Click);
  on("CancelButton_Click", &GridPpgDlg::CancelButton_Click);
  // Bound through a lambda because this handler needs the event arguments: it refuses the tab
  // change by writing to them.
  on("TabStrip1_BeforeClick", fm::forms::Handler([this](fm::forms::EventArgs& e) { TabStrip1_BeforeClick(e); }));
  on("TabStrip1_Click", &GridPpgDlg::TabStrip1_Click);
  // Routes one control's event to changed() along with the control's name, so a single method can
  // serve all the inputs. Text boxes report Change, check boxes and lists report Click.
  auto watch = [this](const char* control, const char* event) {
    const std::string name = control;
    on(std::string(control) + "_" + event, fm::forms::Handler([this, name](fm::forms::EventArgs&) { changed(name); }));
  };
  for (const char* b : kGeneralBoxes) watch(b, "Change");
  for (const char* b : kStyleBoxes) watch(b, "Change");
  for (const char* c : kGeneralChecks) watch(c, "Click");
  for (const char* c : kStyleChecks) watch(c, "Click");
  for (const char* l : kGeneralLists) watch(l, "Click");
  for (const char* l : kStyleLists) watch(l, "Click");
}

GridPpgDlg& GridPpgDlg::instance() {
  // Registers only when the lookup finds nothing, so later calls return the form that already
  // exists, with its public values intact.
  if (!fm::forms::form(kName)) fm::forms::register_form<GridPpgDlg>(kName);
  return *fm::forms::form_as<GridPpgDlg>(kName);
}

// Fills the lists once per load. This has to come before Form_Activate, which selects entries by
// ListIndex and needs them to be there.
void GridPpgDlg::Form_Load() {
  for (const char* const* group : {kGeneralLists, kStyleLists}) {
    // The arrays have decayed to pointers in the loop list, so the length is recovered by
    // comparing addresses: 5 for the General lists, 4 for the Style ones.
    const std::size_t n = group == kGeneralLists ? std::size(kGeneralLists) : std::size(kStyleLists);
    for (std::size_t i = 0; i < n; ++i)
      for (const std::string& entry : list_items(group[i])) fm::forms::call(control(group[i]), "AddItem", entry);
  }
}

// A Text value that cannot be read as text comes back as an empty string, which callers then
// validate like typed input.
std::string GridPpgDlg::text(const char* box) const {
  return fm::forms::get(control(box), "Text").to_text().value_or("");
}
void GridPpgDlg::set_text(const char* box, const std::string& value) { fm::forms::put(control(box), "Text", value); }
bool GridPpgDlg::checked(const char* box) const {
  // Only the value 1 counts as checked; 0, the greyed state 2 and an unreadable value all give
  // false.
  return fm::forms::get(control(box), "Value").to_i4().value_or(0) == 1;
}

void GridPpgDlg::Form_Activate() {
  // Holds back the start position logic in changed() during the fill. Otherwise writing the fixed
  // counts would move the start boxes using offsets left from an earlier showing.
  m_controls_loaded = false;
  const std::pair<const char*, bool> checks[] = {{"chkAllowBigSelection", bAllowBigSelection}, {"chkAutoSize", bAutosize},
                                                 {"chkAutoIncrement", bAutoincrement}, {"chkAllowUpdates", bAllowupdates},
                                                 {"chkWordWrap", bWordWrap}};
  for (const auto& [box, on] : checks) fm::forms::put(control(box), "Value", static_cast<std::int32_t>(on ? 1 : 0));
  const std::pair<const char*, LONG> numbers[] = {{"txtRows", nRows},         {"txtFixedRows", nFixedRows},
                                                  {"txtCols", nCols},         {"txtFixedCols", nFixedCols},
                                                  {"txtStartRow", nStartRow}, {"txtStartColumn", nStartColumn},
                                                  {"txtGridLineWidth", nGridLineWidth}};
  for (const auto& [box, n] : numbers) set_text(box, std::to_string(n));
  set_text("txtColumnHeader", strColumnHeader);
  set_text("txtRowHeader", strRowHeader);
  const std::pair<const char*, SHORT> lists[] = {
      {"cbScrollBars", nScrollBars},         {"cbHighlight", nHighlight},   {"cbFocusRect", nFocusRect},
      {"cbMousePointer", nMousePointer},     {"cbResize", nAllowUserResizing}, {"cbGridLines", nGridLines},
      {"cbGridLinesFixed", nGridLinesFixed}, {"cbTextStyle", nTextStyle},   {"cbTextStyleFixed", nTextStyleFixed}};
  for (const auto& [list, index] : lists) fm::forms::put(control(list), "ListIndex", static_cast<std::int32_t>(index));
  // Brings the visible controls into line with whichever tab is selected at this moment.
  TabStrip1_Click();
  m_controls_loaded = true;
  // The distance from the fixed count to the start position, which changed() preserves. With
  // nStartRow 3 and nFixedRows 1 it is 2.
  m_start_row_offset = nStartRow - nFixedRows;
  m_start_column_offset = nStartColumn - nFixedCols;
  // Cleared last because the fill itself can run changed(), which marks the settings dirty even
  // while the controls are loading.
  m_settings_dirty = false;
  m_focus.clear();
}

// Keeps start position and fixed count a constant distance apart. Editing a start box records a
// new offset; editing a fixed box rewrites the start box from the recorded one. With an offset of
// 2, typing 2 as fixed rows passes "2" and 2 to settings::follow, and its result goes into
// txtStartRow. That write may come back here as a start change, but the start branch writes no
// box, so the chain ends.
void GridPpgDlg::changed(const std::string& name) {
  m_settings_dirty = true;
  if (!m_controls_loaded) return;
  if (name == "txtStartRow" || name == "txtStartColumn") {
    const bool row = name == "txtStartRow";
    // No result, as can happen with a half-typed number, leaves the last good offset in force.
    if (std::optional<LONG> o = settings::offset(text(name.c_str()), text(row ? "txtFixedRows" : "txtFixedCols")))
      (row ? m_start_row_offset : m_start_column_offset) = *o;
  } else if (name == "txtFixedRows" || name == "txtFixedCols") {
    const bool row = name == "txtFixedRows";
    if (std::optional<LONG> s = settings::follow(text(name.c_str()), row ? m_start_row_offset : m_start_column_offset))
      set_text(row ? "txtStartRow" : "txtStartColumn", std::to_string(*s));
  }
}

void GridPpgDlg::refuse(const char* message) {
  fm::forms::MsgBox(message, MB_OK);
  // Stays false until the next SaveSettings raises it again; OK and the tab strip read it right
  // after saving.
  m_settings_valid = false;
}

// The box of a refusal takes the focus when it can (a box on the other tab is hidden and cannot).
void GridPpgDlg::focus(const char* box) {
  // Recorded before the visibility test, so focused() names the box even when the focus itself
  // could not move. With several refusals in one save, the last one wins.
  m_focus = box;
  fm::ComPtr<IDispatch> c = control(box);
  if (!c || !fm::forms::get(c, "Visible").to_bool().value_or(false)) return;
  // Moving the focus is only a convenience, so a failure here must not break off the save in
  // progress.
  try {
    fm::forms::call(c, "SetFocus");
  } catch (const fm::DispatchException&) {
  }
}

// Values that pass are kept even when another rule fails.
void GridPpgDlg::SaveSettings() {
  // Raised once at the start and lowered only by refuse(), so one failing rule is enough to make
  // the whole save invalid while the remaining checks still run.
  m_settings_valid = true;
  bAllowBigSelection = checked("chkAllowBigSelection");
  bAutosize = checked("chkAutoSize");
  bAutoincrement = checked("chkAutoIncrement");
  bAllowupdates = checked("chkAllowUpdates");
  bWordWrap = checked("chkWordWrap");
  // Stores a count and its fixed count together or not at all. A pair that breaks the rule gets
  // the rule's message, and the fixed box goes back to the last accepted value. A pair that passes
  // the rule but does not convert gets the general message, and its text stays for correction.
  auto pair = [&](const char* count, const char* fixed, LONG& n_count, LONG& n_fixed, const char* rule) {
    const std::optional<LONG> c = settings::whole(text(count)), f = settings::whole(text(fixed));
    if (settings::counts_valid(text(count), text(fixed)) && c && f) {
      n_count = *c;
      n_fixed = *f;
      return;
    }
    const bool broken = !settings::counts_valid(text(count), text(fixed));
    refuse(broken ? rule : settings::kInvalidValue);
    if (broken) set_text(fixed, std::to_string(n_fixed));  // which moves the start position along
    // If the rule held and the count converted, the fixed box must be the one at fault; otherwise
    // the focus goes to the count.
    focus(broken || c ? fixed : count);
  };
  // Both pairs run before the start positions are read, because resetting a fixed count may
  // rewrite a start box. Reading the start boxes first would store a position that the dialog no
  // longer shows.
  pair("txtRows", "txtFixedRows", nRows, nFixedRows, settings::kRowsRule);
  pair("txtCols", "txtFixedCols", nCols, nFixedCols, settings::kColsRule);
  for (auto [box, n] : {std::pair{"txtStartRow", &nStartRow}, {"txtStartColumn", &nStartColumn}}) {
    if (std::optional<LONG> v = settings::whole(text(box))) {
      *n = *v;
    } else {
      refuse(settings::kInvalidValue);
      focus(box);
    }
  }
  // The same pairing as in Form_Activate, with pointers for writing back. The two tables have to
  // stay in step, or a setting would be shown from one field and saved into another.
  const std::pair<const char*, SHORT*> lists[] = {
      {"cbScrollBars", &nScrollBars},         {"cbHighlight", &nHighlight},   {"cbFocusRect", &nFocusRect},
      {"cbMousePointer", &nMousePointer},     {"cbResize", &nAllowUserResizing}, {"cbGridLines", &nGridLines},
      {"cbGridLinesFixed", &nGridLinesFixed}, {"cbTextStyle", &nTextStyle},   {"cbTextStyleFixed", &nTextStyleFixed}};
  for (const auto& [list, n] : lists)
    *n = static_cast<SHORT>(fm::forms::get(control(list), "ListIndex").to_i4().value_or(0));
  const std::string width = text("txtGridLineWidth");
  const std::optional<SHORT> w = settings::whole16(width);
  if (settings::line_width_valid(width) && w) {
    nGridLineWidth = *w;
  } else {
    // Tells the two failures apart: a width that passes the rule but does not fit a SHORT gets the
    // general message, any other the line width rule.
    refuse(settings::line_width_valid(width) ? settings::kInvalidValue : settings::kLineWidthRule);
    // Only the box changes to 1; nGridLineWidth keeps its earlier value until a later save reads
    // the box.
    set_text("txtGridLineWidth", "1");
    focus("txtGridLineWidth");
  }
  strColumnHeader = text("txtColumnHeader");
  strRowHeader = text("txtRowHeader");
  // Set but not cleared anywhere in this class, so once raised it lasts across showings until
  // outside code resets it.
  if (m_settings_dirty) bChangedProperties = true;
}

void GridPpgDlg::OKButton_Click() {
  SaveSettings();
  // Hides rather than unloads, which ends the modal showing but keeps the form and its public
  // values for the caller to read. After a refusal the dialog stays up.
  if (m_settings_valid) Hide();
}

// Saves nothing itself, so the public fields hold whatever the last SaveSettings, for instance
// from a tab change, put there.
void GridPpgDlg::CancelButton_Click() { Hide(); }

// Runs before the strip switches tabs. SaveSettings covers the controls of both tabs, so a bad
// value on either one holds the user on the current tab.
void GridPpgDlg::TabStrip1_BeforeClick(fm::forms::EventArgs& e) {
  SaveSettings();
  // Argument 0 is the event's cancel flag, and -1 is the Automation form of True.
  if (!m_settings_valid) e.set(0, fm::Variant(static_cast<std::int16_t>(-1)));
}

void GridPpgDlg::TabStrip1_Click() {
  // Stays in force when the strip, its selected tab or the caption cannot be read, so the dialog
  // falls back to the General controls.
  std::string caption = "General";
  if (fm::ComPtr<IDispatch> strip = control("TabStrip1")) {
    const fm::Variant selected = fm::forms::get(strip.get(), "SelectedItem");
    if (selected.vt == VT_DISPATCH && selected.pdispVal)
      caption = fm::forms::get(selected.pdispVal, "Caption").to_text().value_or("General");
  }
  show_tab(caption == "General");
}

// Shows one set of controls and hides the other, since both occupy the same area of the dialog.
// Group lengths are recovered by address, as in Form_Load.
void GridPpgDlg::show_tab(bool general) {
  for (const char* const* group : {kGeneralBoxes, kGeneralChecks, kGeneralLists}) {
    const std::size_t n = group == kGeneralBoxes ? std::size(kGeneralBoxes)
                          : group == kGeneralChecks ? std::size(kGeneralChecks) : std::size(kGeneralLists);
    for (std::size_t i = 0; i < n; ++i) fm::forms::put(control(group[i]), "Visible", general);
  }
  for (const char* const* group : {kStyleBoxes, kStyleChecks, kStyleLists}) {
    const std::size_t n = group == kStyleBoxes ? std::size(kStyleBoxes)
                          : group == kStyleChecks ? std::size(kStyleChecks) : std::size(kStyleLists);
    for (std::size_t i = 0; i < n; ++i) fm::forms::put(control(group[i]), "Visible", !general);
  }
  // The literal counts must match the layout: 6 + 5 = 11 General labels here, and 3 + 4 + 1 = 8
  // Style labels, note included, below.
  for (int i = 0; i < 11; ++i) fm::forms::put(control("txtGeneral", i), "Visible", general);
  for (int i = 0; i < 8; ++i) fm::forms::put(control("txtStyle", i), "Visible", !general);
}

// Selects the tab through the strip's own Selected property instead of calling show_tab, leaving
// the switch to the control. Does nothing if the form is not loaded or no tab object comes back
// for the caption.
void GridPpgDlg::click_tab(const std::string& caption) {
  if (!loaded()) return;
  fm::ComPtr<IDispatch> strip = control("TabStrip1");
  if (!strip) return;
  const fm::Variant tabs = fm::forms::get(strip.get(), "Tabs");
  if (tabs.vt != VT_DISPATCH || !tabs.pdispVal) return;
  const fm::Variant tab = fm::forms::get(tabs.pdispVal, "Item", fm::Variant(caption));
  if (tab.vt == VT_DISPATCH && tab.pdispVal) fm::forms::put(tab.pdispVal, "Selected", true);
}

void GridPpgDlg::press_ok() {
  // The loaded() test comes first because the button can only be reached on a loaded form;
  // otherwise the call is a no-op.
  if (loaded()) control_as<fm::forms::CommandButton>("OKButton")->click();
}
void GridPpgDlg::press_cancel() {
  if (loaded()) control_as<fm::forms::CommandButton>("CancelButton")->click();
}

void GridPpgDlg::show_modal() { Show(fm::forms::kModal); }
void GridPpgDlg::unload() { Unload(); }

}  // namespace flgrid
