// innerHTML of our trees: one deterministic form, whatever markup the page came in.
#include "platform/standins/webview/HtmlSerializer.h"

#include <algorithm>

namespace fmweb {

namespace {

// Matches the whole name against the list, so the name must be in lower case, as HtmlNode keeps
// it.
bool is_void(std::string_view name) {
  static const char* const kVoid[] = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta",
                                      "param", "source", "track", "wbr", "basefont", "bgsound", "frame", "keygen"};
  return std::find(std::begin(kVoid), std::end(kVoid), name) != std::end(kVoid);
}

bool is_raw_text(std::string_view name) {
  static const char* const kRaw[] = {"style", "script", "xmp", "iframe", "noembed", "noframes", "plaintext"};
  return std::find(std::begin(kRaw), std::end(kRaw), name) != std::end(kRaw);
}

// Works byte by byte on UTF-8: the no-break space is the pair C2 A0, so both bytes must match, and
// the extra ++i steps over the second. The text R&D "x" becomes R&amp;D "x", and as an attribute
// value R&amp;D &quot;x&quot;.
void escape(std::string& out, std::string_view text, bool attribute) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '&') out += "&amp;";
    else if (c == '\xC2' && i + 1 < text.size() && text[i + 1] == '\xA0') out += "&nbsp;", ++i;
    else if (attribute && c == '"') out += "&quot;";
    else if (!attribute && c == '<') out += "&lt;";
    else if (!attribute && c == '>') out += "&gt;";
    else out += c;
  }
}

// The parent is passed along because a text node cannot tell by itself whether it sits in a
// raw-text element, where escaping would alter the script or style.
void serialize(std::string& out, const HtmlNode& node, const HtmlNode& parent) {
  switch (node.kind) {
    case HtmlNode::Kind::Text:
      if (is_raw_text(parent.name)) out += node.text;
      else escape(out, node.text, false);
      return;
    case HtmlNode::Kind::Comment:
      out += "<!--" + node.text + "-->";
      return;
    case HtmlNode::Kind::Element:
      out += "<" + node.name;
      for (const auto& [name, value] : node.attributes) {
        out += " " + name + "=\"";
        escape(out, value, true);
        out += "\"";
      }
      out += ">";
      // Returning here skips the children too, so nodes put under a void element are not written.
      if (is_void(node.name)) return;
      for (const auto& child : node.children) serialize(out, *child, node);
      out += "</" + node.name + ">";
      return;
  }
}

}  // namespace

// The node's own tags are left out; it is passed as the parent so that text directly inside a
// script element stays raw.
std::string inner_html(const HtmlNode& node) {
  std::string out;
  for (const auto& child : node.children) serialize(out, *child, node);
  return out;
}

}  // namespace fmweb
