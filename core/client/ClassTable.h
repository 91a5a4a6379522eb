// One deliverable's classes declared once, as data: each control class's identities (CLSID, interface IIDs,
// ProgID, whether it is in the type library, registered or only a class object), its registration facts (user
// type name, OLEMISC bits, insertable, toolbox bitmap), its help context, About text and pages, and each page
// class. From that table come the deliverable's type library, its registration and class objects, and each
// control's ControlClass. Every block deliverable declares its own (FmCore, FmDaq, FmMathCtrl, fmVI).
// Every field has a default, so designated initializers name only what a class needs.
//
//   const fmclasses::ClassTable& fmmath_classes();   // the deliverable's table, a function-local static
//   FM_DELIVERABLE(fmmath_deliverable)                // where fmmath_deliverable() returns table.deliverable()
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/ClassRegistry.h"
#include "platform/com/TypeInfo.h"
#include "platform/ctl/Control.h"

namespace fmclasses {

using CreateFn = HRESULT (*)(const IID& riid, void** ppv);

// A control class.
struct ControlEntry {
  std::string name{};            // coclass name in the library: "FFT" ("FMMATHCTRLLib.FFT")
  std::string interface_name{};  // the interfaces' stem when it is not the coclass's: "FIRFilter" (_DFIRFilter)
  CLSID clsid{};
  IID dispatch{};                // the dispatch interface's IID ("_D" + name)
  IID events{};                  // the event interface's IID ("_D" + name + "Events")
  // The interfaces' names when they do not follow the "_D" rule: "_CheckBox", "__CheckBox".
  std::string dispatch_name{};
  std::string events_name{};
  std::string prog_id{};         // as registered: "FMMATHCTRL.FFTCtrl.1", or without a version
  std::string user_type_name{};  // "FFT Control"
  DWORD misc_status = 0;
  bool insertable = false;
  bool registered = true;        // false: a class object only, created by CLSID
  bool in_type_library = true;
  // Registration writes "Library.Coclass" and the class's TypeLib keys even though the library does not
  // describe the class (FmDaq's placeholders).
  bool library_prog_id = false;
  int toolbox_bitmap = 0;
  LONG help_context = 0;
  std::string about_text{};      // the About box's line: "FFT Control, Version 3.0"
  std::vector<CLSID> pages{};
  CreateFn create = nullptr;
  // The class's tables, asked only once the type library or the ControlClass is first wanted (a class's own
  // tables read this table's IIDs, so they are not asked while it is built).
  const fm::DispatchTable& (*dispatch_table)() = nullptr;
  const fm::EventTable& (*event_table)() = nullptr;
};

// A property page class.
struct PageEntry {
  CLSID clsid{};
  std::string prog_id{};         // "FMMATHCTRL.NOPPropPage.1"
  std::string user_type_name{};  // "No Properties"
  bool registered = true;
  CreateFn create = nullptr;
};

class ClassTable {
 public:
  // library_of returns this table's library() (a coclass names its library through a plain function).
  ClassTable(std::string deliverable, GUID libid, WORD major, WORD minor, std::string library_name,
             const fm::TypeLibDesc& (*library_of)(), std::vector<ControlEntry> controls,
             std::vector<PageEntry> pages);
  ClassTable(const ClassTable&) = delete;
  ClassTable& operator=(const ClassTable&) = delete;

  const std::string& deliverable_name() const { return m_name; }
  const std::vector<ControlEntry>& controls() const { return m_controls; }
  const std::vector<PageEntry>& pages() const { return m_pages; }
  // By coclass name, else by interface stem ("BIDCounter" finds "CBIDCounter"), both without case; nullptr for a
  // name or CLSID the table lacks.
  const ControlEntry* find(std::string_view name) const;
  const ControlEntry* find(const CLSID& clsid) const;
  const PageEntry* find_page(const CLSID& clsid) const;

  // The type library: the classes that are in it, in table order.
  const fm::TypeLibDesc& library() const;
  // The coclass of a control (its tables, the library when it is in it).
  const fm::CoclassDesc& coclass(const ControlEntry& entry) const;
  // What the control base answers for a class: coclass, user type name, OLEMISC, bitmap, pages.
  fm::ctl::ControlClass control_class(std::string_view name) const;
  // The deliverable's declaration: the type library, then each control, then each page.
  const fm::Deliverable& deliverable() const;

  // A control's tables, named as its entry names them, else by the "_D" rule.
  fm::DispatchTable dispatch_table(std::string_view name, fm::MemberList members,
                                   DISPID default_member = DISPID_UNKNOWN) const;
  fm::EventTable event_table(std::string_view name, std::vector<fm::EventDecl> events) const;

 private:
  void build() const;

  std::string m_name;
  GUID m_libid;
  WORD m_major;
  WORD m_minor;
  std::string m_library_name;
  const fm::TypeLibDesc& (*m_library_of)();
  std::vector<ControlEntry> m_controls;
  std::vector<PageEntry> m_pages;

  mutable std::once_flag m_built;
  mutable std::deque<fm::CoclassDesc> m_coclasses;  // one per control, same order; stable addresses
  mutable fm::TypeLibDesc m_library;
  mutable fm::Deliverable m_deliverable;
};

}  // namespace fmclasses
