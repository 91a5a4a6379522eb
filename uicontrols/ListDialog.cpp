// The list dialog: its load, the two edits, Apply, the tabs, Browse and the reading of the list text and file.
#include "uicontrols/ListDialog.h"

#include <fstream>
#include <iterator>
#include <optional>

#include "platform/com/ClassRegistry.h"
#include "platform/forms/Forms.h"
#include "platform/forms/LateBound.h"
#include "platform/forms/Runtime.h"
#include "platform/services/MachineRoot.h"
#include "platform/services/RuntimeFunctions.h"
#include "platform/win/MessageBox.h"

namespace fmui {

using fm::Variant;

namespace {

// Empty until set_common_dialog_factory fills it. As a function-local static it is built on first
// use, so it does not depend on the initialization order of other globals.
std::function<fm::ComPtr<IDispatch>()>& common_dialog_factory() {
  static std::function<fm::ComPtr<IDispatch>()> f;
  return f;
}

// Returns a null pointer when the ProgID is not registered or the object cannot be created, so
// callers test the pointer. The 1 is CLSCTX_INPROC_SERVER.
fm::ComPtr<IDispatch> make_common_dialog() {
  CLSID clsid{};
  fm::ComPtr<IDispatch> d;
  const Variant prog_id("MSComDlg.CommonDialog");
  if (FAILED(CLSIDFromProgID(prog_id.bstrVal, &clsid))) return d;
  CoCreateInstance(clsid, nullptr, 1, IID_IDispatch, reinterpret_cast<void**>(d.put()));
  return d;
}

}  // namespace

// Splits a line at its first comma into the item's text and its ItemData: "Pear,12" adds Pear with
// 12. Without a number, Pear at position 3 gets 3 if number_every_item is set, else no ItemData is
// put. The caller must pass as position the index the new item receives.
bool add_list_line(IDispatch* list, const std::string& line, SHORT position, bool strict, bool number_every_item) {
  const std::size_t comma = line.find(',');
  const Variant text(comma == std::string::npos ? line : line.substr(0, comma));
  if (FAILED(fm::forms::try_call(list, "AddItem", std::span<const Variant>(&text, 1)))) return false;
  std::optional<Variant> number;
  if (number_every_item) number = Variant(static_cast<std::int32_t>(position));
  // A comma that ends the line, as in "Pear,", counts as no number.
  if (comma != std::string::npos && comma + 1 < line.size()) {
    double value = 0;
    fm::try_Val(std::string_view(line).substr(comma + 1), &value);
    Variant read(value);
    // Fails when the number does not fit 32 bits, as with 3000000000. A strict caller then gets
    // false although the item's text is already in the list; otherwise the number chosen above, if
    // there is one, stays.
    if (read.change_type(VT_I4) == S_OK) number = read;
    else if (strict) return false;
  }
  if (!number) return true;
  const Variant index(static_cast<std::int16_t>(position));
  return SUCCEEDED(fm::forms::try_put(list, "ItemData", *number, std::span<const Variant>(&index, 1)));
}

// Writes the form that add_list_line reads: an item Pear with ItemData 12 becomes "Pear,12" and a
// CR LF. No list, or an unreadable ListCount, gives an empty text.
std::string list_as_text(IDispatch* list) {
  std::string text;
  if (!list) return text;
  const auto count = static_cast<SHORT>(fm::forms::get(list, "ListCount").to_i4().value_or(0));
  for (SHORT i = 0; i < count; ++i) {
    const Variant index(i);
    text += fm::forms::get(list, "List", index).to_text().value_or("") + "," +
            fm::forms::get(list, "ItemData", index).to_text().value_or("0") + "\r\n";
  }
  return text;
}

std::vector<std::string> list_text_lines(const std::string& text) {
  std::vector<std::string> lines;
  // For "a", two CR LF pairs and "b" (6 characters), at runs 0, 3, 5: "a" is kept, the empty piece
  // at 3 is dropped, "b" is kept, and at becomes 8, which ends the loop. A lone LF does not split.
  for (std::size_t at = 0; at <= text.size();) {
    std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) end = text.size();
    if (end > at) lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

namespace {

constexpr const char* kName = "PropertyDlg";

// The dialog as designed (twips). The General controls start hidden: it opens on File Browse.
constexpr const char* kLayout = R"(Form PropertyDlg
  Caption = "Property Pages"
  Dialog = True
  BorderStyle = 3
  Width = 6030
  Height = 4620
  Begin ComctlLib.TabStrip TabStrip1
    Left = 60
    Top = 0
    Width = 5925
    Height = 3975
    TabStop = False
    Tabs = 2
    Tab1.Caption = "File Browse"
    Tab1.Key = "File"
    Tab2.Caption = "General"
    Tab2.Key = "List"
  End
  Begin Forms.TextBox FileLabel
    Left = 150
    Top = 960
    Width = 1515
    Height = 240
    TabStop = False
    Text = "File Name:"
    Locked = True
    BackColor = &H8000000F&
  End
  Begin Forms.TextBox FileText
    Left = 150
    Top = 1215
    Width = 4635
    Height = 330
  End
  Begin Forms.CommandButton BrowseBtn
    Left = 4920
    Top = 1200
    Width = 915
    Height = 375
    Caption = "Browse..."
  End
  Begin Forms.TextBox DescText
    Left = 180
    Top = 3000
    Width = 5595
    Height = 495
    TabStop = False
    MultiLine = True
    Locked = True
    BackColor = &H8000000F&
  End
  Begin Forms.TextBox ListLabel
    Left = 360
    Top = 480
    Width = 1215
    Height = 240
    Visible = False
    TabStop = False
    Text = "List Items:"
    Locked = True
    BackColor = &H8000000F&
  End
  Begin Forms.TextBox ListText
    Left = 360
    Top = 840
    Width = 5200
    Height = 2685
    Visible = False
    MultiLine = True
  End
  Begin Forms.TextBox TypeLabel
    Left = 360
    Top = 3600
    Width = 3315
    Height = 285
    Visible = False
    TabStop = False
    Text = "Type Control-Enter for a new line"
    Locked = True
    BackColor = &H8000000F&
  End
  Begin Forms.CommandButton OKButton
    Left = 1020
    Top = 4140
    Width = 1215
    Height = 375
    Caption = "OK"
    Default = True
  End
  Begin Forms.CommandButton CancelButton
    Left = 2460
    Top = 4140
    Width = 1215
    Height = 375
    Caption = "Cancel"
    Cancel = True
  End
  Begin Forms.CommandButton ApplyBtn
    Left = 3900
    Top = 4140
    Width = 1215
    Height = 375
    Caption = "&Apply"
  End
  Begin MSComDlg.CommonDialog CommonDialog1
  End
End
)";

// The two groups that show_tab swaps. The names must match the layout; the tab strip and the three
// bottom buttons are in neither group, so they stay visible on both tabs.
constexpr const char* kFileControls[] = {"FileLabel", "FileText", "BrowseBtn", "DescText"};
constexpr const char* kListControls[] = {"ListLabel", "ListText", "TypeLabel"};

}  // namespace

PropertyDlg::PropertyDlg() : FormClass(kName, fm::forms::LayoutText{kLayout}) {
  on("Form_Load", &PropertyDlg::Form_Load);
  on("Form_Unload", &PropertyDlg::Form_Unload);
  on("ApplyBtn_Click", &PropertyDlg::ApplyBtn_Click);
  on("OKButton_Click", &PropertyDlg::OKButton_Click);
  on("CancelButton_Click", &PropertyDlg::CancelButton_Click);
  on("BrowseBtn_Click", &PropertyDlg::BrowseBtn_Click);
  on("TabStrip1_Click", &PropertyDlg::TabStrip1_Click);
  on("ListText_Change", fm::forms::Handler([this](fm::forms::EventArgs&) { text_changed(true); }));
  on("FileText_Change", fm::forms::Handler([this](fm::forms::EventArgs&) { text_changed(false); }));
}

// Registers the form on the first call only; later calls get the same dialog, so what one run
// leaves in its members is there for the next.
PropertyDlg& PropertyDlg::instance() {
  if (!fm::forms::form(kName)) fm::forms::register_form<PropertyDlg>(kName);
  return *fm::forms::form_as<PropertyDlg>(kName);
}

// Passing an empty function goes back to the dialog's own CommonDialog1 control.
void PropertyDlg::set_common_dialog_factory(std::function<fm::ComPtr<IDispatch>()> factory) {
  common_dialog_factory() = std::move(factory);
}

// The change events that the filling raises are undone at the end.
void PropertyDlg::Form_Load() {
  // The pointers are cached before the boxes are filled, because control_to_list_text uses
  // ApplyBtn without a test.
  m_fields.FileText = control_as<fm::forms::TextBox>("FileText");
  m_fields.ListText = control_as<fm::forms::TextBox>("ListText");
  m_fields.DescText = control_as<fm::forms::TextBox>("DescText");
  m_fields.ApplyBtn = control_as<fm::forms::CommandButton>("ApplyBtn");
  m_fields.tab = "File";
  fm::forms::put(control("DescText"), "Text", kListDescription);
  fm::forms::put(control("FileText"), "Text", m_sFileName);
  control_to_list_text();
  // Without these resets the filling would count as an edit, and OK on an untouched dialog could
  // read the file again and report a change.
  m_file_edited = false;
  Changed = false;
  m_bNewFile = false;
  m_fields.ApplyBtn->SetEnabled(false);
}

void PropertyDlg::Form_Unload() { m_fields = {}; }

// The last edit wins.
void PropertyDlg::text_changed(bool list) {
  // The button is null before Form_Load has cached it and after Form_Unload, so changes raised
  // then are ignored.
  if (!m_fields.ApplyBtn) return;
  // The two flags are set opposite to each other: typing a file name after editing the list leaves
  // the list text in its box, but Apply will read the file.
  m_list_edited = list;
  m_file_edited = !list;
  m_fields.ApplyBtn->SetEnabled(true);
}

void PropertyDlg::control_to_list_text() {
  // The put can raise ListText_Change, which marks the list as edited and enables Apply, so the
  // two resets have to come after it.
  fm::forms::put(control("ListText"), "Text", list_as_text(m_ListBox.get()));
  m_list_edited = false;
  m_fields.ApplyBtn->SetEnabled(false);
}

// Empty lines are skipped and not counted.
void PropertyDlg::list_text_to_control() {
  if (m_ListBox) {
    fm::forms::try_call(m_ListBox.get(), "Clear");
    SHORT i = 0;
    // The count i is also the ItemData of a line without a number: Pear, an empty line and "Fig,7"
    // give Pear 0 and Fig 7. An item the list refuses ends the loop, and the lines after it are
    // not added.
    for (const std::string& line : list_text_lines(m_fields.ListText->text())) {
      if (!add_list_line(m_ListBox.get(), line, i, false, true)) break;
      ++i;
    }
  }
  m_list_edited = false;
  m_fields.ApplyBtn->SetEnabled(false);
}

// A file that cannot be opened, or a number that does not fit, ends the read with the box; the items read so
// far stay and m_sFileName keeps its name.
void PropertyDlg::read_list_file() {
  const std::string name = m_fields.FileText->text();
  // An empty name reads nothing and leaves the items alone, but is still taken over as the new
  // file name.
  if (!name.empty()) {
    const auto path = fm::map_path(name);
    std::error_code ec;
    std::ifstream in;
    // A missing file or a directory leaves the stream closed, which the next line turns into the
    // failure. The error_code overload keeps the test from throwing.
    if (std::filesystem::is_regular_file(path, ec)) in.open(path, std::ios::binary);
    bool ok = in.is_open();
    // The list is cleared only once the file is open and its text is in memory, so a wrong name
    // does not cost the user the present items.
    if (ok && m_ListBox) {
      const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      fm::forms::try_call(m_ListBox.get(), "Clear");
      std::size_t at = 0;
      std::string line;
      SHORT i = 0;
      while (ok && fm::LineInput(text, at, line)) {
        // Skipped before the count, so that i stays the index of the next item.
        if (line.empty()) continue;
        ok = add_list_line(m_ListBox.get(), line, i, true, true);
        ++i;
      }
    }
    if (!ok) {
      fm::forms::MsgBox(name + " cannot be read", MB_OK);
      return;
    }
  }
  m_sFileName = name;
  m_file_edited = false;
  m_fields.ApplyBtn->SetEnabled(false);
}

void PropertyDlg::ApplyBtn_Click() {
  if (m_file_edited) {
    read_list_file();
    // Repeated here because a failed read returns with the flag still set, and the next tab change
    // or OK would try the same file again.
    m_file_edited = false;
    m_bNewFile = true;
    m_fields.ApplyBtn->SetEnabled(false);
    Changed = true;
  } else if (m_list_edited) {
    list_text_to_control();
    // Withdraws an earlier file read: run_list_dialog then leaves the caller's file name as it
    // was.
    m_bNewFile = false;
    m_fields.ApplyBtn->SetEnabled(false);
    Changed = true;
  }
}

// With no edit pending the Apply step does nothing. The form is hidden, not unloaded, so
// run_list_dialog can still read the outcome.
void PropertyDlg::OKButton_Click() {
  ApplyBtn_Click();
  Hide();
}

// Drops a pending edit only; what Apply has already written stays in the list, and Changed stays
// true.
void PropertyDlg::CancelButton_Click() { Hide(); }

void PropertyDlg::BrowseBtn_Click() {
  const std::optional<std::string> chosen = browse_for_list_file(control("CommonDialog1").get());
  if (!chosen) return;
  fm::forms::put(control("FileText"), "Text", *chosen);
  // Set by hand as well, so that choosing the name already in the box still counts as a file edit
  // even if the put raises no change.
  m_file_edited = true;
  m_list_edited = false;
  m_fields.ApplyBtn->SetEnabled(true);
}

// A pending edit is applied before the tab changes; the General tab shows the list as it now is.
void PropertyDlg::TabStrip1_Click() {
  std::string key;
  if (fm::ComPtr<IDispatch> strip = control("TabStrip1")) {
    const Variant selected = fm::forms::get(strip.get(), "SelectedItem");
    if (selected.vt == VT_DISPATCH && selected.pdispVal)
      key = fm::forms::get(selected.pdispVal, "Key").to_text().value_or("");
  }
  show_tab(key);
}

void PropertyDlg::show_tab(const std::string& key) {
  // An enabled Apply button stands for a pending edit. It must be applied before
  // control_to_list_text below, which overwrites the text box from the list.
  if (m_fields.ApplyBtn->GetEnabled()) ApplyBtn_Click();
  // An unknown or empty key, as when the strip gives no selected item, falls back to the file tab.
  m_fields.tab = key == "List" ? "List" : "File";
  const bool list = m_fields.tab == "List";
  if (list) control_to_list_text();
  for (const char* name : kListControls) fm::forms::put(control(name), "Visible", list);
  for (const char* name : kFileControls) fm::forms::put(control(name), "Visible", !list);
}

void PropertyDlg::press_apply() {
  if (fields()) control_as<fm::forms::CommandButton>("ApplyBtn")->click();
}

void PropertyDlg::press_browse() {
  if (fields()) control_as<fm::forms::CommandButton>("BrowseBtn")->click();
}

// As a click on the tab: Selected True on it selects it and raises the strip's Click (none when it is already
// the selected one).
void PropertyDlg::click_tab(const std::string& key) {
  if (!fields()) return;
  fm::ComPtr<IDispatch> strip = control("TabStrip1");
  if (!strip) return;
  // Walks from Tabs to the item with the given key, which is "File" or "List" in the layout; a
  // step that yields no object ends the call quietly.
  const Variant tabs = fm::forms::get(strip.get(), "Tabs");
  if (tabs.vt != VT_DISPATCH || !tabs.pdispVal) return;
  const Variant tab = fm::forms::get(tabs.pdispVal, "Item", Variant(key));
  if (tab.vt == VT_DISPATCH && tab.pdispVal) fm::forms::put(tab.pdispVal, "Selected", true);
}

void PropertyDlg::show_modal() { Show(fm::forms::kModal); }

void PropertyDlg::unload() { Unload(); }

// The list and the file name are handed over before the form is shown, because Form_Load fills the
// boxes from them. The result is true once an edit was applied, even if the user then pressed
// Cancel.
bool run_list_dialog(IDispatch* list, std::string& file_name) {
  PropertyDlg& dlg = PropertyDlg::instance();
  dlg.PassControl(list);
  dlg.m_sFileName = file_name;
  dlg.show_modal();
  if (dlg.m_bNewFile) file_name = dlg.m_sFileName;
  const bool changed = dlg.Changed;
  dlg.unload();
  // The dialog object outlives the unload, so the reference is dropped here to keep it from
  // holding on to the caller's list.
  dlg.m_ListBox = nullptr;
  return changed;
}

std::optional<std::string> browse_for_list_file(IDispatch* given) {
  // A factory, when set, takes precedence over the given control; if the chosen source yields
  // nothing, a new object is created by ProgID, and without that there is no choice to return.
  fm::ComPtr<IDispatch> dialog = common_dialog_factory() ? common_dialog_factory()() : fm::ComPtr<IDispatch>(given);
  if (!dialog) dialog = make_common_dialog();
  if (!dialog) return std::nullopt;
  fm::DispatchDriver d(dialog);
  d.put(18, Variant(true));
  d.put(7, Variant(static_cast<std::int32_t>(4)));
  d.put(3, Variant(std::string("All Files (*.*)|*.*|Text Files") + "(*.txt)|*.txt"));
  d.put(23, Variant(static_cast<std::int16_t>(2)));
  if (FAILED(d.call(30))) return std::nullopt;  // cancelled
  Variant name;
  if (FAILED(d.get(1, &name))) return std::nullopt;
  return name.to_text();
}

}  // namespace fmui
