// The list pages: what the selection shows and what Apply does to the first selected control.
#include "uicontrols/ListPages.h"

#include "platform/forms/LateBound.h"
#include "uicontrols/ListDialog.h"

namespace fmui {

using fm::Variant;

ListGeneral::ListGeneral()
    : PropertyPage("General", {fm::ole::static_text(Label1, "List Items:"), fm::ole::multi_line_edit(ListText, "", ""),
                               fm::ole::static_text(Label2, "Type Control-Enter for a new line")}) {}

// Several controls: nothing to show or apply. One: its list as text (the fill shows the page changed, but is no
// edit of its own).
void ListGeneral::OnInitPage() {
  const bool one = objects().size() <= 1;
  enable(ListText, one);
  enable(Label1, one);
  if (one && !objects().empty()) type(ListText, list_as_text(objects()[0].get()));
  m_list_edited = false;
}

void ListGeneral::OnControlChanged(int id) {
  if (id == ListText) m_list_edited = true;
}

// Through the control's own members: an item without a number keeps what its AddItem gave it; the list then
// no longer comes from a file.
HRESULT ListGeneral::OnApply() {
  if (objects().size() != 1 || !m_list_edited) return S_OK;
  IDispatch* control = objects()[0].get();
  HRESULT hr = fm::forms::try_call(control, "Clear");
  SHORT i = 0;
  for (const std::string& line : list_text_lines(text(ListText))) {
    if (FAILED(hr) || !add_list_line(control, line, i, false, false)) break;
    ++i;
  }
  const auto count = fm::forms::get(control, "ListCount").to_i4().value_or(0);
  if (SUCCEEDED(hr)) hr = fm::forms::try_put(control, "ListIndex", Variant(static_cast<std::int16_t>(count < 1 ? -1 : 0)));
  if (SUCCEEDED(hr)) hr = fm::forms::try_put(control, "FileName", Variant(""));
  m_list_edited = false;
  return hr;
}

FileBrowse::FileBrowse()
    : PropertyPage("FileBrowse",
                   {fm::ole::static_text(lblFileName, "FileName:"), fm::ole::edit(txtFileName, "", ""),
                    fm::ole::browse_with(Command1, txtFileName, "&Browse...", [] { return browse_for_list_file(); }),
                    fm::ole::static_text(DescText, kListDescription)}) {}

void FileBrowse::OnInitPage() {
  if (!objects().empty()) type(txtFileName, fm::forms::get(objects()[0].get(), "FileName").to_text().value_or(""));
  m_file_edited = false;
}

void FileBrowse::OnControlChanged(int id) {
  if (id == txtFileName) m_file_edited = true;
}

// Only the first selected control gets the name (and loads its file).
HRESULT FileBrowse::OnApply() {
  if (!m_file_edited || objects().empty()) return S_OK;
  m_file_edited = false;
  return fm::forms::try_put(objects()[0].get(), "FileName", Variant(text(txtFileName)));
}

}  // namespace fmui
