// The items of a plain list or combo box: texts with a 32-bit number each (ItemData), the selected item, the
// last one added (NewIndex) and the first one shown (TopIndex). Positions and counts are 16-bit: at most 32767
// items. The list raises nothing itself; the box that holds it tells its Click.
//
// The heights that follow the font (docs/list-heights.md): an item is one line of the drawing layer's font,
// a list box adds its border and shows whole items, a drop-down box is one line with its edit border.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/com/Dispatch.h"
#include "platform/ctl/PropExchange.h"

namespace fm::forms {

class ItemList {
 public:
  static constexpr LONG kMaxItems = 32767;

  SHORT count() const { return static_cast<SHORT>(m_items.size()); }
  bool empty() const { return m_items.empty(); }
  bool has(LONG i) const { return i >= 0 && i < static_cast<LONG>(m_items.size()); }
  const std::string& text(SHORT i) const { return m_items[static_cast<std::size_t>(i)].text; }
  LONG data(SHORT i) const { return m_items[static_cast<std::size_t>(i)].data; }
  void set_text(SHORT i, std::string text) { m_items[static_cast<std::size_t>(i)].text = std::move(text); }
  void set_data(SHORT i, LONG data) { m_items[static_cast<std::size_t>(i)].data = data; }
  // The selected item, -1 for none.
  SHORT index() const { return m_index; }
  SHORT new_index() const { return m_new_index; }
  SHORT top_index() const { return m_top; }

  // Appended, or inserted at `at` (0..count): refused with 5 outside that, with 6 on a full list; nothing changes
  // then. The selected item stays selected (its position moves down).
  HRESULT add(std::string text, std::optional<LONG> at = std::nullopt);
  // Refused with 5 outside the list. The selection goes when its item does.
  HRESULT remove(LONG at);
  void clear();
  // -1..count-1, else refused with 380; true when the selection moved.
  HRESULT select(LONG i, bool* changed = nullptr);
  HRESULT set_top(LONG i);  // 0..count-1 (0 on an empty list), else 380
  // The item whose text starts with this one (ASCII letters without case), searching after `after` and
  // wrapping round; -1 when none does.
  SHORT find_prefix(std::string_view prefix, SHORT after) const;

  // The items in settings: "ListCount", then "List(i)" and "ItemData(i)" (0 when absent). In a bag without
  // "ListCount" the items run to the first missing "List(i)". A load replaces the list and selects nothing.
  void exchange(ctl::PropExchange& px);

 private:
  struct Item {
    std::string text;
    LONG data = 0;
  };
  std::vector<Item> m_items;
  SHORT m_index = -1;
  SHORT m_new_index = -1;
  SHORT m_top = 0;
};

// The refusals of the list members: 5, 6, 380 and 381 with their texts.
HRESULT invalid_call();
HRESULT list_overflow();
HRESULT invalid_value();
HRESULT invalid_array_index();

// ---- Heights that follow the font (pixels at 15 twips each) -------------------------------------------------------

constexpr LONG kListBorderPixels = 4;      // a list box's top and bottom border together
constexpr LONG kDropDownBorderPixels = 8;  // a drop-down box's edit field around its line
// One line of the font in the drawing layer (its character cell height); 13 for MS Sans Serif 8.25.
LONG line_height_pixels(IDispatch* font);
// A list box of this height (twips) cut to whole items: its border and as many lines as fit, one at least.
float whole_items_height(float height_twips, IDispatch* font);
// The fixed height (twips) of a drop-down box.
float drop_down_height(IDispatch* font);

}  // namespace fm::forms
