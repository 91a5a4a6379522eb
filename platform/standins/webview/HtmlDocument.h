// The web view's documents: a tree of elements, texts and comments parsed by gumbo as browsers read HTML
// (implicit html, head and body, entities, broken markup); HtmlSerializer.h gives their innerHTML.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fmweb {

struct HtmlNode {
  enum class Kind { Element, Text, Comment };
  Kind kind = Kind::Element;
  std::string name;  // an element's lower-case tag name
  std::vector<std::pair<std::string, std::string>> attributes;
  std::string text;  // a text's or comment's UTF-8 content
  std::vector<std::unique_ptr<HtmlNode>> children;
};

// A whole document: the html element with its head and body.
std::unique_ptr<HtmlNode> parse_html_document(std::string_view html);
// The nodes of a fragment parsed in a body's context.
std::vector<std::unique_ptr<HtmlNode>> parse_body_fragment(std::string_view html);

// The first element of that name in document order; null when there is none.
HtmlNode* find_element(HtmlNode& root, std::string_view name);
// The texts inside a node, joined.
std::string text_content(const HtmlNode& node);

}  // namespace fmweb
