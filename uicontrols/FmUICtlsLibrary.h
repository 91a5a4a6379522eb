// The FmUICtls library: its type library, the classes it registers and the class facts they share.
#pragma once

#include "platform/com/ClassRegistry.h"
#include "platform/ctl/Control.h"

namespace fmui {

// Every user control: set its site first, activate when visible, inside-out, no linking, redrawn on resize.
inline constexpr DWORD kUserControlMisc = 0x20191;

const fm::TypeLibDesc& fmuictls_library();

// A user control's class facts: its coclass in this library, named as the class, with T's tables.
template <class T>
const fm::ctl::ControlClass& user_control_class(const CLSID& clsid, const char* name, std::vector<CLSID> pages = {}) {
  static const fm::CoclassDesc coclass{clsid, name, &T::dispatch_table(), &T::event_table(), &fmuictls_library};
  static const fm::ctl::ControlClass k{&coclass, name, kUserControlMisc, 0, std::move(pages)};
  return k;
}
const fm::Deliverable& fmuictls_deliverable();

}  // namespace fmui
