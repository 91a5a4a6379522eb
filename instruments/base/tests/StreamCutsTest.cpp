// Every instrument's stream cut at every byte: a cut at an item boundary keeps the items before it and leaves
// the rest at their load defaults; a cut inside an item fails the load and leaves every default. The items'
// forms and order are those of docs/instruments-stream.md; each class stores every item away from its default.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "instruments/base/tests/InstrumentScene.h"
#include "instruments/knob/KnobCtrl.h"
#include "instruments/scope/ScopeCtrl.h"
#include "instruments/slider/SliderCtrl.h"
#include "instruments/stripchart/StripChartCtrl.h"
#include "instruments/switches/BarMeterCtrl.h"
#include "instruments/switches/LedCtrl.h"
#include "instruments/switches/ToggleSwitchCtrl.h"

namespace fmvi {
namespace {

using testing::Scene;

// An item's form in the stream.
enum class Item { Four, Two, Text };

// The part every instrument stores first: version, extent, then its stock items, then the designer tag.
std::vector<Item> stored(std::size_t stock_items, std::vector<Item> own) {
  std::vector<Item> items{Item::Four, Item::Four, Item::Four};
  items.insert(items.end(), stock_items, Item::Four);
  items.push_back(Item::Text);
  items.push_back(Item::Four);
  items.insert(items.end(), own.begin(), own.end());
  return items;
}

// The offsets where the items of bytes begin, and its end: one more than the items.
std::vector<std::size_t> boundaries(const std::vector<BYTE>& bytes, const std::vector<Item>& items) {
  std::vector<std::size_t> at{0};
  std::size_t p = 0;
  for (Item item : items) {
    if (item == Item::Four) p += 4;
    if (item == Item::Two) p += 2;
    if (item == Item::Text) {
      // Short texts only here: one length byte.
      EXPECT_LT(bytes.at(p), 0xFF);
      p += 1 + bytes.at(p);
    }
    at.push_back(p);
  }
  EXPECT_EQ(p, bytes.size()) << "the items do not cover the stream";
  return at;
}

struct Loaded {
  HRESULT result = S_OK;
  std::vector<BYTE> saved;  // what the loaded control stores again
};

struct ClassCase {
  const char* name;
  std::vector<Item> items;
  std::function<std::vector<BYTE>()> fresh;                      // a new control's stream
  std::function<std::vector<BYTE>()> changed;                    // every item away from its default
  std::function<Loaded(const std::vector<BYTE>&)> load_and_save;  // a new control loaded from the bytes
};

// The extent, the class's stock items and the designer tag, away from their defaults.
template <class T>
void change_shared(Scene<T>& s, std::initializer_list<const char*> stock) {
  SIZEL size{2000, 1500};
  EXPECT_EQ(s.block->SetExtent(DVASPECT_CONTENT, &size), S_OK);
  for (std::string_view name : stock) {
    const fm::Variant value = name == "Enabled" ? fm::Variant(false)
                              : name == "BackColor" ? fm::Variant(LONG{0x00112233})
                                                    : fm::Variant(LONG{0x00445566});
    EXPECT_EQ(s.put(std::string(name).c_str(), value), S_OK) << name;
  }
  EXPECT_EQ(s.put_indexed("FlowmeshInfo", fm::Variant(8), fm::Variant(LONG{7})), S_OK);  // "7", an I4
}

template <class T>
ClassCase make_case(const char* name, std::vector<Item> items, std::function<void(Scene<T>&)> change) {
  ClassCase c{name, std::move(items), {}, {}, {}};
  c.fresh = [] {
    Scene<T> s(false);
    return testing::saved_stream(s.block.get());
  };
  c.changed = [change] {
    Scene<T> s(false);
    change(s);
    return testing::saved_stream(s.block.get());
  };
  c.load_and_save = [](const std::vector<BYTE>& bytes) {
    testing::LoadedFromStream<T> copy(bytes);
    return Loaded{copy.result, testing::saved_stream(copy.control.get())};
  };
  return c;
}

void put_float(std::vector<BYTE>& bytes, std::size_t at, float value) { std::memcpy(&bytes.at(at), &value, 4); }

std::vector<ClassCase> classes() {
  std::vector<ClassCase> cases;
  cases.push_back(make_case<CSliderCtrl>(
      "CSlider", stored(3, {Item::Four, Item::Four, Item::Four, Item::Two, Item::Text}), [](Scene<CSliderCtrl>& s) {
        change_shared(s, {"BackColor", "ForeColor", "Enabled"});
        EXPECT_EQ(s.put("MinValue", fm::Variant(1.0f)), S_OK);
        EXPECT_EQ(s.put("MaxValue", fm::Variant(5.0f)), S_OK);
        EXPECT_EQ(s.put("OutputPrecision", fm::Variant(SHORT{2})), S_OK);
        EXPECT_EQ(s.put("ValueIn", fm::Variant(2.5f)), S_OK);
        EXPECT_EQ(s.put("Caption", fm::Variant("IR Ref")), S_OK);
      }));
  cases.push_back(make_case<CKnobCtrl>(
      "CKnob", stored(2, {Item::Four, Item::Four, Item::Four, Item::Two, Item::Text}), [](Scene<CKnobCtrl>& s) {
        change_shared(s, {"BackColor", "ForeColor"});
        EXPECT_EQ(s.put("MinValue", fm::Variant(-2.5f)), S_OK);
        EXPECT_EQ(s.put("MaxValue", fm::Variant(2.5f)), S_OK);
        EXPECT_EQ(s.put("OutputPrecision", fm::Variant(SHORT{1})), S_OK);
        EXPECT_EQ(s.put("ValueIn", fm::Variant(-1.0f)), S_OK);
        EXPECT_EQ(s.put("Caption", fm::Variant("Y Offset")), S_OK);
      }));
  cases.push_back(make_case<CToggleSwitchCtrl>(
      "CToggleSwitch", stored(2, {Item::Text, Item::Text, Item::Text, Item::Four}), [](Scene<CToggleSwitchCtrl>& s) {
        change_shared(s, {"BackColor", "ForeColor"});
        EXPECT_EQ(s.put("Caption", fm::Variant("Bit 0")), S_OK);
        EXPECT_EQ(s.put("OnLabel", fm::Variant("Closed")), S_OK);
        EXPECT_EQ(s.put("OffLabel", fm::Variant("Open")), S_OK);
        EXPECT_EQ(s.put("Value", fm::Variant(true)), S_OK);
      }));
  cases.push_back(make_case<CLedCtrl>(
      "CLed", stored(2, {Item::Four, Item::Four, Item::Text, Item::Text, Item::Two}), [](Scene<CLedCtrl>& s) {
        change_shared(s, {"BackColor", "ForeColor"});
        EXPECT_EQ(s.put("ColorOn", fm::Variant(LONG{0x00FF00})), S_OK);
        EXPECT_EQ(s.put("ColorOff", fm::Variant(LONG{0x004000})), S_OK);
        EXPECT_EQ(s.put("OnLabel", fm::Variant("Sensor")), S_OK);
        EXPECT_EQ(s.put("OffLabel", fm::Variant("off")), S_OK);
        EXPECT_EQ(s.put("Style", fm::Variant(SHORT{1})), S_OK);
      }));
  cases.push_back(make_case<CBarMeterCtrl>("CBarMeter", stored(2, {Item::Four, Item::Four}), [](Scene<CBarMeterCtrl>& s) {
    change_shared(s, {"BackColor", "ForeColor"});
    EXPECT_EQ(s.put("MinValue", fm::Variant(-1.0f)), S_OK);
    EXPECT_EQ(s.put("MaxValue", fm::Variant(3.0f)), S_OK);
  }));
  cases.push_back(make_case<CScopeCtrl>(
      "CScope",
      stored(1, {Item::Text, Item::Four, Item::Four, Item::Four, Item::Four, Item::Four, Item::Four, Item::Four}),
      [](Scene<CScopeCtrl>& s) {
        change_shared(s, {"ForeColor"});
        EXPECT_EQ(s.put("Caption", fm::Variant("Heart Rate")), S_OK);
        EXPECT_EQ(s.put("PlotBackground", fm::Variant(LONG{0x00C0C0C0})), S_OK);
        EXPECT_EQ(s.put("XSpacing", fm::Variant(0.1f)), S_OK);
        EXPECT_EQ(s.put("XMinValue", fm::Variant(-5.0f)), S_OK);
        EXPECT_EQ(s.put("AutoScale", fm::Variant(true)), S_OK);
        EXPECT_EQ(s.put("AutoScalePercent", fm::Variant(LONG{20})), S_OK);
        fm::DispatchDriver axis(fm::ComPtr<IDispatch>(s.get_indexed("YAxis", fm::Variant(SHORT{0})).pdispVal));
        fm::Variant scale;
        ASSERT_EQ(axis.get("LinearScale", &scale), S_OK);
        fm::DispatchDriver range(fm::ComPtr<IDispatch>(scale.pdispVal));
        EXPECT_EQ(range.put("MinValue", fm::Variant(300.0f)), S_OK);
        EXPECT_EQ(range.put("MaxValue", fm::Variant(700.0f)), S_OK);
      }));
  ClassCase chart = make_case<CStripChartCtrl>(
      "CStripChart", stored(0, {Item::Text, Item::Four, Item::Four, Item::Four, Item::Four, Item::Four}),
      [](Scene<CStripChartCtrl>& s) {
        change_shared(s, {});
        EXPECT_EQ(s.put("Caption", fm::Variant("Pulse Pleth")), S_OK);
        EXPECT_EQ(s.put("YMin", fm::Variant(-1.0f)), S_OK);
        EXPECT_EQ(s.put("YMax", fm::Variant(1.0f)), S_OK);
        EXPECT_EQ(s.put("XSpacing", fm::Variant(0.5f)), S_OK);
        EXPECT_EQ(s.put("PlotBackground", fm::Variant(LONG{0x00FFFFFF})), S_OK);
      });
  // The chart's width has no member: stored changed all the same.
  chart.changed = [items = chart.items, changed = chart.changed] {
    std::vector<BYTE> bytes = changed();
    put_float(bytes, boundaries(bytes, items)[items.size() - 2], 20.0f);
    return bytes;
  };
  cases.push_back(std::move(chart));
  return cases;
}

TEST(InstrumentStreams, EveryCutOfEveryClassKeepsTheItemsBeforeItOrFailsWithEveryDefault) {
  for (const ClassCase& c : classes()) {
    SCOPED_TRACE(c.name);
    const std::vector<BYTE> fresh = c.fresh(), changed = c.changed();
    const std::vector<std::size_t> at_fresh = boundaries(fresh, c.items), at_changed = boundaries(changed, c.items);
    // Every item but the version is stored away from its default.
    for (std::size_t k = 1; k < c.items.size(); ++k)
      EXPECT_NE(std::vector<BYTE>(fresh.begin() + at_fresh[k], fresh.begin() + at_fresh[k + 1]),
                std::vector<BYTE>(changed.begin() + at_changed[k], changed.begin() + at_changed[k + 1]))
          << "item " << k << " is at its default";
    for (std::size_t cut = 0; cut <= changed.size(); ++cut) {
      SCOPED_TRACE(cut);
      const Loaded l = c.load_and_save(std::vector<BYTE>(changed.begin(), changed.begin() + cut));
      std::size_t k = 0;
      while (k < at_changed.size() && at_changed[k] < cut) ++k;
      if (k < at_changed.size() && at_changed[k] == cut) {
        // k items read; the rest as a new control has them.
        std::vector<BYTE> expected(changed.begin(), changed.begin() + cut);
        expected.insert(expected.end(), fresh.begin() + at_fresh[k], fresh.end());
        EXPECT_EQ(l.result, S_OK);
        EXPECT_EQ(l.saved, expected);
      } else {
        EXPECT_EQ(l.result, STG_E_READFAULT);
        EXPECT_EQ(l.saved, fresh);
      }
    }
  }
}

}  // namespace
}  // namespace fmvi
