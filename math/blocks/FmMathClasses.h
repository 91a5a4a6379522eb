// FmMathCtrl's classes as data: the type library, each block's identities and registration facts, the pages.
#pragma once

#include "math/base/ClassTable.h"

namespace fmmath {

// The library's identifier is ours (none was ever published); kept from here on.
inline constexpr GUID LIBID_FMMATHCTRLLib = fm::guid("{B7CA4019-F069-4CF5-9924-A26555C14133}");

inline constexpr CLSID CLSID_CFIRFilter = fm::guid("{43B87A02-F9B0-11D3-ABF9-0050DA0D35AC}");
inline constexpr CLSID CLSID_FFT = fm::guid("{43B87A05-F9B0-11D3-ABF9-0050DA0D35AC}");
inline constexpr CLSID CLSID_Statistics = fm::guid("{43B87A08-F9B0-11D3-ABF9-0050DA0D35AC}");
inline constexpr CLSID CLSID_FMFuncGen = fm::guid("{46482E67-5C9E-11D3-ABF8-0050DA0D35AC}");
inline constexpr CLSID CLSID_FMRandom = fm::guid("{46482E37-5C9E-11D3-ABF8-0050DA0D35AC}");
inline constexpr CLSID CLSID_Formula = fm::guid("{46482EB3-5C9E-11D3-ABF8-0050DA0D35AC}");
inline constexpr CLSID CLSID_FLHistogram = fm::guid("{46482E63-5C9E-11D3-ABF8-0050DA0D35AC}");
inline constexpr CLSID CLSID_FMBaseMathCtrl = fm::guid("{561358A3-6154-4A46-92D2-7D2D98083D76}");

inline constexpr CLSID CLSID_CFIRFilterPropPage = fm::guid("{413B2EED-F65F-11D3-ABF9-0050DA0D35AC}");
inline constexpr CLSID CLSID_CNOPPropPage = fm::guid("{413B2EFC-F65F-11D3-ABF9-0050DA0D35AC}");
inline constexpr CLSID CLSID_CFMHistogramPropPage = fm::guid("{46482E64-5C9E-11D3-ABF8-0050DA0D35AC}");
inline constexpr CLSID CLSID_CFMFuncGenPropPage = fm::guid("{46482E68-5C9E-11D3-ABF8-0050DA0D35AC}");
inline constexpr CLSID CLSID_CFMRandomPropPage = fm::guid("{46482E38-5C9E-11D3-ABF8-0050DA0D35AC}");
inline constexpr CLSID CLSID_CFormulaPropPage = fm::guid("{46482EB4-5C9E-11D3-ABF8-0050DA0D35AC}");
inline constexpr CLSID CLSID_FMBaseMathPropPage = fm::guid("{1885CE49-3B6A-44AB-AF20-5449656D96DC}");

const fmclasses::ClassTable& fmmath_classes();
const fm::Deliverable& fmmath_deliverable();

}  // namespace fmmath
