// The items of the list controls, their settings, and the heights that follow the font.
#include "platform/forms/ItemList.h"

#include <algorithm>
#include <cmath>

#include "platform/ctl/FontHolder.h"
#include "platform/gdi/Gdi.h"

namespace fm::forms {

// A refusal in this list is raised through the first three of these: a bad position in add or
// remove is an invalid call, a full list is an overflow, and a bad index in select or set_top is
// an invalid value. The checks run before the items or indexes change, so a refused call leaves
// them as they were.
HRESULT invalid_call() { return raise(CTL_E_ILLEGALFUNCTIONCALL, "Invalid procedure call or argument"); }
HRESULT list_overflow() { return raise(CTL_E_OVERFLOW, "Overflow"); }
HRESULT invalid_value() { return raise(CTL_E_INVALIDPROPERTYVALUE, "Invalid property value"); }
HRESULT invalid_array_index() { return raise(CTL_E_INVALIDPROPERTYARRAYINDEX, "Invalid property array index"); }

HRESULT ItemList::add(std::string text, std::optional<LONG> at) {
  const LONG n = count();
  const LONG pos = at.value_or(n);
  // A position equal to the count appends, which is also the default.
  if (pos < 0 || pos > n) return invalid_call();
  if (n >= kMaxItems) return list_overflow();
  m_items.insert(m_items.begin() + pos, Item{std::move(text), 0});
  // The selection stays on its item: with index 2 selected, an insert at 2 moves it to 3, an
  // insert at 3 leaves it.
  if (m_index >= 0 && pos <= m_index) ++m_index;
  m_new_index = static_cast<SHORT>(pos);
  return S_OK;
}

HRESULT ItemList::remove(LONG at) {
  if (!has(at)) return invalid_call();
  m_items.erase(m_items.begin() + at);
  if (m_index == at) m_index = -1;
  else if (m_index > at) --m_index;
  m_new_index = -1;
  // The top must stay on an item: removing one of 5 with top at 4 brings it to 3. The inner max
  // keeps the upper bound at 0 for an empty list, since clamp needs ordered bounds.
  m_top = static_cast<SHORT>(std::clamp<LONG>(m_top, 0, std::max<LONG>(count() - 1, 0)));
  return S_OK;
}

void ItemList::clear() {
  m_items.clear();
  m_index = -1;
  m_new_index = -1;
  m_top = 0;
}

HRESULT ItemList::select(LONG i, bool* changed) {
  if (changed) *changed = false;
  // -1 is valid and means no selection.
  if (i < -1 || i >= count()) return invalid_value();
  if (i == m_index) return S_OK;
  m_index = static_cast<SHORT>(i);
  if (changed) *changed = true;
  return S_OK;
}

HRESULT ItemList::set_top(LONG i) {
  // 0 is accepted even when the list is empty.
  if (i < 0 || (i >= count() && i != 0)) return invalid_value();
  m_top = static_cast<SHORT>(i);
  return S_OK;
}

SHORT ItemList::find_prefix(std::string_view prefix, SHORT after) const {
  const std::string folded = fold_name(prefix);
  const LONG n = count();
  for (LONG step = 1; step <= n; ++step) {
    // The search wraps and looks at the item "after" last: with 3 items and after 2 it visits 0,
    // 1, 2; after -1 starts at 0.
    const LONG i = (after + step + n) % n;
    const std::string& t = m_items[static_cast<std::size_t>(i)].text;
    if (fold_name(std::string_view(t).substr(0, prefix.size())) == folded) return static_cast<SHORT>(i);
  }
  return -1;
}

void ItemList::exchange(ctl::PropExchange& px) {
  auto item_name = [](const char* what, LONG i) { return std::string(what) + "(" + std::to_string(i) + ")"; };
  SHORT n = count();
  const bool counted = ctl::PX_Short(px, "ListCount", n, 0);
  if (!px.is_loading()) {
    for (SHORT i = 0; i < n; ++i) {
      std::string text = m_items[static_cast<std::size_t>(i)].text;
      LONG data = m_items[static_cast<std::size_t>(i)].data;
      ctl::PX_String(px, item_name("List", i), text, "");
      ctl::PX_Long(px, item_name("ItemData", i), data, 0);
    }
    return;
  }
  // Loading replaces the items, selection and top; a reset stops here with an empty list.
  clear();
  if (px.is_reset()) return;
  // A hand-written layout may leave the count out: the items run to the first gap.
  const bool to_first_gap = !counted && !px.uses_stream();
  // A negative stored count reads nothing, and a huge one is capped.
  const LONG wanted = to_first_gap ? kMaxItems : std::clamp<LONG>(n, 0, kMaxItems);
  for (LONG i = 0; i < wanted; ++i) {
    Item item;
    const bool read = ctl::PX_String(px, item_name("List", i), item.text, "");
    if (to_first_gap && !read) break;
    ctl::PX_Long(px, item_name("ItemData", i), item.data, 0);
    m_items.push_back(std::move(item));
  }
}

// ---- Heights ---------------------------------------------------------------------------------------------------

LONG line_height_pixels(IDispatch* font) {
  ctl::FontHolder holder;
  holder.set(font);
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) return 13;
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(holder.hfont()));
  TEXTMETRIC tm{};
  const LONG height = GetTextMetrics(dc, &tm) && tm.tmHeight > 0 ? tm.tmHeight : 13;
  // The old font goes back first, so the DC no longer holds the holder's font when either is
  // released.
  SelectObject(dc, old);
  DeleteDC(dc);
  return height;
}

namespace {
constexpr float kTwipsPerPixel = 15.0f;
}

float whole_items_height(float height_twips, IDispatch* font) {
  const LONG line = line_height_pixels(font);
  const auto pixels = static_cast<LONG>(std::lround(height_twips / kTwipsPerPixel));
  // Division drops a partial line: 60 pixels inside the border at 13 a line give 4 lines, 52
  // pixels. At least one line remains.
  const LONG lines = std::max<LONG>(1, (pixels - kListBorderPixels) / line);
  return static_cast<float>(lines * line + kListBorderPixels) * kTwipsPerPixel;
}

float drop_down_height(IDispatch* font) {
  return static_cast<float>(line_height_pixels(font) + kDropDownBorderPixels) * kTwipsPerPixel;
}

}  // namespace fm::forms
