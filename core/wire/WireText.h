// The WireEndpointText format: "Form.Control(index).Member", only the last three parts counting. A Source member
// may carry an event ("StatusReady:Value"), a Sink member may name a method ("Reset()"), a Trigger event an
// argument number ("ErrorOut@2").
#pragma once

#include <string>
#include <string_view>

namespace fm::wire {

struct WireTextParts {
  std::string form;     // empty: missing
  std::string control;  // as written, with its "(index)"
  std::string member;
};

// Splits a text into its last three '.'-separated parts; a text without '.' is a control part alone.
WireTextParts SplitWireText(std::string_view text);

// A control part: the name before the first '(' and the signed number after it (0 when no digits follow; -1
// without '(').
struct ControlPart {
  std::string name;
  long index = -1;
};
ControlPart ParseControlPart(std::string_view control);

// A signed decimal as strtol reads it (leading blanks, a sign; stops at the first other character; 0 for none),
// clamped to the range of a long.
long ParseLeadingLong(std::string_view text);

struct SourceText {
  std::string form, control, property;
  long index = -1;
  std::string trigger;  // the Trigger the Source replaces: non-empty only when it names an event
};
SourceText ParseSourceText(std::string_view text);

struct SinkText {
  std::string form, control, member;
  long index = -1;
  bool is_method = false;
};
SinkText ParseSinkText(std::string_view text);

struct TriggerText {
  std::string form, control, event;
  long index = -1;
  long argument = 0;  // N of "@N"; 0 for none
};
TriggerText ParseTriggerText(std::string_view text);

}  // namespace fm::wire
