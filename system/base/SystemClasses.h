// What the class tables of FmSystem and FmCommonDialogs share.
#pragma once

#include "core/client/ClassTable.h"

namespace fmsystem {

// Recompose on resize, can't link inside, inside-out, activate when visible, invisible at run time, set client
// site first.
inline constexpr DWORD kMiscStatus = OLEMISC_RECOMPOSEONRESIZE | OLEMISC_CANTLINKINSIDE | OLEMISC_INSIDEOUT |
                                     OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_INVISIBLEATRUNTIME |
                                     OLEMISC_SETCLIENTSITEFIRST;  // 0x20591

template <class Page>
HRESULT create_page(const IID& riid, void** ppv) {
  return fm::create_instance<Page>(riid, ppv);
}

}  // namespace fmsystem
