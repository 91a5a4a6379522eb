/*
 * Turns a body's node tree into a flat list of placed pieces and draws that list. For a layout,
 * Flow walks the tree recursively, cuts texts into words and appends pieces, while it keeps the
 * current position, the line's height and a pending space between calls. Painting and hit testing
 * read only the finished pieces and links, so the layout must be run again whenever the tree or
 * the width changes. Pieces come out with tops that never decrease, which lets painting stop
 * early.
 */
#include "platform/standins/webview/PageRenderer.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "platform/gdi/Gdi.h"

namespace fmweb {

namespace {

constexpr int kMargin = 4;
constexpr COLORREF kLinkColour = RGB(0, 0, 255);

bool one_of(std::string_view name, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

bool is_block(std::string_view n) {
  return one_of(n, {"p", "div", "h1", "h2", "h3", "h4", "h5", "h6", "ul", "ol", "li", "dl", "dt", "dd", "table",
                    "tr", "blockquote", "pre", "hr", "center", "address", "form", "section", "article", "header",
                    "footer", "nav", "main", "aside", "figure", "caption", "fieldset", "body"});
}
bool is_hidden(std::string_view n) {
  return one_of(n, {"head", "title", "script", "style", "template", "noscript", "meta", "link"});
}
bool is_bold(std::string_view n) { return one_of(n, {"b", "strong", "h1", "h2", "h3", "h4", "h5", "h6", "th"}); }

// The pointer leads into the node's own attribute list, so it holds only while the node is left
// unchanged; the first attribute of that name wins.
const std::string* attribute(const HtmlNode& node, std::string_view name) {
  for (const auto& [n, v] : node.attributes)
    if (n == name) return &v;
  return nullptr;
}

// Reads the leading digits only: "120px" gives 120 and "5000" is capped at 4000. A missing value,
// "auto", "0", a negative number or one too big for an int gives the fallback.
int size_attribute(const HtmlNode& node, std::string_view name, int fallback) {
  const std::string* v = attribute(node, name);
  int n = 0;
  if (!v || std::from_chars(v->data(), v->data() + v->size(), n).ec != std::errc() || n < 1) return fallback;
  return std::min(n, 4000);
}

// A src of "pics/logo.gif" gives "logo.gif"; both slashes count as separators. The alt text is
// used only when src is missing or empty.
std::string image_name(const HtmlNode& img) {
  if (const std::string* src = attribute(img, "src"); src && !src->empty()) {
    const auto cut = src->find_last_of("/\\");
    return cut == std::string::npos ? *src : src->substr(cut + 1);
  }
  if (const std::string* alt = attribute(img, "alt"); alt && !alt->empty()) return *alt;
  return "image";
}

// The fonts of one paint or layout: [bold][underlined].
class Fonts {
 public:
  Fonts() {
    for (int b = 0; b < 2; ++b)
      for (int u = 0; u < 2; ++u)
        m_fonts[b][u] = CreateFont(-12, 0, 0, 0, b ? FW_BOLD : FW_NORMAL, 0, u, 0, DEFAULT_CHARSET, 0, 0, 0, 0,
                                   "Times New Roman");
  }
  ~Fonts() {
    for (auto& row : m_fonts)
      for (HFONT f : row) DeleteObject(f);
  }
  // The destructor deletes the four fonts, so a copy would delete them a second time. Whoever
  // selects one into a device context must select the old font back before this object goes.
  Fonts(const Fonts&) = delete;
  Fonts& operator=(const Fonts&) = delete;
  HFONT get(bool bold, bool underline) const { return m_fonts[bold][underline]; }

 private:
  std::array<std::array<HFONT, 2>, 2> m_fonts{};
};

// Places words and boxes on lines, left to right, wrapping at the width.
class Flow {
 public:
  Flow(HDC dc, const Fonts& fonts, int width, std::vector<PageRenderer::Piece>& pieces,
       std::vector<PageRenderer::Link>& links)
      : m_dc(dc), m_fonts(fonts), m_right(std::max(width - kMargin, kMargin + 1)), m_pieces(pieces), m_links(links) {
    TEXTMETRICA tm{};
    HGDIOBJ old = SelectObject(dc, fonts.get(false, false));
    GetTextMetrics(dc, &tm);
    SelectObject(dc, old);
    m_text_height = std::max<int>(tm.tmHeight, 1);
  }

  // Bold and link are passed by value, so what an element sets holds for its subtree and ends with
  // it. An anchor without href leaves the surrounding link index in force.
  void node(const HtmlNode& n, bool bold, int link) {
    if (n.kind == HtmlNode::Kind::Comment) return;
    if (n.kind == HtmlNode::Kind::Text) {
      text(n.text, bold, link);
      return;
    }
    if (is_hidden(n.name)) return;
    if (n.name == "br") {
      // A break on an empty line has no content to give it a height, so it takes a text line's;
      // without this, two breaks in a row would leave no blank line.
      if (m_line_empty) m_line_height = m_text_height;
      new_line();
      return;
    }
    if (n.name == "img") {
      image(n, link);
      return;
    }
    const bool block = is_block(n.name);
    if (block) end_line();
    if (n.name == "a") {
      if (const std::string* href = attribute(n, "href")) {
        const std::string* target = attribute(n, "target");
        m_links.push_back({*href, target ? *target : std::string()});
        // The index of the link just added, which the pieces below this anchor carry. It stays
        // right because links are only appended during a layout.
        link = static_cast<int>(m_links.size()) - 1;
      }
    }
    bold = bold || is_bold(n.name);
    for (const auto& child : n.children) node(*child, bold, link);
    if (block) end_line();
  }

  int finish() {
    end_line();
    return m_y + kMargin;
  }

 private:
  void text(std::string_view t, bool bold, int link) {
    std::size_t i = 0;
    while (i < t.size()) {
      const bool space = t[i] == ' ' || t[i] == '\n' || t[i] == '\t' || t[i] == '\r' || t[i] == '\f';
      if (space) {
        // A run of white space becomes one pending space, and at the start of a line none at all.
        // The flag lasts across text nodes, so a space before an inline element still separates
        // the words.
        m_pending_space = !m_line_empty;
        ++i;
        continue;
      }
      std::size_t end = i;
      while (end < t.size() && !(t[end] == ' ' || t[end] == '\n' || t[end] == '\t' || t[end] == '\r' || t[end] == '\f'))
        ++end;
      word(t.substr(i, end - i), bold, link);
      i = end;
    }
  }

  void word(std::string_view w, bool bold, int link) {
    HGDIOBJ old = SelectObject(m_dc, m_fonts.get(bold, link >= 0));
    SIZE size{}, space{};
    GetTextExtentPoint32A(m_dc, w.data(), static_cast<int>(w.size()), &size);
    GetTextExtentPoint32A(m_dc, " ", 1, &space);
    SelectObject(m_dc, old);
    int gap = m_pending_space ? space.cx : 0;
    // A word wider than the whole line is still placed when the line is empty and sticks out to
    // the right; the test on m_line_empty avoids a useless line break before it.
    if (!m_line_empty && m_x + gap + size.cx > m_right) {
      new_line();
      gap = 0;
    }
    m_pending_space = false;
    PageRenderer::Piece* last = m_pieces.empty() ? nullptr : &m_pieces.back();
    const int x = m_x + gap;
    // A word that carries on the last piece, with the same style, link and line, is added to it
    // instead of making a new one. With "Hello" ending at 34, a space of 3 and "world" 20 wide,
    // the piece becomes "Hello world" and ends at 57.
    if (last && !m_line_empty && !last->image && last->bold == bold && last->link == link && last->place.top == m_y &&
        last->place.right == m_x) {
      if (gap) last->text += ' ';
      last->text.append(w);
      last->place.right = x + size.cx;
    } else {
      m_pieces.push_back({RECT{x, m_y, x + size.cx, m_y + m_text_height}, std::string(w), bold, false, link});
    }
    m_x = x + size.cx;
    m_line_empty = false;
    m_line_height = std::max(m_line_height, m_text_height);
  }

  void image(const HtmlNode& img, int link) {
    const std::string name = image_name(img);
    SIZE size{};
    HGDIOBJ old = SelectObject(m_dc, m_fonts.get(false, false));
    GetTextExtentPoint32A(m_dc, name.data(), static_cast<int>(name.size()), &size);
    SelectObject(m_dc, old);
    const int w = size_attribute(img, "width", size.cx + 8), h = size_attribute(img, "height", m_text_height + 8);
    int gap = m_pending_space ? 4 : 0;
    if (!m_line_empty && m_x + gap + w > m_right) {
      new_line();
      gap = 0;
    }
    m_pending_space = false;
    const int x = m_x + gap;
    m_pieces.push_back({RECT{x, m_y, x + w, m_y + h}, name, false, true, link});
    m_x = x + w;
    m_line_empty = false;
    m_line_height = std::max(m_line_height, h);
  }

  // Does nothing on an empty line, so nested blocks that open or close together cause a single
  // line break.
  void end_line() {
    if (!m_line_empty) new_line();
  }
  void new_line() {
    m_y += m_line_height;
    m_x = kMargin;
    m_line_height = 0;
    m_line_empty = true;
    m_pending_space = false;
  }

  HDC m_dc;
  const Fonts& m_fonts;
  int m_right;
  std::vector<PageRenderer::Piece>& m_pieces;
  std::vector<PageRenderer::Link>& m_links;
  int m_text_height = 1;
  int m_x = kMargin, m_y = kMargin, m_line_height = 0;
  bool m_line_empty = true, m_pending_space = false;
};

}  // namespace

// Pieces hold indexes into m_links, so both lists are cleared together. The fonts are declared
// before the flow, which refers to them.
void PageRenderer::layout(HDC dc, const HtmlNode& body, int width) {
  m_pieces.clear();
  m_links.clear();
  const Fonts fonts;
  Flow flow(dc, fonts, width, m_pieces, m_links);
  flow.node(body, false, -1);
  m_height = flow.finish();
}

void PageRenderer::paint(HDC dc, const RECT& client) const {
  HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
  FillRect(dc, &client, white);
  DeleteObject(white);
  const Fonts fonts;
  HGDIOBJ old_font = SelectObject(dc, fonts.get(false, false));
  const int old_mode = SetBkMode(dc, TRANSPARENT);
  HPEN frame = CreatePen(PS_SOLID, 1, RGB(128, 128, 128));
  HGDIOBJ old_pen = SelectObject(dc, frame);
  HGDIOBJ old_brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  for (const Piece& p : m_pieces) {
    // Tops never decrease along the list, so nothing after this piece can be visible. Bottoms do
    // vary, since a tall image may share a line with words, hence the next test only skips.
    if (p.place.top >= client.bottom) break;
    if (p.place.bottom <= client.top) continue;
    const bool link = p.link >= 0;
    SetTextColor(dc, link ? kLinkColour : RGB(0, 0, 0));
    if (p.image) {
      if (link) SelectObject(dc, CreatePen(PS_SOLID, 1, kLinkColour));
      Rectangle(dc, p.place.left, p.place.top, p.place.right, p.place.bottom);
      // Selecting the frame pen back returns the blue pen made for this box, which can be deleted
      // now that the device context no longer uses it.
      if (link) DeleteObject(SelectObject(dc, frame));
      SelectObject(dc, fonts.get(false, false));
      RECT inside = p.place;
      InflateRect(&inside, -2, -2);
      DrawText(dc, p.text.c_str(), static_cast<int>(p.text.size()), &inside, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
      continue;
    }
    SelectObject(dc, fonts.get(p.bold, link));
    TextOut(dc, p.place.left, p.place.top, p.text.c_str(), static_cast<int>(p.text.size()));
  }
  // The old objects go back before the frame pen and, at the end of the function, the fonts are
  // deleted, as GDI objects must not be deleted while selected.
  SelectObject(dc, old_brush);
  SelectObject(dc, old_pen);
  DeleteObject(frame);
  SetBkMode(dc, old_mode);
  SelectObject(dc, old_font);
}

// Takes a point in the layout's own coordinates. The result points into m_links and is valid only
// until the next layout.
const PageRenderer::Link* PageRenderer::link_at(POINT p) const {
  for (const Piece& piece : m_pieces)
    if (piece.link >= 0 && PtInRect(&piece.place, p)) return &m_links[static_cast<std::size_t>(piece.link)];
  return nullptr;
}

}  // namespace fmweb
