// The list dialog: its load, the two edits, Apply, the tabs, Browse and the reading of the list text and file.
#include "uicontrols/ListDialog.h"

#include <fstream>
#include <iterator>
#include <optional>

#include "platform/com/ClassRegistry.h"
#include "platform/forms/LateBound.h"
#include "platform/forms/Runtime.h"
#include "platform/services/MachineRoot.h"
#include "platform/services/RuntimeFunctions.h"
#include "platform/win/MessageBox.h"

namespace fmui {

using fm::Variant;

namespace {

std::function<fm::ComPtr<IDispatch>()>& common_dialog_factory() {
  static std::function<fm::ComPtr<IDispatch>()> f;
  return f;
}

fm::ComPtr<IDispatch> make_common_dialog() {
  if (common_dialog_factory()) return common_dialog_factory()();
  CLSID clsid{};
  fm::ComPtr<IDispatch> d;
  const Variant prog_id("MSComDlg.CommonDialog");
  if (FAILED(CLSIDFromProgID(prog_id.bstrVal, &clsid))) return d;
  CoCreateInstance(clsid, nullptr, 1, IID_IDispatch, reinterpret_cast<void**>(d.put()));
  return d;
}

}  // namespace

bool add_list_line(IDispatch* list, const std::string& line, SHORT position, bool strict, bool number_every_item) {
  const std::size_t comma = line.find(',');
  const Variant text(comma == std::string::npos ? line : line.substr(0, comma));
  if (FAILED(fm::forms::try_call(list, "AddItem", std::span<const Variant>(&text, 1)))) return false;
  std::optional<Variant> number;
  if (number_every_item) number = Variant(static_cast<std::int32_t>(position));
  if (comma != std::string::npos && comma + 1 < line.size()) {
    double value = 0;
    fm::try_Val(std::string_view(line).substr(comma + 1), &value);
    Variant read(value);
    if (read.change_type(VT_I4) == S_OK) number = read;
    else if (strict) return false;
  }
  if (!number) return true;
  const Variant index(static_cast<std::int16_t>(position));
  return SUCCEEDED(fm::forms::try_put(list, "ItemData", *number, std::span<const Variant>(&index, 1)));
}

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
  for (std::size_t at = 0; at <= text.size();) {
    std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) end = text.size();
    if (end > at) lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

PropertyDlg& PropertyDlg::instance() {
  static PropertyDlg dialog;
  return dialog;
}

void PropertyDlg::set_common_dialog_factory(std::function<fm::ComPtr<IDispatch>()> factory) {
  common_dialog_factory() = std::move(factory);
}

void PropertyDlg::load() {
  unload();
  m_fields.FileText = fm::make_object<fm::forms::TextBox>();
  m_fields.ListText = fm::make_object<fm::forms::TextBox>();
  m_fields.ApplyBtn = fm::make_object<fm::forms::CommandButton>();
  m_fields.DescText = fm::make_object<fm::forms::TextBox>();
  const Variant description(kListDescription);
  m_fields.DescText->put_Text(description.bstrVal);
  m_fields.tab = "File";
  m_edits.push_back(fm::connect_events(m_fields.ListText->unknown(), [this](DISPID d, DISPPARAMS*) {
    if (d == fm::forms::kEventChange) text_changed(true);
  }));
  m_edits.push_back(fm::connect_events(m_fields.FileText->unknown(), [this](DISPID d, DISPPARAMS*) {
    if (d == fm::forms::kEventChange) text_changed(false);
  }));
  m_loaded = true;
  const Variant name(m_sFileName);
  m_fields.FileText->put_Text(name.bstrVal);
  control_to_list_text();
  m_file_edited = false;
  Changed = false;
  m_bNewFile = false;
  m_fields.ApplyBtn->SetEnabled(false);
}

void PropertyDlg::unload() {
  m_edits.clear();
  m_fields = {};
  m_loaded = false;
}

// The last edit wins.
void PropertyDlg::text_changed(bool list) {
  m_list_edited = list;
  m_file_edited = !list;
  m_fields.ApplyBtn->SetEnabled(true);
}

void PropertyDlg::control_to_list_text() {
  const Variant t(list_as_text(m_ListBox.get()));
  m_fields.ListText->put_Text(t.bstrVal);
  m_list_edited = false;
  m_fields.ApplyBtn->SetEnabled(false);
}

// Empty lines are skipped and not counted.
void PropertyDlg::list_text_to_control() {
  if (m_ListBox) {
    fm::forms::try_call(m_ListBox.get(), "Clear");
    SHORT i = 0;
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
  if (!name.empty()) {
    const auto path = fm::map_path(name);
    std::error_code ec;
    std::ifstream in;
    if (std::filesystem::is_regular_file(path, ec)) in.open(path, std::ios::binary);
    bool ok = in.is_open();
    if (ok && m_ListBox) {
      const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      fm::forms::try_call(m_ListBox.get(), "Clear");
      std::size_t at = 0;
      std::string line;
      SHORT i = 0;
      while (ok && fm::LineInput(text, at, line)) {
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

void PropertyDlg::press_apply() {
  if (!m_loaded) return;
  if (m_file_edited) {
    read_list_file();
    m_file_edited = false;
    m_bNewFile = true;
    m_fields.ApplyBtn->SetEnabled(false);
    Changed = true;
  } else if (m_list_edited) {
    list_text_to_control();
    m_bNewFile = false;
    m_fields.ApplyBtn->SetEnabled(false);
    Changed = true;
  }
}

void PropertyDlg::press_browse() {
  if (!m_loaded) return;
  const std::optional<std::string> chosen = browse_for_list_file();
  if (!chosen) return;
  const Variant name(*chosen);
  m_fields.FileText->put_Text(name.bstrVal);
  m_file_edited = true;
  m_list_edited = false;
  m_fields.ApplyBtn->SetEnabled(true);
}

// A pending edit is applied before the tab changes; the General tab shows the list as it now is.
void PropertyDlg::click_tab(const std::string& key) {
  if (!m_loaded) return;
  if (m_fields.ApplyBtn->GetEnabled()) press_apply();
  m_fields.tab = key == "List" ? "List" : "File";
  if (m_fields.tab == "List") control_to_list_text();
}

void PropertyDlg::show_modal() {
  load();
  fm::DialogRequest request;
  request.kind = "Form";
  request.caption = "Property Pages";
  request.text = "PropertyDlg";
  request.buttons = {IDOK, IDCANCEL};
  request.default_answer = IDOK;
  const fm::DialogAnswer answer = fm::dialog_respond(request);
  if (answer.button == IDOK) press_apply();
}

bool run_list_dialog(IDispatch* list, std::string& file_name) {
  PropertyDlg& dlg = PropertyDlg::instance();
  dlg.PassControl(list);
  dlg.m_sFileName = file_name;
  dlg.show_modal();
  if (dlg.m_bNewFile) file_name = dlg.m_sFileName;
  const bool changed = dlg.Changed;
  dlg.unload();
  dlg.m_ListBox = nullptr;
  return changed;
}

std::optional<std::string> browse_for_list_file() {
  fm::ComPtr<IDispatch> dialog = make_common_dialog();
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
