// FlBrowser's classes as data: the type library, the browser block's identities and registration facts, its page.
#pragma once

#include "core/client/ClassTable.h"

namespace fmbrowser {

inline constexpr GUID LIBID_FLBROWSERLib = fm::guid("{F0BACD11-28CB-4C2C-B0DB-871D1E4AF3F1}");
inline constexpr CLSID CLSID_Browser = fm::guid("{7C07B023-1DAC-411D-93BE-298E4A7D9219}");
inline constexpr IID IID_IBrowser = fm::guid("{2E392CE0-1B91-4891-8082-74FE0C02C423}");
inline constexpr IID DIID__IBrowserEvents = fm::guid("{38206C68-BB23-446E-A65E-883FC05A1179}");
inline constexpr CLSID CLSID_FlBrowserPpg = fm::guid("{E309E3E6-A1D1-11D4-88B2-DC586044FF51}");

const fmclasses::ClassTable& flbrowser_classes();
const fm::Deliverable& flbrowser_deliverable();

}  // namespace fmbrowser
