// The page tests' fixture: a page over one block in design mode, and a list page's exchange as one line.
#pragma once

#include <string>
#include <vector>

#include "daq/blocks/tests/SceneSupport.h"
#include "platform/ole/PropertyFrame.h"

namespace fmdaq::testing {

// A page over one block in design mode.
template <class Block, class Page>
struct PageScene {
  PageScene() {
    IUnknown* objects[] = {scene.block->unknown()};
    EXPECT_EQ(page->SetObjects(1, objects), S_OK);
  }
  void reopen() {
    page = fm::make_object<Page>();
    IUnknown* objects[] = {scene.block->unknown()};
    EXPECT_EQ(page->SetObjects(1, objects), S_OK);
  }
  LONG get(const char* name) { return scene.get(name).to_i4().value_or(-99999); }

  Scene<Block> scene{false};
  fm::ComPtr<Page> page = fm::make_object<Page>();
};

inline std::vector<std::string> items_of(const fm::ole::PropertyPage& page, int id) {
  for (const fm::ole::PageControl& c : page.controls())
    if (c.id == id) return c.items;
  return {};
}

// A list page's exchange: the block's value selects its item, a selection applies the value at its index.
template <class Block, class Page>
std::string list_exchange(const char* property, int id, LONG loaded, int pick) {
  PageScene<Block, Page> s;
  EXPECT_EQ(s.scene.put(property, fm::Variant(loaded)), S_OK) << property;
  s.reopen();
  const std::string items = std::to_string(items_of(*s.page, id).size());
  const int shown = s.page->selection(id);
  EXPECT_EQ(s.page->select(id, pick), S_OK);
  EXPECT_EQ(s.page->Apply(), S_OK);
  return items + " items, shows " + std::to_string(shown) + ", applies " + std::to_string(s.get(property));
}

// One row of a table of list exchanges.
struct ListCase {
  const char* what;
  std::string (*run)(const char*, int, LONG, int);
  const char* property;
  int id;
  LONG loaded;
  int pick;
  const char* expected;
};

}  // namespace fmdaq::testing
