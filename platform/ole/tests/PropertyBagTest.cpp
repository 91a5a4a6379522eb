// The property bag: defaults, skipped defaults, replaced keys, names without case, typed reads.
#include <gtest/gtest.h>

#include "platform/ole/Font.h"
#include "platform/ole/PropertyBag.h"

namespace {

using fm::Variant;

TEST(PropertyBagTest, MissingKeysGiveTheDefaultOrMissing) {
  auto bag = fm::ole::PropertyBag::create();
  const Variant def(7);
  // The default is handed back for an absent key; without one the result is the missing-argument
  // Variant, which a caller can tell from a stored value.
  EXPECT_EQ(bag->ReadProperty("Interval", &def).to_i4(), 7);
  const Variant missing = bag->ReadProperty("Interval");
  EXPECT_TRUE(fm::is_missing_arg(missing));
  VARIANT out{};
  // The type is preset so that the last check can show that a failed Read does not clear the
  // caller's VARIANT.
  out.vt = VT_I4;
  const std::u16string name = u"Interval";
  EXPECT_EQ(bag->Read(name.c_str(), &out, nullptr), E_INVALIDARG);
  EXPECT_EQ(out.vt, VT_I4);  // untouched
}

TEST(PropertyBagTest, WritesSkipDefaultsAndReplaceEarlierValues) {
  auto bag = fm::ole::PropertyBag::create();
  const Variant zero(0);
  // A short 0 against an int 0 shows that the comparison with the default ignores the numeric
  // type.
  bag->WriteProperty("Count", Variant(short(0)), &zero);  // equal to the default by value: not written
  EXPECT_FALSE(bag->contains("Count"));
  bag->WriteProperty("Picture", Variant("first"));
  bag->WriteProperty("picture", Variant("second"));  // the CommandButton writes its Picture twice
  // Replacing a value under another spelling keeps one entry, under the name as first written.
  EXPECT_EQ(bag->names(), std::vector<std::string>{"Picture"});
  EXPECT_EQ(bag->ReadProperty("PICTURE").to_text(), "second");
  bag->WriteProperty("Count", Variant(5), &zero);
  bag->WriteProperty("Count", Variant(0), &zero);  // back to the default: the stored 5 must not come back
  EXPECT_EQ(bag->ReadProperty("Count", &zero).to_i4(), 0);
  // Parentheses and an index are plain characters of the key, and the lookup ignores case for them
  // as well.
  bag->WriteProperty("List(0)", Variant("a"));
  EXPECT_EQ(bag->ReadProperty("list(0)").to_text(), "a");
}

TEST(PropertyBagTest, ReadsConvertToTheAskedType) {
  auto bag = fm::ole::PropertyBag::create();
  bag->WriteProperty("Size", Variant(9.75f));
  bag->WriteProperty("Text", Variant("abc"));
  struct Case { const char16_t* name; VARTYPE vt; HRESULT hr; const char* text; };
  const Case cases[] = {
      {u"Size", VT_EMPTY, S_OK, "9.75"}, {u"Size", VT_BSTR, S_OK, "9.75"}, {u"Size", VT_I4, S_OK, "10"},
      {u"Text", VT_I4, DISP_E_TYPEMISMATCH, nullptr},
  };
  for (const Case& c : cases) {
    Variant v;
    // The type set before the call is the request: VT_EMPTY takes the value as stored, while
    // another type asks for a conversion. 9.75 read as VT_I4 rounds to 10 instead of being cut to
    // 9.
    v.vt = c.vt;
    EXPECT_EQ(bag->Read(c.name, &v, nullptr), c.hr) << c.vt;
    // The refused conversion has no expected text, so only its HRESULT is checked.
    if (c.text) {
      EXPECT_EQ(v.to_text(), c.text);
    }
  }
}

// Numbers match across types, and True equals -1, its numeric Variant value. A string never
// matches a number here ("3" against 3), an object matches itself, and two missing values do not
// match, so a missing default does not count as equal.
TEST(PropertyBagTest, SameSettingComparesByValue) {
  struct Case { Variant a, b; bool same; };
  auto font = fm::ole::Font::create();
  const Case cases[] = {
      {Variant(short(3)), Variant(3), true},  {Variant(3.0), Variant(3), true}, {Variant(true), Variant(-1), true},
      {Variant("a"), Variant("a"), true},     {Variant("3"), Variant(3), false}, {Variant(1), Variant(2), false},
      {Variant(static_cast<IDispatch*>(font.get())), Variant(static_cast<IDispatch*>(font.get())), true},
      {Variant::missing(), Variant::missing(), false},
  };
  for (const Case& c : cases) EXPECT_EQ(fm::ole::same_setting(c.a, c.b), c.same) << fm::describe(c.a);
}

}  // namespace
