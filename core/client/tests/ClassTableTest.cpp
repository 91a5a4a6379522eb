// What a class table makes: lookups, the type library, the deliverable's declarations and the "_D" names.
#include <gtest/gtest.h>

#include "core/client/ClassTable.h"
#include "platform/com/Dispatch.h"

namespace {

using fmclasses::ClassTable;
using fmclasses::ControlEntry;
using fmclasses::PageEntry;

// The GUIDs differ in a single digit, so a comparison fails whenever an entry is mixed up with its
// neighbour.
constexpr GUID kLib = fm::guid("{6E0F3C10-8B1A-4D5E-9F21-3C4B5A697801}");
constexpr CLSID kPlain = fm::guid("{6E0F3C11-8B1A-4D5E-9F21-3C4B5A697801}");
constexpr CLSID kNamedApart = fm::guid("{6E0F3C12-8B1A-4D5E-9F21-3C4B5A697801}");
constexpr CLSID kOutside = fm::guid("{6E0F3C13-8B1A-4D5E-9F21-3C4B5A697801}");
constexpr CLSID kHidden = fm::guid("{6E0F3C14-8B1A-4D5E-9F21-3C4B5A697801}");
constexpr CLSID kPage = fm::guid("{6E0F3C15-8B1A-4D5E-9F21-3C4B5A697801}");
constexpr IID kPlainEvents = fm::guid("{6E0F3C16-8B1A-4D5E-9F21-3C4B5A697801}");

// Declared ahead because `library_of` and `table` refer to each other: the table is given the
// function, and the function asks the table for its library.
const ClassTable& table();
const fm::TypeLibDesc& library_of() { return table().library(); }

const ClassTable& table() {
  // Built on first use. `library_of` must not be called while this constructor runs, as that would
  // re-enter the initialisation of `t`.
  static const ClassTable t(
      "Sample", kLib, 2, 3, "SAMPLELib", &library_of,
      {ControlEntry{.name = "Plain", .clsid = kPlain, .events = kPlainEvents, .prog_id = "Sample.Plain.1",
                    .user_type_name = "Plain Control", .misc_status = 0x20591, .toolbox_bitmap = 7,
                    .pages = {kPage}},
       ControlEntry{.name = "CApart", .interface_name = "Apart", .clsid = kNamedApart, .prog_id = "Sample.Apart.1"},
       ControlEntry{.name = "Outside", .clsid = kOutside, .prog_id = "Sample.Outside.1", .in_type_library = false,
                    .library_prog_id = true},
       ControlEntry{.name = "Hidden", .clsid = kHidden, .registered = false, .in_type_library = false}},
      {PageEntry{.clsid = kPage, .prog_id = "Sample.PlainPropPage.1", .user_type_name = "Plain Property Page"}});
  return t;
}

// Checks one table from three sides: finding entries by name, the library built from them, and the
// class declarations of the deliverable.
TEST(ClassTable, LookupsLibraryAndDeclarations) {
  struct Lookup {
    const char* name;
    const CLSID* found;  // null: none
  };
  // A control is found by its coclass name in any letter case, or by its separate interface name:
  // "CApart" and "Apart" give the same entry.
  const Lookup lookups[] = {
      {"Plain", &kPlain}, {"pLAIN", &kPlain}, {"CApart", &kNamedApart}, {"Apart", &kNamedApart}, {"Nothing", nullptr},
  };
  for (const Lookup& l : lookups) {
    SCOPED_TRACE(l.name);
    const ControlEntry* c = table().find(l.name);
    // Compares presence first, so that the expected-null row passes here and skips the class id
    // check below.
    ASSERT_EQ(c != nullptr, l.found != nullptr);
    if (c) {
      EXPECT_EQ(c->clsid, *l.found);
    }
  }

  // Only the classes in the library, in table order.
  const fm::TypeLibDesc& lib = table().library();
  EXPECT_EQ(lib.name, "SAMPLELib");
  // Two of the four controls: Outside and Hidden set `in_type_library` to false. The assertion
  // stops the test before the indexing below could run past the end.
  ASSERT_EQ(lib.coclasses.size(), 2u);
  EXPECT_EQ(lib.coclasses[0]->name, "Plain");
  EXPECT_EQ(lib.coclasses[1]->name, "CApart");
  // A class kept out of the library still gets a coclass description, but one with a null library
  // pointer.
  EXPECT_EQ(table().coclass(*table().find("Outside")).library, nullptr);
  EXPECT_NE(table().coclass(*table().find("Plain")).library, nullptr);

  // The controls, then the pages; the coclass name goes to registration when the library describes the class
  // or the entry asks for it.
  struct Decl {
    const CLSID* clsid;
    const char* coclass;
    bool registered;
    bool control;
  };
  // Outside keeps its coclass name although it is not in the library, because its entry sets
  // `library_prog_id`. Hidden sets neither and is also unregistered, so its name is empty, yet it
  // is still listed. The page comes last and is the one row that is not a control.
  const Decl decls[] = {
      {&kPlain, "Plain", true, true},    {&kNamedApart, "CApart", true, true}, {&kOutside, "Outside", true, true},
      {&kHidden, "", false, true},       {&kPage, "", true, false},
  };
  const fm::Deliverable& d = table().deliverable();
  EXPECT_EQ(d.name, "Sample");
  // Compares addresses: the deliverable must point at the table's own library, not at an equal
  // copy.
  EXPECT_EQ(d.type_library, &lib);
  ASSERT_EQ(d.classes.size(), std::size(decls));
  for (std::size_t i = 0; i < std::size(decls); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(d.classes[i].clsid, *decls[i].clsid);
    EXPECT_EQ(d.classes[i].coclass, decls[i].coclass);
    EXPECT_EQ(d.classes[i].registered, decls[i].registered);
    EXPECT_EQ(d.classes[i].control, decls[i].control);
  }
}

// Follows one entry's values into the objects a control is built from: the dispatch table, the
// event table and the control class.
TEST(ClassTable, TablesAndControlClassTakeTheEntrysNames) {
  // The "_D" name is built from the interface name, so the entry called "CApart" gives "_DApart"
  // and not "_DCApart".
  EXPECT_EQ(table().dispatch_table("Apart", {}).name(), "_DApart");
  const fm::EventTable events = table().event_table("Plain", {});
  // The default event name is "_D", the control's name and "Events"; the interface id comes
  // straight from the entry.
  EXPECT_EQ(events.name(), "_DPlainEvents");
  EXPECT_EQ(events.iid(), kPlainEvents);
  const fm::ctl::ControlClass k = table().control_class("Plain");
  EXPECT_EQ(k.coclass->clsid, kPlain);
  EXPECT_EQ(k.user_type_name, "Plain Control");
  EXPECT_EQ(k.misc_status, 0x20591u);
  EXPECT_EQ(k.toolbox_bitmap, 7);
  ASSERT_EQ(k.pages.size(), 1u);
  EXPECT_EQ(k.pages[0], kPage);
}

// Names given in the entry win over the "_D" rule, each on its own.
TEST(ClassTable, ExplicitInterfaceNames) {
  // These entries leave out their class ids, since the test looks up by name and reads names
  // alone.
  static const ClassTable named(
      "Named", kLib, 1, 0, "NAMEDLib", &library_of,
      {ControlEntry{.name = "Both", .dispatch_name = "_Both", .events_name = "__Both"},
       ControlEntry{.name = "OnlyEvents", .events_name = "__OnlyEvents"}},
      {});
  struct Case {
    const char* control;
    const char* dispatch;
    const char* events;
  };
  // "OnlyEvents" gives no dispatch name, so that one falls back to "_D" plus its name while its
  // event name is kept as written.
  const Case cases[] = {
      {"Both", "_Both", "__Both"},
      {"OnlyEvents", "_DOnlyEvents", "__OnlyEvents"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    EXPECT_EQ(named.dispatch_table(c.control, {}).name(), c.dispatch);
    EXPECT_EQ(named.event_table(c.control, {}).name(), c.events);
  }
}

}  // namespace
