// libFuzzer entry: a page as the web view reads it, from arbitrary bytes: parsed whole and as a body fragment,
// serialised as innerHTML and laid out for a window's width.
#include "platform/gdi/Gdi.h"
#include "platform/standins/webview/HtmlDocument.h"
#include "platform/standins/webview/HtmlSerializer.h"
#include "platform/standins/webview/PageRenderer.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, unsigned long size) {
  const std::string_view html(reinterpret_cast<const char*>(data), size);
  auto root = fmweb::parse_html_document(html);
  fmweb::HtmlNode* body = fmweb::find_element(*root, "body");
  if (!body) return 0;
  (void)fmweb::inner_html(*body);
  (void)fmweb::text_content(*root);
  body->children = fmweb::parse_body_fragment(html);
  (void)fmweb::inner_html(*body);
  HDC dc = CreateCompatibleDC(nullptr);
  fmweb::PageRenderer renderer;
  renderer.layout(dc, *body, 300);
  DeleteDC(dc);
  return 0;
}
