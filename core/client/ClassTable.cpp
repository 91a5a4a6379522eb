// A deliverable's class table and what is made from it.
#include "core/client/ClassTable.h"

namespace fmclasses {

namespace {
// The result refers into the entry itself, so it lives only as long as the entry does.
const std::string& stem_of(const ControlEntry& c) { return c.interface_name.empty() ? c.name : c.interface_name; }
}  // namespace

// Only stores the declarations. The entries' table functions are not called here, because they
// read IIDs from this very table; that waits for build().
ClassTable::ClassTable(std::string deliverable, GUID libid, WORD major, WORD minor, std::string library_name,
                       const fm::TypeLibDesc& (*library_of)(), std::vector<ControlEntry> controls,
                       std::vector<PageEntry> pages)
    : m_name(std::move(deliverable)),
      m_libid(libid),
      m_major(major),
      m_minor(minor),
      m_library_name(std::move(library_name)),
      m_library_of(library_of),
      m_controls(std::move(controls)),
      m_pages(std::move(pages)) {}

const ControlEntry* ClassTable::find(std::string_view name) const {
  // Two passes, so that a coclass name anywhere in the table wins over an interface stem in an
  // earlier entry.
  const std::string folded = fm::fold_name(name);
  for (const ControlEntry& c : m_controls)
    if (fm::fold_name(c.name) == folded) return &c;
  for (const ControlEntry& c : m_controls)
    if (!c.interface_name.empty() && fm::fold_name(c.interface_name) == folded) return &c;
  return nullptr;
}

const ControlEntry* ClassTable::find(const CLSID& clsid) const {
  for (const ControlEntry& c : m_controls)
    if (c.clsid == clsid) return &c;
  return nullptr;
}

const PageEntry* ClassTable::find_page(const CLSID& clsid) const {
  for (const PageEntry& p : m_pages)
    if (p.clsid == clsid) return &p;
  return nullptr;
}

void ClassTable::build() const {
  // The derived members are filled only here, on first use, and concurrent first callers wait
  // until it is done. The table functions called below must not come back to library(), coclass(),
  // control_class() or deliverable(), which would enter the same call_once again; dispatch_table()
  // and event_table() do not build and can be used from them.
  std::call_once(m_built, [this] {
    m_library.libid = m_libid;
    m_library.major = m_major;
    m_library.minor = m_minor;
    m_library.name = m_library_name;
    for (const ControlEntry& c : m_controls) {
      // Each control gets a description, in the library or not, because coclass() finds it by
      // position. The deque matters: the library keeps pointers to these elements, and
      // emplace_back on a deque does not move the earlier ones.
      fm::CoclassDesc& desc = m_coclasses.emplace_back();
      desc.clsid = c.clsid;
      desc.name = c.name;
      desc.dispatch = c.dispatch_table ? &c.dispatch_table() : nullptr;
      desc.events = c.event_table ? &c.event_table() : nullptr;
      desc.library = c.in_type_library ? m_library_of : nullptr;
      if (c.in_type_library) m_library.coclasses.push_back(&desc);
    }
    m_deliverable.name = m_name;
    m_deliverable.type_library = &m_library;
    for (const ControlEntry& c : m_controls) {
      fm::ClassDecl d;
      d.clsid = c.clsid;
      d.coclass = c.in_type_library || c.library_prog_id ? c.name : std::string();
      d.prog_id = c.prog_id;
      d.user_type_name = c.user_type_name;
      d.misc_status = c.misc_status;
      d.control = true;
      d.insertable = c.insertable;
      d.toolbox_bitmap = c.toolbox_bitmap;
      d.registered = c.registered;
      d.create = c.create;
      m_deliverable.classes.push_back(std::move(d));
    }
    for (const PageEntry& p : m_pages) {
      fm::ClassDecl d;
      d.clsid = p.clsid;
      d.prog_id = p.prog_id;
      d.user_type_name = p.user_type_name;
      d.control = false;
      d.insertable = false;
      d.registered = p.registered;
      d.create = p.create;
      m_deliverable.classes.push_back(std::move(d));
    }
  });
}

const fm::TypeLibDesc& ClassTable::library() const {
  build();
  return m_library;
}

const fm::CoclassDesc& ClassTable::coclass(const ControlEntry& entry) const {
  build();
  // The entry's offset in m_controls is the index, so the third control gives 2. The entry must
  // therefore be an element of that vector, as find() returns it, and not a copy.
  return m_coclasses[static_cast<std::size_t>(&entry - m_controls.data())];
}

fm::ctl::ControlClass ClassTable::control_class(std::string_view name) const {
  // The name must be in the table, as the result of find() is dereferenced at once.
  const ControlEntry& c = *find(name);
  fm::ctl::ControlClass k;
  // This triggers build() on first use; the pointer stays good as long as the table lives.
  k.coclass = &coclass(c);
  k.user_type_name = c.user_type_name;
  k.misc_status = c.misc_status;
  k.toolbox_bitmap = c.toolbox_bitmap;
  k.pages = c.pages;
  return k;
}

const fm::Deliverable& ClassTable::deliverable() const {
  build();
  return m_deliverable;
}

fm::DispatchTable ClassTable::dispatch_table(std::string_view name, fm::MemberList members,
                                             DISPID default_member) const {
  const ControlEntry& c = *find(name);
  // Reads only the entry's own data, so it works before anything is built. A control "FFT" without
  // a stem or explicit names gets "_DFFT" here and "_DFFTEvents" in event_table(); with the stem
  // "FIRFilter" it is "_DFIRFilter".
  return fm::DispatchTable(c.dispatch, c.dispatch_name.empty() ? "_D" + stem_of(c) : c.dispatch_name,
                           std::move(members), default_member);
}

fm::EventTable ClassTable::event_table(std::string_view name, std::vector<fm::EventDecl> events) const {
  const ControlEntry& c = *find(name);
  return fm::EventTable(c.events, c.events_name.empty() ? "_D" + stem_of(c) + "Events" : c.events_name,
                        std::move(events));
}

}  // namespace fmclasses
