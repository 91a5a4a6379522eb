// The FmUICtls library: its type library, the classes it registers and the class facts they share.
#pragma once

#include "platform/com/ClassRegistry.h"

namespace fmui {

// Every user control: set its site first, activate when visible, inside-out, no linking, redrawn on resize.
inline constexpr DWORD kUserControlMisc = 0x20191;

const fm::TypeLibDesc& fmuictls_library();
const fm::Deliverable& fmuictls_deliverable();

}  // namespace fmui
