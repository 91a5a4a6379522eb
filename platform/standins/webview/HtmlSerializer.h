// The web view's documents as innerHTML: lower-case names, attributes in double quotes, &, <, > and the no-break
// space escaped in texts (& and the double quote in attributes), void elements unclosed, raw-text elements as
// they are, comments kept.
#pragma once

#include <string>

#include "platform/standins/webview/HtmlDocument.h"

namespace fmweb {

// The node's children serialised.
std::string inner_html(const HtmlNode& node);

}  // namespace fmweb
