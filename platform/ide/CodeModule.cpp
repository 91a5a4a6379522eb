// Code modules: lines of text searched, extended with event procedures and shown in a recorded pane.
#include "platform/ide/CodeModule.h"

#include "platform/com/Events.h"
#include "platform/ide/Ide.h"
#include "platform/ide/Project.h"
#include "platform/ole/Container.h"

namespace fm::ide {

namespace {

void note(std::string call) {
  if (Ide* ide = current_ide()) ide->note(std::move(call));
}

// ASCII only: the bytes of a non-ASCII UTF-8 character do not count as word characters, so they
// end a word.
bool word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Folds ASCII letters alone, one byte to one byte, so positions in the line stay valid and the
// locale has no effect.
char folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_at(std::string_view line, std::size_t at, std::string_view target, bool match_case) {
  // Checked first so that the loop never reads past the end of the line.
  if (at + target.size() > line.size()) return false;
  for (std::size_t i = 0; i < target.size(); ++i) {
    const char a = line[at + i], b = target[i];
    if (match_case ? a != b : folded(a) != folded(b)) return false;
  }
  return true;
}

// Follows a by-reference argument to its value. An omitted optional argument arrives as VT_ERROR
// and, like one that cannot be copied, gives nullopt, so that the caller can put in its default.
std::optional<LONG> number_of(const VARIANT& v) {
  Variant copy;
  if (FAILED(VariantCopyInd(&copy, &v))) return std::nullopt;
  if (copy.vt == VT_ERROR) return std::nullopt;  // left out
  return copy.to_i4();
}

// Reaches the caller's variable through the pointer inside the const VARIANT. Arguments passed by
// value, and by-reference types other than these three, are left alone. A referenced VARIANT ends
// up holding a VT_I4, whatever it held before.
void write_back(const VARIANT& v, LONG value) {
  if (v.vt == (VT_BYREF | VT_I4) && v.plVal) *v.plVal = value;
  else if (v.vt == (VT_BYREF | VT_I2) && v.piVal) *v.piVal = static_cast<SHORT>(value);
  else if (v.vt == (VT_BYREF | VT_VARIANT) && v.pvarVal) {
    const Variant number(static_cast<std::int32_t>(value));
    VariantCopy(v.pvarVal, &number);
  }
}

class CodePane final : public DispatchObject<CodePane> {
 public:
  static const DispatchTable& dispatch_table();
  explicit CodePane(std::string name) : m_name(std::move(name)) {}
  HRESULT Show() {
    note(m_name + ".CodePane.Show");
    return S_OK;
  }
  HRESULT SetSelection(LONG sl, LONG sc, LONG el, LONG ec) {
    note(m_name + ".CodePane.SetSelection(" + std::to_string(sl) + ", " + std::to_string(sc) + ", " +
         std::to_string(el) + ", " + std::to_string(ec) + ")");
    return S_OK;
  }

 private:
  std::string m_name;
};

using PaneM = Members<CodePane>;
const DispatchTable& CodePane::dispatch_table() {
  static const DispatchTable t(IID_IDispatch, "CodePane", {
      PaneM::method<&CodePane::Show, VT_EMPTY>("Show", 1),
      PaneM::method<&CodePane::SetSelection, VT_EMPTY, VT_I4, VT_I4, VT_I4, VT_I4>("SetSelection", 2),
  });
  return t;
}

}  // namespace

// Scans line by line and returns at the first hit. The range is both input and output, and stays
// untouched when nothing is found.
bool find_in_lines(const std::vector<std::string>& lines, std::string_view target, FindRange& range, bool whole_word,
                   bool match_case) {
  if (target.empty() || lines.empty()) return false;
  const LONG count = static_cast<LONG>(lines.size());
  const LONG first = std::max<LONG>(range.start_line, 1);
  const LONG last = range.end_line < 0 ? count : std::min(range.end_line, count);
  for (LONG l = first; l <= last; ++l) {
    const std::string& line = lines[static_cast<std::size_t>(l - 1)];
    // The start column applies to the first line alone; later lines are searched from their
    // beginning.
    const std::size_t from = l == first ? static_cast<std::size_t>(std::max<LONG>(range.start_column, 1) - 1) : 0;
    std::size_t to = line.size();
    // The end column limits the last line alone and is the last column a match may use: with 5,
    // the final matched character can sit in column 5.
    if (l == last && range.end_column >= 0) to = std::min<std::size_t>(to, static_cast<std::size_t>(range.end_column));
    for (std::size_t at = from; at + target.size() <= to; ++at) {
      if (!same_at(line, at, target, match_case)) continue;
      // The neighbours are taken from the whole line, not from the searched range. A range that
      // ends in the middle of a word therefore does not turn its first half into a whole word.
      if (whole_word && ((at > 0 && word_char(line[at - 1])) ||
                         (at + target.size() < line.size() && word_char(line[at + target.size()]))))
        continue;
      // Finding "Click" in "procedure User1_Click()" gives offset 16, so columns 17 to 22. As a
      // whole word it would be refused, because the underscore before it is a word character.
      range = {l, static_cast<LONG>(at + 1), l, static_cast<LONG>(at + target.size() + 1)};
      return true;
    }
  }
  return false;
}

using M = Members<CodeModule>;
const DispatchTable& CodeModule::dispatch_table() {
  static const DispatchTable t(IID_IDispatch, "CodeModule", {
      M::method<&CodeModule::Find, VT_BOOL, VT_BSTR, VT_VARIANT, VT_VARIANT, VT_VARIANT, VT_VARIANT, VT_BOOL, VT_BOOL,
                VT_BOOL>("Find", 1),
      M::method<&CodeModule::CreateEventProc, VT_I4, VT_BSTR, VT_BSTR>("CreateEventProc", 2),
      M::get<&CodeModule::ProcBodyLine, VT_I4, VT_BSTR, VT_I4>("ProcBodyLine", 3),
      M::method<&CodeModule::InsertLines, VT_EMPTY, VT_I4, VT_BSTR>("InsertLines", 4),
      M::get<&CodeModule::get_CodePane, VT_DISPATCH>("CodePane", 5),
      M::get<&CodeModule::get_CountOfLines, VT_I4>("CountOfLines", 6),
      M::get<&CodeModule::get_Lines, VT_BSTR, VT_I4, VT_I4>("Lines", 7),
  });
  return t;
}

CodeModule::CodeModule(ComPtr<Component> component) : m_component(std::move(component)) {}

HRESULT CodeModule::Find(BSTR target, const VARIANT& start_line, const VARIANT& start_column, const VARIANT& end_line,
                         const VARIANT& end_column, VARIANT_BOOL whole_word, VARIANT_BOOL match_case, VARIANT_BOOL,
                         VARIANT_BOOL* out) {
  const std::string text = bstr_to_utf8(target);
  note(m_component->name() + ".CodeModule.Find(" + text + ")");
  FindRange r;
  // Omitted bounds become 1, 1, -1 and -1, which searches the whole module.
  r.start_line = number_of(start_line).value_or(1);
  r.start_column = number_of(start_column).value_or(1);
  r.end_line = number_of(end_line).value_or(-1);
  r.end_column = number_of(end_column).value_or(-1);
  const bool found = find_in_lines(m_component->code(), text, r, whole_word != 0, match_case != 0);
  // The bounds are written back on a match only, so after a miss the caller's variables still hold
  // the range it asked for.
  if (found) {
    write_back(start_line, r.start_line);
    write_back(start_column, r.start_column);
    write_back(end_line, r.end_line);
    write_back(end_column, r.end_column);
  }
  *out = found ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CodeModule::CreateEventProc(BSTR event, BSTR object, LONG* out) {
  const std::string e = bstr_to_utf8(event), o = bstr_to_utf8(object);
  note(m_component->name() + ".CodeModule.CreateEventProc(" + e + ", " + o + ")");
  forms::Form* form = m_component->form();
  ComPtr<IDispatch> ext = form ? form->control(o) : nullptr;
  if (!ext) return raise(0x800A0009, "Subscript out of range");
  // The event is looked up in the type information of the control's event source, reached through
  // the extender. The cast relies on the form handing out its controls as ole::Extender objects.
  ComPtr<ITypeInfo> info = source_type_info(static_cast<ole::Extender*>(ext.get())->control());
  // GetIDsOfNames takes a pointer to non-const characters, so the name needs a writable buffer of
  // its own.
  std::u16string name = utf8_to_utf16(e);
  OLECHAR* names[] = {name.data()};
  MEMBERID id = DISPID_UNKNOWN;
  if (!info || FAILED(info->GetIDsOfNames(names, 1, &id))) return raise(0x800A0023, "Sub or Function not defined");
  std::vector<std::string>& code = m_component->code();
  // Both names go into the text as the caller spelled them. Nothing has been added before this
  // point, so a failed check leaves the module unchanged.
  code.push_back("procedure " + o + "_" + e + "()");
  code.push_back("");
  // The answer is one less than the new line count: in an empty module the three lines make it 2,
  // and after ten existing lines it is 12.
  code.push_back("end procedure");
  *out = static_cast<LONG>(code.size() - 1);
  m_component->put_Modified(1);
  return S_OK;
}

HRESULT CodeModule::ProcBodyLine(BSTR name, LONG kind, LONG* out) {
  const std::string n = bstr_to_utf8(name);
  note(m_component->name() + ".CodeModule.ProcBodyLine(" + n + ", " + std::to_string(kind) + ")");
  if (kind != 0) return E_INVALIDARG;
  const std::vector<std::string>& code = m_component->code();
  // The opening parenthesis is part of the searched text, so "User1_Click" does not match
  // "procedure User1_ClickMore()". Case is folded on both sides, the line must begin with the
  // text, and the first match wins.
  const std::string head = fold_name(std::string_view("procedure " + n + "("));
  for (std::size_t i = 0; i < code.size(); ++i)
    if (fold_name(std::string_view(code[i])).rfind(head, 0) == 0) {
      *out = static_cast<LONG>(i + 1);
      return S_OK;
    }
  return raise(0x800A0023, "Sub or Function not defined");
}

HRESULT CodeModule::InsertLines(LONG line, BSTR text) {
  const std::string t = bstr_to_utf8(text);
  note(m_component->name() + ".CodeModule.InsertLines(" + std::to_string(line) + ")");
  std::vector<std::string>& code = m_component->code();
  // One past the last line is allowed and appends: a module of 3 lines accepts 1 to 4.
  if (line < 1 || static_cast<std::size_t>(line) > code.size() + 1) return E_INVALIDARG;
  std::vector<std::string> add;
  std::size_t start = 0;
  // Splits at each line feed and drops a carriage return before it. "a\r\nb" gives two lines, a
  // trailing line feed adds a blank one, and empty text still inserts one blank line.
  while (true) {
    const std::size_t cut = t.find('\n', start);
    std::string piece = t.substr(start, cut == std::string::npos ? std::string::npos : cut - start);
    if (!piece.empty() && piece.back() == '\r') piece.pop_back();
    add.push_back(std::move(piece));
    if (cut == std::string::npos) break;
    start = cut + 1;
  }
  // The new lines go in front of the given line and push it down, so line numbers obtained earlier
  // for it and what follows are out of date.
  code.insert(code.begin() + (line - 1), add.begin(), add.end());
  m_component->put_Modified(1);
  return S_OK;
}

HRESULT CodeModule::get_CodePane(IDispatch** out) {
  // The pane is made on first use and shared afterwards. It copies the component's name at that
  // moment and uses that copy in all its notes.
  if (!m_pane) m_pane = make_object<CodePane>(m_component->name());
  *out = ComPtr<IDispatch>(m_pane).detach();
  return S_OK;
}

HRESULT CodeModule::get_CountOfLines(LONG* out) {
  *out = static_cast<LONG>(m_component->code().size());
  return S_OK;
}

HRESULT CodeModule::get_Lines(LONG start, LONG count, BSTR* out) {
  const std::vector<std::string>& code = m_component->code();
  std::string text;
  for (LONG l = std::max<LONG>(start, 1); l < start + count && static_cast<std::size_t>(l) <= code.size(); ++l)
    text += (text.empty() ? "" : "\r\n") + code[static_cast<std::size_t>(l - 1)];
  *out = alloc_bstr_utf8(text);
  return S_OK;
}

}  // namespace fm::ide
