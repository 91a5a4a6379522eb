#include "platform/standins/webview/HtmlDocument.h"

#include <gumbo.h>

#include <algorithm>

namespace fmweb {

namespace {

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string tag_name(const GumboElement& e) {
  if (e.tag != GUMBO_TAG_UNKNOWN) return gumbo_normalized_tagname(e.tag);
  GumboStringPiece piece = e.original_tag;
  gumbo_tag_from_original_text(&piece);
  return lower(std::string(piece.data, piece.length));
}

std::unique_ptr<HtmlNode> convert(const GumboNode* g) {
  auto node = std::make_unique<HtmlNode>();
  switch (g->type) {
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE: {
      const GumboElement& e = g->v.element;
      node->name = tag_name(e);
      for (unsigned i = 0; i < e.attributes.length; ++i) {
        const auto* a = static_cast<const GumboAttribute*>(e.attributes.data[i]);
        node->attributes.emplace_back(lower(a->name), a->value);
      }
      for (unsigned i = 0; i < e.children.length; ++i)
        if (auto child = convert(static_cast<const GumboNode*>(e.children.data[i]))) node->children.push_back(std::move(child));
      return node;
    }
    case GUMBO_NODE_TEXT:
    case GUMBO_NODE_CDATA:
    case GUMBO_NODE_WHITESPACE:
      node->kind = HtmlNode::Kind::Text;
      node->text = g->v.text.text;
      return node;
    case GUMBO_NODE_COMMENT:
      node->kind = HtmlNode::Kind::Comment;
      node->text = g->v.text.text;
      return node;
    default:
      return nullptr;
  }
}

// One parse, freed when it goes.
class Parse {
 public:
  Parse(std::string_view html, GumboTag context) : m_options(kGumboDefaultOptions) {
    m_options.fragment_context = context;
    m_output = gumbo_parse_with_options(&m_options, html.data(), html.size());
  }
  ~Parse() {
    if (m_output) gumbo_destroy_output(&m_options, m_output);
  }
  Parse(const Parse&) = delete;
  Parse& operator=(const Parse&) = delete;
  const GumboNode* root() const { return m_output ? m_output->root : nullptr; }

 private:
  GumboOptions m_options;
  GumboOutput* m_output = nullptr;
};

bool is_void(std::string_view name) {
  static const char* const kVoid[] = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta",
                                      "param", "source", "track", "wbr", "basefont", "bgsound", "frame", "keygen"};
  return std::find(std::begin(kVoid), std::end(kVoid), name) != std::end(kVoid);
}

bool is_raw_text(std::string_view name) {
  static const char* const kRaw[] = {"style", "script", "xmp", "iframe", "noembed", "noframes", "plaintext"};
  return std::find(std::begin(kRaw), std::end(kRaw), name) != std::end(kRaw);
}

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
      if (is_void(node.name)) return;
      for (const auto& child : node.children) serialize(out, *child, node);
      out += "</" + node.name + ">";
      return;
  }
}

}  // namespace

std::unique_ptr<HtmlNode> parse_html_document(std::string_view html) {
  const Parse parse(html, GUMBO_TAG_LAST);
  auto root = parse.root() ? convert(parse.root()) : nullptr;
  if (!root) {
    root = std::make_unique<HtmlNode>();
    root->name = "html";
  }
  return root;
}

std::vector<std::unique_ptr<HtmlNode>> parse_body_fragment(std::string_view html) {
  const Parse parse(html, GUMBO_TAG_BODY);
  std::vector<std::unique_ptr<HtmlNode>> nodes;
  if (!parse.root()) return nodes;
  // A fragment's nodes come under an html element of the parser's making.
  auto root = convert(parse.root());
  if (root) nodes = std::move(root->children);
  return nodes;
}

HtmlNode* find_element(HtmlNode& root, std::string_view name) {
  if (root.kind == HtmlNode::Kind::Element && root.name == name) return &root;
  for (auto& child : root.children)
    if (HtmlNode* found = find_element(*child, name)) return found;
  return nullptr;
}

std::string text_content(const HtmlNode& node) {
  if (node.kind == HtmlNode::Kind::Text) return node.text;
  std::string text;
  if (node.kind == HtmlNode::Kind::Element)
    for (const auto& child : node.children) text += text_content(*child);
  return text;
}

std::string inner_html(const HtmlNode& node) {
  std::string out;
  for (const auto& child : node.children) serialize(out, *child, node);
  return out;
}

}  // namespace fmweb
