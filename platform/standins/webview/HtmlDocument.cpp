#include "platform/standins/webview/HtmlDocument.h"

#include <gumbo.h>

#include <algorithm>
#include <cstdlib>
#include <cstddef>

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

// Deeper elements keep only their texts, flat: every walk over our trees stays this shallow, whatever a page nests.
constexpr int kMaxDepth = 256;

std::unique_ptr<HtmlNode> text_node(const GumboNode* g) {
  auto node = std::make_unique<HtmlNode>();
  node->kind = g->type == GUMBO_NODE_COMMENT ? HtmlNode::Kind::Comment : HtmlNode::Kind::Text;
  node->text = g->v.text.text;
  return node;
}

const GumboVector* children_of(const GumboNode* g) {
  return g->type == GUMBO_NODE_ELEMENT || g->type == GUMBO_NODE_TEMPLATE ? &g->v.element.children : nullptr;
}

void flatten_texts(const GumboNode* top, HtmlNode& into) {
  std::vector<const GumboNode*> stack;
  const auto push_children = [&stack](const GumboNode* g) {
    if (const GumboVector* kids = children_of(g))
      for (unsigned i = kids->length; i-- > 0;) stack.push_back(static_cast<const GumboNode*>(kids->data[i]));
  };
  push_children(top);
  while (!stack.empty()) {
    const GumboNode* g = stack.back();
    stack.pop_back();
    if (g->type == GUMBO_NODE_TEXT || g->type == GUMBO_NODE_CDATA || g->type == GUMBO_NODE_WHITESPACE)
      into.children.push_back(text_node(g));
    else
      push_children(g);
  }
}

std::unique_ptr<HtmlNode> convert(const GumboNode* g, int depth) {
  switch (g->type) {
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE: {
      auto node = std::make_unique<HtmlNode>();
      const GumboElement& e = g->v.element;
      node->name = tag_name(e);
      for (unsigned i = 0; i < e.attributes.length; ++i) {
        const auto* a = static_cast<const GumboAttribute*>(e.attributes.data[i]);
        node->attributes.emplace_back(lower(a->name), a->value);
      }
      if (depth >= kMaxDepth) {
        flatten_texts(g, *node);
        return node;
      }
      for (unsigned i = 0; i < e.children.length; ++i)
        if (auto child = convert(static_cast<const GumboNode*>(e.children.data[i]), depth + 1))
          node->children.push_back(std::move(child));
      return node;
    }
    case GUMBO_NODE_TEXT:
    case GUMBO_NODE_CDATA:
    case GUMBO_NODE_WHITESPACE:
    case GUMBO_NODE_COMMENT:
      return text_node(g);
    default:
      return nullptr;
  }
}

// gumbo's memory, all of it freed at once when the parse goes: its own freeing walks the tree by recursion, which a
// deeply nested page would take past the stack. Each block carries a link into a list, so gumbo's own frees during
// the parse stay cheap.
class Arena {
 public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  ~Arena() {
    while (m_head.next != &m_head) {
      Link* block = m_head.next;
      unlink(block);
      std::free(block);
    }
  }
  static void* allocate(void* self, size_t size) {
    auto* block = static_cast<Link*>(std::malloc(sizeof(Link) + size));
    if (!block) std::abort();  // gumbo does not check its allocations
    Link& head = static_cast<Arena*>(self)->m_head;
    block->prev = &head;
    block->next = head.next;
    head.next->prev = block;
    head.next = block;
    return block + 1;
  }
  static void release(void*, void* p) {
    if (!p) return;
    Link* block = static_cast<Link*>(p) - 1;
    unlink(block);
    std::free(block);
  }

 private:
  struct alignas(std::max_align_t) Link {
    Link* prev;
    Link* next;
  };
  static void unlink(Link* block) {
    block->prev->next = block->next;
    block->next->prev = block->prev;
  }
  Link m_head{&m_head, &m_head};
};

// ---- Nesting ---------------------------------------------------------------------------------------------------

// The parser's time grows with the square of the nesting, so a page of a few hundred kilobytes of unclosed tags
// would hold the window for minutes. Before it parses, start tags past this estimated depth are taken out (their
// texts stay), and so are as many end tags of the same kind that follow.
constexpr int kMaxNesting = 200;

bool ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool starts_with_nocase(std::string_view s, std::size_t at, std::string_view what) {
  if (s.size() - at < what.size()) return false;
  for (std::size_t i = 0; i < what.size(); ++i)
    if ((s[at + i] | 0x20) != what[i]) return false;
  return true;
}

// Elements that never nest by themselves: void ones, and ones whose end a later sibling implies.
bool nests(std::string_view name) {
  static const char* const kFlat[] = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta",
                                      "param", "source", "track", "wbr", "basefont", "bgsound", "frame", "keygen",
                                      "p", "li", "dt", "dd", "tr", "td", "th", "option", "optgroup", "thead",
                                      "tbody", "tfoot", "colgroup", "caption", "rb", "rt", "rtc", "rp", "html",
                                      "head", "body", "image", "isindex"};
  return std::find(std::begin(kFlat), std::end(kFlat), name) == std::end(kFlat);
}

bool raw_text_element(std::string_view name) {
  static const char* const kRaw[] = {"script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes",
                                     "noscript", "plaintext"};
  return std::find(std::begin(kRaw), std::end(kRaw), name) != std::end(kRaw);
}

// The end of the tag that starts at `at` ('<'): one past its '>' (quotes in attributes respected), or the end.
std::size_t tag_end(std::string_view s, std::size_t at) {
  char quote = 0;
  for (std::size_t i = at + 1; i < s.size(); ++i) {
    const char c = s[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      if (s[i - 1] == '=' || s[i - 1] == ' ') quote = c;
    } else if (c == '>') {
      return i + 1;
    }
  }
  return s.size();
}

std::string bounded_nesting(std::string_view s, bool& changed) {
  std::string out;
  changed = false;
  std::size_t copied = 0;  // s[copied..] is not yet in out
  int depth = 0;
  std::vector<std::string> dropped;  // names of start tags taken out, whose end tags go too
  const auto drop = [&](std::size_t from, std::size_t to) {
    if (!changed) out.reserve(s.size());
    changed = true;
    out.append(s.substr(copied, from - copied));
    copied = to;
  };
  std::size_t i = 0;
  while ((i = s.find('<', i)) != std::string_view::npos) {
    if (s.compare(i, 4, "<!--") == 0) {
      const std::size_t end = s.find("-->", i + 4);
      i = end == std::string_view::npos ? s.size() : end + 3;
      continue;
    }
    const bool closing = i + 1 < s.size() && s[i + 1] == '/';
    const std::size_t name_at = i + (closing ? 2 : 1);
    if (name_at >= s.size() || !ascii_letter(s[name_at])) {
      i = (i + 1 < s.size() && (s[i + 1] == '!' || s[i + 1] == '?')) ? tag_end(s, i) : i + 1;
      continue;
    }
    std::size_t name_end = name_at;
    std::string name;
    while (name_end < s.size() && s[name_end] != '>' && s[name_end] != '/' && s[name_end] != ' ' &&
           s[name_end] != '\t' && s[name_end] != '\n' && s[name_end] != '\r' && s[name_end] != '\f') {
      name += static_cast<char>(s[name_end] | 0x20);
      ++name_end;
    }
    const std::size_t end = tag_end(s, i);
    if (closing) {
      if (nests(name)) {
        const auto it = std::find(dropped.rbegin(), dropped.rend(), name);
        if (it != dropped.rend()) {
          dropped.erase(std::next(it).base());
          drop(i, end);
        } else if (depth > 0) {
          --depth;
        }
      }
      i = end;
      continue;
    }
    if (raw_text_element(name)) {
      // Its text is no markup: go on after its end tag.
      std::size_t close = end;
      while ((close = s.find("</", close)) != std::string_view::npos && !starts_with_nocase(s, close + 2, name))
        ++close;
      i = close == std::string_view::npos ? s.size() : close;
      continue;
    }
    const bool self_closing = end >= 2 && s[end - 2] == '/';
    if (nests(name) && !self_closing) {
      if (depth >= kMaxNesting) {
        dropped.push_back(name);
        drop(i, end);
      } else {
        ++depth;
      }
    }
    i = end;
  }
  if (changed) out.append(s.substr(copied));
  return out;
}

// One parse, freed when it goes.
class Parse {
 public:
  Parse(std::string_view markup, GumboTag context) : m_options(kGumboDefaultOptions) {
    bool bounded = false;
    m_bounded = bounded_nesting(markup, bounded);
    const std::string_view html = bounded ? std::string_view(m_bounded) : markup;
    m_options.fragment_context = context;
    m_options.allocator = &Arena::allocate;
    m_options.deallocator = &Arena::release;
    m_options.userdata = &m_arena;
    m_output = gumbo_parse_with_options(&m_options, html.data(), html.size());
  }
  Parse(const Parse&) = delete;
  Parse& operator=(const Parse&) = delete;
  const GumboNode* root() const { return m_output ? m_output->root : nullptr; }

 private:
  Arena m_arena;  // declared first: it outlives the output
  std::string m_bounded;
  GumboOptions m_options;
  GumboOutput* m_output = nullptr;
};

}  // namespace

std::unique_ptr<HtmlNode> parse_html_document(std::string_view html) {
  const Parse parse(html, GUMBO_TAG_LAST);
  auto root = parse.root() ? convert(parse.root(), 0) : nullptr;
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
  auto root = convert(parse.root(), 0);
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

}  // namespace fmweb
