// The web view's picture of a page: the body laid out for a width (block elements on lines of their own, words
// wrapped, headings bold, links blue and underlined, images as framed boxes with their file names) and painted
// into a device context; the links' places answer a click.
#pragma once

#include <string>
#include <vector>

#include "platform/com/WinTypes.h"
#include "platform/standins/webview/HtmlDocument.h"

namespace fmweb {

class PageRenderer {
 public:
  struct Link {
    std::string href, target;
  };
  // One piece of the picture: a run of text or an image box.
  struct Piece {
    RECT place{};
    std::string text;  // the words, or an image's name
    bool bold = false;
    bool image = false;
    int link = -1;  // index into links(), -1 outside a link
  };

  // Lays `body` out `width` pixels wide, measuring text in `dc`'s device (its font is restored after).
  void layout(HDC dc, const HtmlNode& body, int width);
  // Paints what was laid out on a white ground over `client`.
  void paint(HDC dc, const RECT& client) const;
  // The link under a point; nullptr for none.
  const Link* link_at(POINT p) const;

  const std::vector<Piece>& pieces() const { return m_pieces; }
  const std::vector<Link>& links() const { return m_links; }
  int height() const { return m_height; }

 private:
  std::vector<Piece> m_pieces;
  std::vector<Link> m_links;
  int m_height = 0;
};

}  // namespace fmweb
