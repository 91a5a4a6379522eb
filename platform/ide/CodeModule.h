// A form's code module as lines of text, and its code pane: what the designer finds, creates and shows of the
// handler code. Lines and columns count from 1.
#pragma once

#include <string>
#include <vector>

#include "platform/com/Dispatch.h"

namespace fm::ide {

class Component;

struct FindRange {
  LONG start_line = 1, start_column = 1;
  LONG end_line = -1, end_column = -1;  // -1: to the end of the module, of the line
};

// The first match of target in the range, whole words only or anywhere, with or without case; on a match the
// range becomes the match's place (end column one past it).
bool find_in_lines(const std::vector<std::string>& lines, std::string_view target, FindRange& range, bool whole_word,
                   bool match_case);

class CodeModule final : public DispatchObject<CodeModule> {
 public:
  static const DispatchTable& dispatch_table();
  explicit CodeModule(ComPtr<Component> component);

  // (target, start line, start column, end line, end column: by reference or not, whole word, match case,
  // pattern): a BOOL; a match writes its place back into the by-reference ones.
  HRESULT Find(BSTR target, const VARIANT& start_line, const VARIANT& start_column, const VARIANT& end_line,
               const VARIANT& end_column, VARIANT_BOOL whole_word, VARIANT_BOOL match_case, VARIANT_BOOL pattern,
               VARIANT_BOOL* out);
  // Appends "procedure <object>_<event>()", "", "end procedure" and answers the blank line; fails when the
  // object is no control of the form or its class has no such event.
  HRESULT CreateEventProc(BSTR event, BSTR object, LONG* out);
  // Kind 0: the line of the procedure's first line.
  HRESULT ProcBodyLine(BSTR name, LONG kind, LONG* out);
  HRESULT InsertLines(LONG line, BSTR text);
  HRESULT get_CodePane(IDispatch** out);
  HRESULT get_CountOfLines(LONG* out);
  HRESULT get_Lines(LONG start, LONG count, BSTR* out);

 private:
  ComPtr<Component> m_component;
  ComPtr<IDispatch> m_pane;
};

}  // namespace fm::ide
