// PropertyDlg: the modal list dialog of ComboBox and ListBox, a dialog form of the forms runtime with two tabs.
// It edits the list handed to it by PassControl (a constituent list, late-bound by name: Clear, AddItem,
// ItemData, List, ListCount) either as text, one "text,number" line an item, or by reading a list file; and tells
// the caller whether anything was applied (Changed) and whether that was a file (m_bNewFile, m_sFileName). One
// shared instance; shown through the dialog responder (kind "Form", caption "Property Pages"; IDOK presses OK,
// as Enter does, IDCANCEL presses Cancel, as Esc does, IDCLOSE is the title-bar close). While it is up a script
// edits the fields, switches tabs and presses Apply or Browse.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/forms/Form.h"
#include "platform/forms/Intrinsics.h"

namespace fmui {

class PropertyDlg final : public fm::forms::FormClass<PropertyDlg> {
 public:
  PropertyDlg();
  // The shared instance (its form class declared on first use).
  static PropertyDlg& instance();

  fm::ComPtr<IDispatch> m_ListBox;
  std::string m_sFileName;
  bool m_bNewFile = false;
  bool Changed = false;

  void PassControl(IDispatch* list) { m_ListBox = fm::ComPtr<IDispatch>(list); }
  void PassFileName(const std::string& name) { m_sFileName = name; }

  void show_modal();
  void unload();

  struct Fields {
    fm::ComPtr<fm::forms::TextBox> FileText, ListText, DescText;
    fm::ComPtr<fm::forms::CommandButton> ApplyBtn;
    std::string tab = "File";  // the key of the selected tab: "File" (File Browse) or "List" (General)
  };
  // The fields while the dialog is loaded; null otherwise.
  Fields* fields() { return loaded() ? &m_fields : nullptr; }
  // What the user presses while it is up: the buttons, and a tab of TabStrip1 by its key.
  void press_apply();
  void press_browse();
  void click_tab(const std::string& key);

  // The common dialog that Browse drives by DISPID: the form's CommonDialog1 unless a test sets another.
  static void set_common_dialog_factory(std::function<fm::ComPtr<IDispatch>()> factory);

 private:
  void Form_Load();
  void Form_Unload();
  void ApplyBtn_Click();
  void OKButton_Click();
  void CancelButton_Click();
  void BrowseBtn_Click();
  void TabStrip1_Click();
  void show_tab(const std::string& key);
  void control_to_list_text();
  void list_text_to_control();
  void read_list_file();
  void text_changed(bool list);
  bool m_list_edited = false;
  bool m_file_edited = false;
  Fields m_fields;
};

// What the dialog and the file page say under the file name.
inline constexpr char kListDescription[] =
    "List entries may be provided from a file or entered directly on the \"General\" tab.\r\n"
    "The format for each item is Text, Number, where the number is the ItemData.\r\n";

// A list as the list text shows it: "text,number" and CR LF for each item.
std::string list_as_text(IDispatch* list);
// The non-empty lines of a list text, cut at CR LF.
std::vector<std::string> list_text_lines(const std::string& text);
// One line added to the list by its AddItem; the number after the first comma, as the list file reads it, goes
// to ItemData(position). Without a number (or one that does not fit 32 bits) the item gets `position` when
// `number_every_item`, else keeps what AddItem gave it. False when the list refused the item, or when `strict`
// and the number does not fit.
bool add_list_line(IDispatch* list, const std::string& line, SHORT position, bool strict, bool number_every_item);

// What both list controls' ShowPropertyPages do with the dialog: hand it the list and the file name, show it,
// take a newly read file's name (stored only), unload it; whether anything was applied.
bool run_list_dialog(IDispatch* list, std::string& file_name);
// Browse's calls on a common dialog (a test's factory wins, then `dialog`, then a new "MSComDlg.CommonDialog"):
// the chosen file's full name, or none when cancelled.
std::optional<std::string> browse_for_list_file(IDispatch* dialog = nullptr);

}  // namespace fmui
