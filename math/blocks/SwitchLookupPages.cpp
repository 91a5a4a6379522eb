/*
 * Builds the property pages through which a user edits a block's lookup table, either by naming a
 * file or by typing the table as text. The General page is a list of controls tied to property
 * names. The Table page reads LookupTable and Delimiter from the first selected object and has the
 * derived page's show turn the table into text; on apply, parse turns edited text back into a
 * table for the selected objects. A table held as text is a file name, while an array holds the
 * entries themselves, so both show methods test for text first.
 */
#include "math/blocks/SwitchLookupPages.h"

#include <cstdio>

#include "math/blocks/ArrayValues.h"
#include "math/blocks/BlockValues.h"
#include "math/blocks/LookupFile.h"
#include "platform/com/Dispatch.h"

namespace fmmath {

using namespace fm::ole;

namespace {

PageControl browse_button(const char* label) {
  PageControl c = browse(CFMTablePropPage::IDC_BROWSE, CFMTablePropPage::IDC_FILENAME,
                         "Text files (*.csv, *.txt)|*.csv;*.txt|All files (*.*)|*.*||");
  c.label = label;
  return c;
}

// Numbers go through %g, so an R8 element of 3.0 appears as "3"; a value that does not convert to
// a double appears as "0".
std::string text_of(const fm::Variant& v) {
  if (v.vt == VT_BSTR) return v.to_text().value_or("");
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%g", v.to_r8().value_or(0.0));
  return buffer;
}

// The <= lets the position just past the text count as a line, so "a\r\n" yields "a" and an empty
// line, and empty text yields one empty line. Both parse methods pass over empty lines.
std::vector<std::string> edit_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  while (from <= text.size()) {
    std::size_t at = text.find('\n', from);
    if (at == std::string::npos) at = text.size();
    std::string line = text.substr(from, at - from);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    from = at + 1;
  }
  return lines;
}

// The file's lines as the pages show them; with only_delimited, those holding the delimiter. At most the lines
// the block itself reads: any file may be named.
std::string file_text(const VARIANT& table, char delimiter, bool only_delimited) {
  std::vector<std::string> lines;
  const std::string name = fm::Variant::copy_of(table).to_text().value_or("");
  if (name.empty()) return {};
  const HRESULT read = only_delimited ? read_file_lines_holding(name, delimiter, lines, kMaxLookupRows)
                                      : read_file_lines(name, lines, kMaxCases);
  if (FAILED(read)) return {};
  std::string out;
  for (const std::string& line : lines)
    if (!only_delimited || line.find(delimiter) != std::string::npos) out += line + "\r\n";
  return out;
}

}  // namespace

// The drop-down pairs each label with a character code by position, so the two lists must stay in
// step. The code is what the Delimiter property holds and what CFMListPropPage::delimiter casts
// back to a character.
CFMTablePropPage::CFMTablePropPage(const char* browse_label)
    : PropertyPage("General",
                   {
                       edit(IDC_FILENAME, "File Name for Lookup Table", "LookupTable"),
                       browse_button(browse_label),
                       check_box(IDC_CASE, "Check here for lookup to be case sensitive", "CaseSensitive"),
                       static_text(IDC_DELIMITER_NOTE, "Delimiter that separates values within a line of the file"),
                       drop_down(IDC_DELIMITER, "", "Delimiter",
                                 {"44 - Comma ( , )", "9 - Tab", "32 - Space ( )", "59 - Semicolon ( ; )",
                                  "58 - Colon ( : )", "47 - Foreslash ( / )", "92 - Backslash ( \\ )"},
                                 {44, 9, 32, 59, 58, 47, 92}),
                   }) {}

CFMListPropPage::CFMListPropPage()
    : PropertyPage("Table", {multi_line_edit(IDC_TABLE, "", ""), static_text(IDC_NOTE, "Type Ctrl-Enter for a new line")}) {}

// Read from the first object at each call, so a delimiter changed on the General page counts here
// once that page has been applied. 44 is the comma, the same answer as with no objects.
char CFMListPropPage::delimiter() const {
  if (objects().empty()) return ',';
  LONG d = 44;
  fm::DispatchDriver(fm::ComPtr<IDispatch>(objects().front().get())).get_as<VT_I4>("Delimiter", &d);
  return static_cast<char>(d);
}

void CFMListPropPage::OnInitPage() {
  if (objects().empty()) return;
  fm::Variant table;
  fm::DispatchDriver(fm::ComPtr<IDispatch>(objects().front().get())).get("LookupTable", &table);
  show_text(IDC_TABLE, show(table, delimiter()));
}

// Unedited text must not be written back: for a table that names a file the edit shows the file's
// lines, and parsing them would replace the name with an array. The text is parsed once for all
// objects; a failed put ends the loop, and objects before it keep the new table.
HRESULT CFMListPropPage::OnApply() {
  if (!changed(IDC_TABLE)) return S_OK;
  const fm::Variant table = parse(text(IDC_TABLE), delimiter());
  for (const auto& object : objects())
    if (FAILED(fm::DispatchDriver(fm::ComPtr<IDispatch>(object.get())).put("LookupTable", table))) return E_FAIL;
  return S_OK;
}

// ---- Switch: one case per line -----------------------------------------------------------------------------------

std::string CFMSwitchListPropPage::show(const VARIANT& table, char delimiter) {
  if (table.vt == VT_BSTR) return file_text(table, delimiter, false);
  SAFEARRAY* psa = array_of(table);
  if (!psa || SafeArrayGetDim(psa) != 1) return {};
  const VARTYPE vt = element_type_of(table);
  std::string out;
  const DimBounds b = bounds_of(psa, 1);
  for (LONG i = b.lower; i <= b.upper(); ++i) {
    fm::Variant e;
    // An element that cannot be read is left out, and the rest still show.
    if (FAILED(read_element(psa, vt, &i, e))) continue;
    out += text_of(e) + "\r\n";
  }
  return out;
}

// A line may hold several cases: with a comma, "a, b,,c" gives "a", "b", an empty case and "c".
// Collection stops at eight cases over all lines, and anything after that is dropped.
fm::Variant CFMSwitchListPropPage::parse(const std::string& text, char delimiter) {
  std::vector<std::string> cases;
  for (const std::string& line : edit_lines(text)) {
    if (line.empty()) continue;
    std::size_t from = 0;
    while (cases.size() < 8) {
      const std::size_t at = line.find(delimiter, from);
      cases.push_back(trim(line.substr(from, at == std::string::npos ? std::string::npos : at - from)));
      if (at == std::string::npos) break;
      from = at + 1;
    }
  }
  if (cases.empty()) return fm::Variant("");
  bool numeric = true;
  // One case that is not a number makes the whole table text: 1, 2, x is stored as three BSTRs,
  // while 1, 2, 3 is stored as R8.
  for (const std::string& c : cases) numeric = numeric && is_whole_number(c);
  fm::SafeArray a = fm::SafeArray::create_vector(numeric ? VT_R8 : VT_BSTR, static_cast<ULONG>(cases.size()), 0);
  for (LONG i = 0; i < static_cast<LONG>(cases.size()); ++i) {
    double x = 0;
    is_whole_number(cases[i], &x);
    write_element(a.get(), numeric ? VT_R8 : VT_BSTR, &i, numeric ? fm::Variant(x) : fm::Variant(cases[i]));
  }
  return fm::Variant(std::move(a));
}

// ---- Lookup: "key<delimiter>value" per row -----------------------------------------------------------------------

std::string CFMLookupListPropPage::show(const VARIANT& table, char delimiter) {
  if (table.vt == VT_BSTR) return file_text(table, delimiter, true);
  SAFEARRAY* psa = array_of(table);
  if (!psa || SafeArrayGetDim(psa) != 2) return {};
  const VARTYPE vt = element_type_of(table);
  std::string out;
  // Rows run along the second dimension; the first picks key (0) or value (1). This is the layout
  // that parse creates.
  const DimBounds rows = bounds_of(psa, 2);
  for (LONG j = rows.lower; j <= rows.upper(); ++j) {
    fm::Variant key, value;
    const LONG k[2] = {0, j}, v[2] = {1, j};
    if (FAILED(read_element(psa, vt, k, key)) || FAILED(read_element(psa, vt, v, value))) continue;
    out += text_of(key) + delimiter + text_of(value) + "\r\n";
  }
  return out;
}

// Only the first delimiter splits a line: with a comma, "k,a,b" gives key "k" and value "a,b".
// Lines without a delimiter are dropped, and repeated keys stay as separate rows in their order.
fm::Variant CFMLookupListPropPage::parse(const std::string& text, char delimiter) {
  std::vector<std::pair<std::string, std::string>> rows;
  for (const std::string& line : edit_lines(text)) {
    const std::size_t at = line.find(delimiter);
    if (at == std::string::npos) continue;
    rows.emplace_back(trim(line.substr(0, at)), trim(line.substr(at + 1)));
  }
  if (rows.empty()) return fm::Variant("");
  bool numeric = true;
  for (const auto& [k, v] : rows) numeric = numeric && is_whole_number(k) && is_whole_number(v);
  const VARTYPE vt = numeric ? VT_R8 : VT_BSTR;
  // For the lines "1,10" and "2,20" the array is 2 by 2, and the element at {1, 1} is 20.
  fm::SafeArray a = fm::SafeArray::create(vt, {{2, 0}, {static_cast<ULONG>(rows.size()), 0}});
  for (LONG j = 0; j < static_cast<LONG>(rows.size()); ++j) {
    const std::string* cells[2] = {&rows[static_cast<std::size_t>(j)].first, &rows[static_cast<std::size_t>(j)].second};
    for (LONG c = 0; c < 2; ++c) {
      const LONG at[2] = {c, j};
      double x = 0;
      is_whole_number(*cells[c], &x);
      write_element(a.get(), vt, at, numeric ? fm::Variant(x) : fm::Variant(*cells[c]));
    }
  }
  return fm::Variant(std::move(a));
}

}  // namespace fmmath
