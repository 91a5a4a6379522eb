// VerixSdk's classes as data: the type library, the SDK control's identity and registration facts, its page, and
// the enumerations the library declares for the trigger members.
#pragma once

#include "core/client/ClassTable.h"

namespace verixsdk {

inline constexpr GUID LIBID_VERIXSDKLib = fm::guid("{65C41D87-D195-4238-9740-F2272189B6D0}");
inline constexpr CLSID CLSID_VerixSdk = fm::guid("{6F4C8818-52B9-488F-B925-C06665A5060E}");
inline constexpr IID DIID__DVerixSdk = fm::guid("{A9D3BAAC-204A-48B0-820A-DBCCE203B106}");
inline constexpr IID DIID__DVerixSdkEvents = fm::guid("{D94FC46F-D6B0-47A1-ADFB-229797C0DF0A}");
inline constexpr CLSID CLSID_CVerixSdkPropPage = fm::guid("{DA147A3D-F294-46A6-8CEC-32DC49845E7A}");

// Set client site first, invisible at run time, activate when visible, inside-out, can't link inside,
// recompose on resize.
inline constexpr DWORD kMiscStatus = OLEMISC_RECOMPOSEONRESIZE | OLEMISC_CANTLINKINSIDE | OLEMISC_INSIDEOUT |
                                     OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_INVISIBLEATRUNTIME |
                                     OLEMISC_SETCLIENTSITEFIRST;
static_assert(kMiscStatus == 0x20591);

enum enumTrigMode : LONG {
  None = 0,
  AnalogSlopeTrigger = 1,
  DigitalTrigger = 2,
  SoftwareTrigger = 5,
  AnalogLevelTrigger = 6,
};

enum enumTrigSlope : LONG { SlopePositive = 0, SlopeNegative = 1 };

// The names carry the hysteresis in counts.
enum enumHystIdx : LONG {
  Hysteresis0 = 0,
  Hysteresis1 = 1,
  Hysteresis2 = 2,
  Hysteresis3 = 3,
  Hysteresis4 = 4,
  Hysteresis6 = 5,
  Hysteresis9 = 6,
  Hysteresis13 = 7,
  Hysteresis19 = 8,
  Hysteresis28 = 9,
  Hysteresis40 = 10,
  Hysteresis58 = 11,
  Hysteresis84 = 12,
  Hysteresis122 = 13,
  Hysteresis176 = 14,
  Hysteresis255 = 15,
};

const fmclasses::ClassTable& verixsdk_classes();
const fm::Deliverable& verixsdk_deliverable();

}  // namespace verixsdk
