// FmMathCtrl's classes as data: the type library, each block's identities and registration facts, the pages.
#pragma once

#include "core/client/ClassTable.h"

namespace fmmath {

// The library's identifier is ours (none was ever published); kept from here on.
inline constexpr GUID LIBID_FMMATHCTRLLib = fm::guid("{B7CA4019-F069-4CF5-9924-A26555C14133}");

// COM clients and saved documents find a class by its CLSID, so a value here has to stay fixed
// once something has been built or stored against it. The inline constexpr form gives all source
// files that include this header one shared definition, with the text turned into a GUID during
// compilation.
inline constexpr CLSID CLSID_CFIRFilter = fm::guid("{43B87A02-F9B0-11D3-ABF9-0050DA0D35AC}");
inline constexpr CLSID CLSID_FFT = fm::guid("{43B87A05-F9B0-11D3-ABF9-0050DA0D35AC}");
inline constexpr CLSID CLSID_Statistics = fm::guid("{43B87A08-F9B0-11D3-ABF9-0050DA0D35AC}");
// The three ids above have F9B0 and ABF9 as their second and fourth groups; this one and the next
// three have 5C9E and ABF8. A line copied from a neighbour needs all its groups checked, not just
// the first.
inline constexpr CLSID CLSID_FMFuncGen = fm::guid("{46482E67-5C9E-11D3-ABF8-0050DA0D35AC}");
inline constexpr CLSID CLSID_FMRandom = fm::guid("{46482E37-5C9E-11D3-ABF8-0050DA0D35AC}");
inline constexpr CLSID CLSID_Formula = fm::guid("{46482EB3-5C9E-11D3-ABF8-0050DA0D35AC}");
inline constexpr CLSID CLSID_FLHistogram = fm::guid("{46482E63-5C9E-11D3-ABF8-0050DA0D35AC}");
// This id has no group in common with the other blocks, so it cannot be found by counting up from
// one of them.
inline constexpr CLSID CLSID_FMBaseMathCtrl = fm::guid("{561358A3-6154-4A46-92D2-7D2D98083D76}");

// A property page is a COM class of its own: OLE creates it from its CLSID, apart from the block
// it edits, so it needs a separate id. This one does not follow from its block's, which starts
// with 43B87A02 against 413B2EED here.
inline constexpr CLSID CLSID_CFIRFilterPropPage = fm::guid("{413B2EED-F65F-11D3-ABF9-0050DA0D35AC}");
inline constexpr CLSID CLSID_CNOPPropPage = fm::guid("{413B2EFC-F65F-11D3-ABF9-0050DA0D35AC}");
// This page and the three after it have their block's first group plus one: 46482E63 for the
// histogram gives 46482E64 here. The base page below them breaks the pattern, so use it to check a
// value, not to compute one.
inline constexpr CLSID CLSID_CFMHistogramPropPage = fm::guid("{46482E64-5C9E-11D3-ABF8-0050DA0D35AC}");
inline constexpr CLSID CLSID_CFMFuncGenPropPage = fm::guid("{46482E68-5C9E-11D3-ABF8-0050DA0D35AC}");
inline constexpr CLSID CLSID_CFMRandomPropPage = fm::guid("{46482E38-5C9E-11D3-ABF8-0050DA0D35AC}");
inline constexpr CLSID CLSID_CFormulaPropPage = fm::guid("{46482EB4-5C9E-11D3-ABF8-0050DA0D35AC}");
inline constexpr CLSID CLSID_FMBaseMathPropPage = fm::guid("{1885CE49-3B6A-44AB-AF20-5449656D96DC}");

// The arithmetic and comparison blocks and their pages.
inline constexpr CLSID CLSID_FMAdd = fm::guid("{46482E2F-5C9E-11D3-ABF8-0050DA0D35AC}");
// The lines go by operation, not by number: the first group ends in 3B for subtract, 3F for
// multiply, 47 for divide and 43 for modulus. Compare a value with the whole header when looking
// for duplicates, since the random block's 37 and 38 lie between add and subtract.
inline constexpr CLSID CLSID_FMSubtract = fm::guid("{46482E3B-5C9E-11D3-ABF8-0050DA0D35AC}");
inline constexpr CLSID CLSID_FMMultiply = fm::guid("{46482E3F-5C9E-11D3-ABF8-0050DA0D35AC}");
inline constexpr CLSID CLSID_FMDivide = fm::guid("{46482E47-5C9E-11D3-ABF8-0050DA0D35AC}");
inline constexpr CLSID CLSID_FMModulus = fm::guid("{46482E43-5C9E-11D3-ABF8-0050DA0D35AC}");
inline constexpr CLSID CLSID_FMEquality = fm::guid("{46482E07-5C9E-11D3-ABF8-0050DA0D35AC}");
// Not-equal and the two or-equal comparisons lie between 46482EA3 and 46482EAB, away from the
// plain comparisons at 46482E07 to 46482E0F.
inline constexpr CLSID CLSID_FMNotEqual = fm::guid("{46482EAB-5C9E-11D3-ABF8-0050DA0D35AC}");
inline constexpr CLSID CLSID_FMGreaterThan = fm::guid("{46482E0B-5C9E-11D3-ABF8-0050DA0D35AC}");
inline constexpr CLSID CLSID_FMGreaterThanEqual = fm::guid("{46482EA3-5C9E-11D3-ABF8-0050DA0D35AC}");
inline constexpr CLSID CLSID_FMLessThan = fm::guid("{46482E0F-5C9E-11D3-ABF8-0050DA0D35AC}");
inline constexpr CLSID CLSID_FMLessThanEqual = fm::guid("{46482EA7-5C9E-11D3-ABF8-0050DA0D35AC}");
// The eleven pages follow the order of the eleven blocks above, with the first group one higher in
// each pair: 46482E2F for add, 46482E30 here.
inline constexpr CLSID CLSID_CFMAddPropPage = fm::guid("{46482E30-5C9E-11D3-ABF8-0050DA0D35AC}");
inline constexpr CLSID CLSID_CFMSubtractPropPage = fm::guid("{46482E3C-5C9E-11D3-ABF8-0050DA0D35AC}");
inline constexpr CLSID CLSID_CFMMultiplyPropPage = fm::guid("{46482E40-5C9E-11D3-ABF8-0050DA0D35AC}");
inline constexpr CLSID CLSID_CFMDividePropPage = fm::guid("{46482E48-5C9E-11D3-ABF8-0050DA0D35AC}");
inline constexpr CLSID CLSID_CFMModulusPropPage = fm::guid("{46482E44-5C9E-11D3-ABF8-0050DA0D35AC}");
inline constexpr CLSID CLSID_CFMEqualityPropPage = fm::guid("{46482E08-5C9E-11D3-ABF8-0050DA0D35AC}");
inline constexpr CLSID CLSID_CFMNotEqualPropPage = fm::guid("{46482EAC-5C9E-11D3-ABF8-0050DA0D35AC}");
inline constexpr CLSID CLSID_CFMGreaterThanPropPage = fm::guid("{46482E0C-5C9E-11D3-ABF8-0050DA0D35AC}");
inline constexpr CLSID CLSID_CFMGreaterThanEqualPropPage = fm::guid("{46482EA4-5C9E-11D3-ABF8-0050DA0D35AC}");
// The step of one is hexadecimal and carries: less-than ends in 0F, so its page ends in 10.
inline constexpr CLSID CLSID_CFMLessThanPropPage = fm::guid("{46482E10-5C9E-11D3-ABF8-0050DA0D35AC}");
inline constexpr CLSID CLSID_CFMLessThanEqualPropPage = fm::guid("{46482EA8-5C9E-11D3-ABF8-0050DA0D35AC}");

// IfThenElse and SubString.
inline constexpr CLSID CLSID_IfThenElse = fm::guid("{46482EAF-5C9E-11D3-ABF8-0050DA0D35AC}");
inline constexpr CLSID CLSID_SubString = fm::guid("{46482EB7-5C9E-11D3-ABF8-0050DA0D35AC}");
inline constexpr CLSID CLSID_CIfThenElsePropPage = fm::guid("{46482EB0-5C9E-11D3-ABF8-0050DA0D35AC}");
inline constexpr CLSID CLSID_CSubStringPropPage = fm::guid("{46482EB8-5C9E-11D3-ABF8-0050DA0D35AC}");

// The logic and bit packing blocks.
inline constexpr CLSID CLSID_FMAnd = fm::guid("{46482E4B-5C9E-11D3-ABF8-0050DA0D35AC}");
inline constexpr CLSID CLSID_FMOr = fm::guid("{46482E4F-5C9E-11D3-ABF8-0050DA0D35AC}");
inline constexpr CLSID CLSID_FMNot = fm::guid("{46482E53-5C9E-11D3-ABF8-0050DA0D35AC}");
inline constexpr CLSID CLSID_FMXor = fm::guid("{46482E57-5C9E-11D3-ABF8-0050DA0D35AC}");
inline constexpr CLSID CLSID_FMNor = fm::guid("{46482E5B-5C9E-11D3-ABF8-0050DA0D35AC}");
inline constexpr CLSID CLSID_FMNand = fm::guid("{46482E5F-5C9E-11D3-ABF8-0050DA0D35AC}");
inline constexpr CLSID CLSID_FMBitPack = fm::guid("{46482E27-5C9E-11D3-ABF8-0050DA0D35AC}");
inline constexpr CLSID CLSID_FMBitUnpack = fm::guid("{46482E2B-5C9E-11D3-ABF8-0050DA0D35AC}");
inline constexpr CLSID CLSID_CFMAndPropPage = fm::guid("{46482E4C-5C9E-11D3-ABF8-0050DA0D35AC}");
// The same carry as above: 46482E4F for the block becomes 46482E50 for its page, and Nand goes
// from 5F to 60.
inline constexpr CLSID CLSID_CFMOrPropPage = fm::guid("{46482E50-5C9E-11D3-ABF8-0050DA0D35AC}");
inline constexpr CLSID CLSID_CFMNotPropPage = fm::guid("{46482E54-5C9E-11D3-ABF8-0050DA0D35AC}");
inline constexpr CLSID CLSID_CFMXorPropPage = fm::guid("{46482E58-5C9E-11D3-ABF8-0050DA0D35AC}");
inline constexpr CLSID CLSID_CFMNorPropPage = fm::guid("{46482E5C-5C9E-11D3-ABF8-0050DA0D35AC}");
inline constexpr CLSID CLSID_CFMNandPropPage = fm::guid("{46482E60-5C9E-11D3-ABF8-0050DA0D35AC}");
inline constexpr CLSID CLSID_CFMBitPackPropPage = fm::guid("{46482E28-5C9E-11D3-ABF8-0050DA0D35AC}");
inline constexpr CLSID CLSID_CFMBitUnpackPropPage = fm::guid("{46482E2C-5C9E-11D3-ABF8-0050DA0D35AC}");

// The block classes build their dispatch, event and control tables from this one object, looking
// themselves up by a name such as "Formula". The name passed there has to match the entry in the
// class table, and the compiler cannot check it.
const fmclasses::ClassTable& fmmath_classes();
// FM_DELIVERABLE is given this function by name, so the signature must stay callable without
// arguments.
const fm::Deliverable& fmmath_deliverable();

// The three tables of a block class, made once, under its name in the deliverable's class table.
#define FM_MATH_TABLES(Class, Name, Members, Events, DefaultMember)                                          \
  const fm::DispatchTable& Class::dispatch_table() {                                                         \
    static const fm::DispatchTable table = fmmath_classes().dispatch_table(Name, Members, DefaultMember);     \
    return table;                                                                                            \
  }                                                                                                          \
  const fm::EventTable& Class::event_table() {                                                               \
    static const fm::EventTable table = fmmath_classes().event_table(Name, Events);                          \
    return table;                                                                                            \
  }                                                                                                          \
  const fm::ctl::ControlClass& Class::control_class() {                                                      \
    static const fm::ctl::ControlClass c = fmmath_classes().control_class(Name);                             \
    return c;                                                                                                \
  }

}  // namespace fmmath
