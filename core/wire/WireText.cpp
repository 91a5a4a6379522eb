// Parsing of the endpoint texts.
#include "core/wire/WireText.h"

#include <climits>

namespace fm::wire {

// Breaks endpoint texts into their parts by scanning from the right, so the member is found first
// and the form last. The three endpoint parsers share one path: SplitWireText cuts at the dots,
// ParseControlPart takes the index off the control, and each parser then reads its own member
// syntax. "A.F.C(2).M" gives form "F", control "C(2)" and member "M", and "A" is dropped.
// Malformed text raises no error; what is missing stays empty or at its default.
WireTextParts SplitWireText(std::string_view text) {
  WireTextParts parts;
  const auto last = text.rfind('.');
  if (last == std::string_view::npos) {
    parts.control = std::string(text);
    return parts;
  }
  parts.member = std::string(text.substr(last + 1));
  const std::string_view left = text.substr(0, last);
  const auto second = left.rfind('.');
  if (second == std::string_view::npos) {
    parts.control = std::string(left);
    return parts;
  }
  parts.control = std::string(left.substr(second + 1));
  const std::string_view rest = left.substr(0, second);
  const auto third = rest.rfind('.');
  parts.form = std::string(third == std::string_view::npos ? rest : rest.substr(third + 1));
  return parts;
}

long ParseLeadingLong(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' ||
                             text[i] == '\v' || text[i] == '\f'))
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Clamping in every round keeps the 64-bit value from overflowing however many digits follow.
    // The limit is INT_MAX + 1 so that "-2147483648" survives the negation; without the sign it is
    // cut to 2147483647 below.
    if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT_MAX) value = INT_MAX;
  if (value < INT_MIN) value = INT_MIN;
  return static_cast<long>(value);
}

ControlPart ParseControlPart(std::string_view control) {
  ControlPart part;
  const auto paren = control.find('(');
  part.name = std::string(control.substr(0, paren));
  if (paren != std::string_view::npos) part.index = ParseLeadingLong(control.substr(paren + 1));
  return part;
}

SourceText ParseSourceText(std::string_view text) {
  SourceText out;
  const WireTextParts parts = SplitWireText(text);
  out.form = parts.form;
  const ControlPart c = ParseControlPart(parts.control);
  out.control = c.name;
  out.index = c.index;
  const std::string& member = parts.member;
  const auto colon = member.rfind(':');
  if (colon == std::string::npos) {
    out.property = member;
    return out;
  }
  out.property = member.substr(colon + 1);
  // A leading colon is tested apart because colon - 1 would wrap to npos and the search would find
  // the same colon again. "X:Ready:Value" gives event "Ready" and property "Value".
  const auto before = colon == 0 ? std::string::npos : member.rfind(':', colon - 1);
  const std::string event = before == std::string::npos ? member.substr(0, colon)
                                                        : member.substr(before + 1, colon - before - 1);
  if (!event.empty()) {
    if (!parts.form.empty()) out.trigger = parts.form + ".";
    // The control goes in as written, index included: "F.C(2).Ready:Value" yields the trigger
    // "F.C(2).Ready", which ParseTriggerText can read.
    out.trigger += parts.control + "." + event;
  }
  return out;
}

SinkText ParseSinkText(std::string_view text) {
  SinkText out;
  const WireTextParts parts = SplitWireText(text);
  out.form = parts.form;
  const ControlPart c = ParseControlPart(parts.control);
  out.control = c.name;
  out.index = c.index;
  for (char ch : parts.member) {
    if (ch == '(' || ch == ')') out.is_method = true;
    else out.member += ch;
  }
  return out;
}

TriggerText ParseTriggerText(std::string_view text) {
  TriggerText out;
  const WireTextParts parts = SplitWireText(text);
  out.form = parts.form;
  const ControlPart c = ParseControlPart(parts.control);
  out.control = c.name;
  out.index = c.index;
  const auto at = parts.member.find('@');
  out.event = parts.member.substr(0, at);
  if (at != std::string::npos) out.argument = ParseLeadingLong(std::string_view(parts.member).substr(at + 1));
  return out;
}

}  // namespace fm::wire
