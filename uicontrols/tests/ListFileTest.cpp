// List files: each row one file, read into a list that records what it was given.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "platform/services/MachineRoot.h"
#include "uicontrols/ComboBox.h"
#include "uicontrols/ListBox.h"
#include "uicontrols/ListFile.h"
#include "uicontrols/tests/ListTestSupport.h"

namespace {

// A list as the controls keep one: items with their numbers, the selection, at most `limit` items.
struct List final : fmui::ListTarget {
  std::vector<std::pair<std::string, LONG>> items;
  SHORT index = -2;  // not set
  std::size_t limit = 32767;
  void Clear() override {
    items.clear();
    index = -1;
  }
  bool AddItem(const std::string& text) override {
    if (items.size() >= limit) return false;
    items.push_back({text, static_cast<LONG>(items.size())});
    return true;
  }
  bool SetItemData(SHORT i, double number) override {
    const double r = std::nearbyint(number);
    if (r > 2147483647.0 || r < -2147483648.0) return false;
    items.at(static_cast<std::size_t>(i)).second = static_cast<LONG>(r);
    return true;
  }
  SHORT ListCount() override { return static_cast<SHORT>(items.size()); }
  void SetListIndex(SHORT i) override { index = i; }
  std::string text() const {
    std::string s;
    for (const auto& [t, n] : items) s += (s.empty() ? "" : ", ") + ("[" + t + "] " + std::to_string(n));
    return s + " @" + std::to_string(index);
  }
};

void write(const std::string& name, const std::string& bytes) { fmui::testing::write_file(name, bytes); }

struct LineCase {
  const char* bytes;
  const char* list;
};
const LineCase kLines[] = {
    {"Low,10\r\nHigh, 20\r\nOff", "[Low] 10, [High] 20, [Off] 2 @0"},
    {"Red ,5", "[Red ] 5 @0"},
    {",7", "[] 7 @0"},
    {"Blue,", "[Blue] 0 @0"},
    {"A,1,000", "[A] 1 @0"},
    {"A,1 000", "[A] 1000 @0"},
    {"A,&H10", "[A] 16 @0"},
    {"A,2.5\rB,3.5\rC,-3.5", "[A] 2, [B] 4, [C] -4 @0"},
    {"A,x", "[A] 0 @0"},
    {"A\r\n\r\nB", "[A] 0, [B] 1 @0"},
    {"X,5\r\nA,99999999999\r\nB,1", "[X] 5, [A] 1 @-1"},  // stops at the number out of range
    {"A,1\nB,2\n", "[A] 1, [B] 2 @0"},                    // a lone LF ends a line too
    {"", " @-1"},
    {"\r\n\r\n", " @-1"},
    {"   ", "[   ] 0 @0"},
};

using fmui::testing::items_text;

TEST(ListFile, Lines) {
  for (const LineCase& c : kLines) {
    write("C:\\Lists\\l.txt", c.bytes);
    List list;
    fmui::LoadListFile("C:\\Lists\\l.txt", list);
    EXPECT_EQ(list.text(), c.list) << c.bytes;
  }
}

// The same files through the controls' own members (a ComboBox fills all three of its boxes).
TEST(ListFile, LinesThroughTheListControls) {
  for (const LineCase& c : kLines) {
    write("C:\\Lists\\l.txt", c.bytes);
    fmui::testing::Hosted<fmui::ListBox> list("List1");
    EXPECT_EQ(list.put("FileName", "C:\\Lists\\l.txt"), S_OK);
    EXPECT_EQ(items_text(list.control->inner().items()), c.list) << c.bytes;
    fmui::testing::Hosted<fmui::ComboBox> combo("ComboBox1");
    EXPECT_EQ(combo.put("FileName", "C:\\Lists\\l.txt"), S_OK);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(items_text(combo.control->box(i).items()), c.list) << c.bytes << " box " << i;
  }
}

TEST(ListFile, AFileThatCannotBeReadChangesNothing) {
  List list;
  list.items = {{"kept", 9}};
  list.index = 0;
  for (const char* name : {"C:\\Lists\\missing.txt", "C:\\Lists", ""}) {
    EXPECT_FALSE(fmui::LoadListFile(name, list)) << name;
    EXPECT_EQ(list.text(), "[kept] 9 @0") << name;
  }
  write("C:\\Lists\\two.txt", "a\r\nb");
  fmui::LoadListFile("C:\\Lists\\two.txt", list);
  fmui::LoadListFile("C:\\Lists\\two.txt", list);  // cleared before each load
  EXPECT_EQ(list.text(), "[a] 0, [b] 1 @0");
}

TEST(ListFile, AFullListStopsTheLoad) {
  write("C:\\Lists\\three.txt", "a\rb\rc");
  List list;
  list.limit = 2;
  EXPECT_FALSE(fmui::LoadListFile("C:\\Lists\\three.txt", list));
  EXPECT_EQ(list.text(), "[a] 0, [b] 1 @-1");
}

}  // namespace
