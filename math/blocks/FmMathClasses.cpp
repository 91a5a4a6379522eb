// FmMathCtrl's class table: every class of the file, its identities and how it registers.
#include "math/blocks/FmMathClasses.h"

#include "math/blocks/AnalysisCtrls.h"
#include "math/blocks/ArithmeticCtrls.h"
#include "math/blocks/ArrayClasses.h"
#include "math/blocks/BlockPages.h"
#include "math/blocks/ComparisonCtrls.h"
#include "math/blocks/FMBaseMathClass.h"
#include "math/blocks/FirFilterCtrl.h"
#include "math/blocks/FormulaCtrl.h"
#include "math/blocks/FormulaPage.h"
#include "math/blocks/GeneratorCtrls.h"
#include "math/blocks/MathPages.h"
#include "math/blocks/SkeletonCtrls.h"

namespace fmmath {

namespace {

// Recompose on resize, can't link inside, inside-out, activate when visible, invisible at run time, set client
// site first.
constexpr DWORD kMiscStatus = OLEMISC_RECOMPOSEONRESIZE | OLEMISC_CANTLINKINSIDE | OLEMISC_INSIDEOUT |
                              OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_INVISIBLEATRUNTIME |
                              OLEMISC_SETCLIENTSITEFIRST;  // 0x20591
// The FIR filter adds only iconic and no UI activation.
constexpr DWORD kFirMiscStatus = kMiscStatus | OLEMISC_ONLYICONIC | OLEMISC_NOUIACTIVATE;  // 0x24593

// Gives each property page class a creation function with one common signature, so that its
// address can sit in a PageEntry. One page class may serve several CLSIDs: CFMAddPropPage is
// listed for the add, subtract and multiply pages. ComparisonPage is instead instantiated once per
// comparison, with 0 to 5 standing for equal, not equal, greater, greater or equal, less, and less
// or equal. That is the same numbering as ComparisonOption, so a swapped number would open the
// page of another comparison.
template <class Page>
HRESULT create_page(const IID& riid, void** ppv) {
  // Only forwards, and the HRESULT goes back to the caller unchanged. The control entries below
  // need no such wrapper and name fm::create_instance directly.
  return fm::create_instance<Page>(riid, ppv);
}

// Passed to the table's constructor as an address, not called there. It goes back through
// fmmath_classes(), whose static table is still being built at that moment, and entering the
// initialization of a function's static again from within itself is undefined behaviour. It may
// therefore be called only once the table is complete; passing the library description itself in
// place of the function would bring about exactly that re-entry.
const fm::TypeLibDesc& library_of() { return fmmath_classes().library(); }

// Appends b to a and returns the result, keeping the order of both. Both lists are taken by value,
// so temporaries such as the braced vectors and the results of skeleton_controls() are moved in,
// and the function may take them apart without a caller noticing. Nothing is sorted or checked for
// duplicates: an entry present in both lists would appear twice. It works for control entries and
// page entries alike. The dispatch tables use a different function, fm::join, which takes a braced
// list of lists.
template <class E>
std::vector<E> join(std::vector<E> a, std::vector<E> b) {
  // The loop variable is a non-const reference so that each entry can be moved, which spares
  // copying its strings and lists. The moved-from entries die with b at the end of the call.
  for (E& e : b) a.push_back(std::move(e));
  // A parameter returned by name is moved out, so no copy of the list is made here, and std::move
  // would add nothing.
  return a;
}

}  // namespace

// The single source for the identities of the blocks. Each block's dispatch_table, event_table and
// control_class come here and look up their entry by its name, while the entries hold the
// addresses of those same table functions. This circle works because the entries store functions
// and not finished tables: a block's tables can be built later, when the class table already
// exists. A new block needs an entry here, a page entry for each page CLSID it lists, and the same
// name string in its three functions.
const fmclasses::ClassTable& fmmath_classes() {
  using fmclasses::ControlEntry;
  using fmclasses::PageEntry;
  // Built on the first call rather than at module load, so it does not depend on the order in
  // which the source files' globals are initialized, and concurrent first calls wait for one
  // another. If building throws, the next call tries again. Controls and pages are each assembled
  // in the same order: this file's own entries, then the skeleton blocks, then the array classes.
  // Fields an entry leaves out take the defaults of ControlEntry; CFIRFilter, for example, is the
  // only one here to give an interface name. Designated initializers must follow the order in
  // which the struct declares its fields.
  static const fmclasses::ClassTable table(
      "FmMathCtrl", LIBID_FMMATHCTRLLib, 1, 1, "FMMATHCTRLLib", &library_of,
      join(join(std::vector<ControlEntry>{
          ControlEntry{.name = "CFIRFilter",
                       .interface_name = "FIRFilter",
                       .clsid = CLSID_CFIRFilter,
                       .dispatch = fm::guid("{43B87A00-F9B0-11D3-ABF9-0050DA0D35AC}"),
                       .events = fm::guid("{43B87A01-F9B0-11D3-ABF9-0050DA0D35AC}"),
                       .prog_id = "FMMATHCTRL.FIRFilterCtrl",  // no version suffix
                       .user_type_name = "FIR Filter Control",
                       .misc_status = kFirMiscStatus,
                       .insertable = true,
                       .toolbox_bitmap = 504,
                       .help_context = 504,
                       .about_text = "FIR Filter Control, Version 3.0",
                       .pages = {CLSID_CFIRFilterPropPage},
                       .create = &fm::create_instance<CFIRFilterCtrl>,
                       .dispatch_table = &CFIRFilterCtrl::dispatch_table,
                       .event_table = &CFIRFilterCtrl::event_table},
          ControlEntry{.name = "FFT",
                       .clsid = CLSID_FFT,
                       .dispatch = fm::guid("{43B87A03-F9B0-11D3-ABF9-0050DA0D35AC}"),
                       .events = fm::guid("{43B87A04-F9B0-11D3-ABF9-0050DA0D35AC}"),
                       .prog_id = "FMMATHCTRL.FFTCtrl.1",
                       .user_type_name = "FFT Control",
                       .misc_status = kMiscStatus,
                       .toolbox_bitmap = 513,
                       .help_context = 513,
                       .about_text = "FFT Control, Version 3.0",
                       .pages = {CLSID_CNOPPropPage},
                       .create = &fm::create_instance<CFFTCtrl>,
                       .dispatch_table = &CFFTCtrl::dispatch_table,
                       .event_table = &CFFTCtrl::event_table},
          ControlEntry{.name = "Statistics",
                       .clsid = CLSID_Statistics,
                       .dispatch = fm::guid("{43B87A06-F9B0-11D3-ABF9-0050DA0D35AC}"),
                       .events = fm::guid("{43B87A07-F9B0-11D3-ABF9-0050DA0D35AC}"),
                       .prog_id = "FMMATHCTRL.StatisticsCtrl.1",
                       .user_type_name = "Statistics Control",
                       .misc_status = kMiscStatus,
                       .toolbox_bitmap = 512,
                       .help_context = 512,
                       .about_text = "Statistics Control, Version 3.0",
                       .pages = {CLSID_CNOPPropPage},
                       .create = &fm::create_instance<CStatisticsCtrl>,
                       .dispatch_table = &CStatisticsCtrl::dispatch_table,
                       .event_table = &CStatisticsCtrl::event_table},
          ControlEntry{.name = "FMFuncGen",
                       .clsid = CLSID_FMFuncGen,
                       .dispatch = fm::guid("{46482E65-5C9E-11D3-ABF8-0050DA0D35AC}"),
                       .events = fm::guid("{46482E66-5C9E-11D3-ABF8-0050DA0D35AC}"),
                       .prog_id = "FMMATHCTRL.FMFuncGenCtrl.1",
                       .user_type_name = "FMFuncGen Control",
                       .misc_status = kMiscStatus,
                       .toolbox_bitmap = 25,
                       .help_context = 69,
                       .about_text = "FMFuncGen Control, Version 3.0",
                       .pages = {CLSID_CFMFuncGenPropPage},
                       .create = &fm::create_instance<CFMFuncGenCtrl>,
                       .dispatch_table = &CFMFuncGenCtrl::dispatch_table,
                       .event_table = &CFMFuncGenCtrl::event_table},
          ControlEntry{.name = "FMRandom",
                       .clsid = CLSID_FMRandom,
                       .dispatch = fm::guid("{46482E35-5C9E-11D3-ABF8-0050DA0D35AC}"),
                       .events = fm::guid("{46482E36-5C9E-11D3-ABF8-0050DA0D35AC}"),
                       .prog_id = "FMMATHCTRL.FMRandomCtrl.1",
                       .user_type_name = "FMRandom Control",
                       .misc_status = kMiscStatus,
                       .toolbox_bitmap = 13,
                       .help_context = 63,
                       .about_text = "FMRandom Control, Version 3.0",
                       .pages = {CLSID_CFMRandomPropPage},
                       .create = &fm::create_instance<CFMRandomCtrl>,
                       .dispatch_table = &CFMRandomCtrl::dispatch_table,
                       .event_table = &CFMRandomCtrl::event_table},
          ControlEntry{.name = "Formula",
                       .clsid = CLSID_Formula,
                       .dispatch = fm::guid("{46482EB1-5C9E-11D3-ABF8-0050DA0D35AC}"),
                       .events = fm::guid("{46482EB2-5C9E-11D3-ABF8-0050DA0D35AC}"),
                       .prog_id = "FMMATHCTRL.FormulaCtrl.1",
                       .user_type_name = "Formula Control",
                       .misc_status = kMiscStatus,
                       .toolbox_bitmap = 74,
                       .help_context = 74,
                       .about_text = "Formula Control, Version 3.0",
                       .pages = {CLSID_CFormulaPropPage},
                       .create = &fm::create_instance<CFormulaCtrl>,
                       .dispatch_table = &CFormulaCtrl::dispatch_table,
                       .event_table = &CFormulaCtrl::event_table},
          // A class object only: neither in the type library nor registered.
          ControlEntry{.name = "FLHistogram",
                       .clsid = CLSID_FLHistogram,
                       .dispatch = fm::guid("{46482E61-5C9E-11D3-ABF8-0050DA0D35AC}"),
                       .events = fm::guid("{46482E62-5C9E-11D3-ABF8-0050DA0D35AC}"),
                       .prog_id = "FMMATHCTRL.FLHistogramCtrl.1",
                       .user_type_name = "Histogram Control",
                       .registered = false,
                       .in_type_library = false,
                       .toolbox_bitmap = 574,
                       .help_context = 574,
                       .about_text = "FLHistogram Control, Version 3.0",
                       .pages = {CLSID_CFMHistogramPropPage},
                       .create = &fm::create_instance<CFMHistogramCtrl>,
                       .dispatch_table = &CFMHistogramCtrl::dispatch_table,
                       .event_table = &CFMHistogramCtrl::event_table},
          ControlEntry{.name = "FMAdd",
                       .clsid = CLSID_FMAdd,
                       .dispatch = fm::guid("{46482E2D-5C9E-11D3-ABF8-0050DA0D35AC}"),
                       .events = fm::guid("{46482E2E-5C9E-11D3-ABF8-0050DA0D35AC}"),
                       .prog_id = "FMMATHCTRL.FMAddCtrl.1",
                       .user_type_name = "FMAdd Control",
                       .misc_status = kMiscStatus,
                       .toolbox_bitmap = 51,
                       .help_context = 51,
                       .about_text = "FMAdd Control, Version 3.0",
                       .pages = {CLSID_CFMAddPropPage},
                       .create = &fm::create_instance<CFMAddCtrl>,
                       .dispatch_table = &CFMAddCtrl::dispatch_table,
                       .event_table = &CFMAddCtrl::event_table},
          ControlEntry{.name = "FMSubtract",
                       .clsid = CLSID_FMSubtract,
                       .dispatch = fm::guid("{46482E39-5C9E-11D3-ABF8-0050DA0D35AC}"),
                       .events = fm::guid("{46482E3A-5C9E-11D3-ABF8-0050DA0D35AC}"),
                       .prog_id = "FMMATHCTRL.FMSubtractCtrl.1",
                       .user_type_name = "FMSubtract Control",
                       .misc_status = kMiscStatus,
                       .toolbox_bitmap = 66,
                       .help_context = 66,
                       .about_text = "FMSubtract Control, Version 3.0",
                       .pages = {CLSID_CFMSubtractPropPage},
                       .create = &fm::create_instance<CFMSubtractCtrl>,
                       .dispatch_table = &CFMSubtractCtrl::dispatch_table,
                       .event_table = &CFMSubtractCtrl::event_table},
          ControlEntry{.name = "FMMultiply",
                       .clsid = CLSID_FMMultiply,
                       .dispatch = fm::guid("{46482E3D-5C9E-11D3-ABF8-0050DA0D35AC}"),
                       .events = fm::guid("{46482E3E-5C9E-11D3-ABF8-0050DA0D35AC}"),
                       .prog_id = "FMMATHCTRL.FMMultiplyCtrl.1",
                       .user_type_name = "FMMultiply Control",
                       .misc_status = kMiscStatus,
                       .toolbox_bitmap = 61,
                       .help_context = 61,
                       .about_text = "FMMultiply Control, Version 3.0",
                       .pages = {CLSID_CFMMultiplyPropPage},
                       .create = &fm::create_instance<CFMMultiplyCtrl>,
                       .dispatch_table = &CFMMultiplyCtrl::dispatch_table,
                       .event_table = &CFMMultiplyCtrl::event_table},
          ControlEntry{.name = "FMDivide",
                       .clsid = CLSID_FMDivide,
                       .dispatch = fm::guid("{46482E45-5C9E-11D3-ABF8-0050DA0D35AC}"),
                       .events = fm::guid("{46482E46-5C9E-11D3-ABF8-0050DA0D35AC}"),
                       .prog_id = "FMMATHCTRL.FMDivideCtrl.1",
                       .user_type_name = "FMDivide Control",
                       .misc_status = kMiscStatus,
                       .toolbox_bitmap = 56,
                       .help_context = 56,
                       .about_text = "FMDivide Control, Version 3.0",
                       .pages = {CLSID_CFMDividePropPage},
                       .create = &fm::create_instance<CFMDivideCtrl>,
                       .dispatch_table = &CFMDivideCtrl::dispatch_table,
                       .event_table = &CFMDivideCtrl::event_table},
          ControlEntry{.name = "FMModulus",
                       .clsid = CLSID_FMModulus,
                       .dispatch = fm::guid("{46482E41-5C9E-11D3-ABF8-0050DA0D35AC}"),
                       .events = fm::guid("{46482E42-5C9E-11D3-ABF8-0050DA0D35AC}"),
                       .prog_id = "FMMATHCTRL.FMModulusCtrl.1",
                       .user_type_name = "FMModulus Control",
                       .misc_status = kMiscStatus,
                       .toolbox_bitmap = 59,
                       .help_context = 59,
                       .about_text = "FMModulus Control, Version 3.0",
                       .pages = {CLSID_CFMModulusPropPage},
                       .create = &fm::create_instance<CFMModulusCtrl>,
                       .dispatch_table = &CFMModulusCtrl::dispatch_table,
                       .event_table = &CFMModulusCtrl::event_table},
          ControlEntry{.name = "FMEquality",
                       .clsid = CLSID_FMEquality,
                       .dispatch = fm::guid("{46482E05-5C9E-11D3-ABF8-0050DA0D35AC}"),
                       .events = fm::guid("{46482E06-5C9E-11D3-ABF8-0050DA0D35AC}"),
                       .prog_id = "FMMATHCTRL.FMEqualityCtrl.1",
                       .user_type_name = "FMEquality Control",
                       .misc_status = kMiscStatus,
                       .toolbox_bitmap = 2,
                       .help_context = 2,
                       .about_text = "FMEquality Control, Version 3.0",
                       .pages = {CLSID_CFMEqualityPropPage},
                       .create = &fm::create_instance<CFMEqualityCtrl>,
                       .dispatch_table = &CFMEqualityCtrl::dispatch_table,
                       .event_table = &CFMEqualityCtrl::event_table},
          ControlEntry{.name = "FMNotEqual",
                       .clsid = CLSID_FMNotEqual,
                       .dispatch = fm::guid("{46482EA9-5C9E-11D3-ABF8-0050DA0D35AC}"),
                       .events = fm::guid("{46482EAA-5C9E-11D3-ABF8-0050DA0D35AC}"),
                       .prog_id = "FMMATHCTRL.FMNotEqualCtrl.1",
                       .user_type_name = "FMNotEqual Control",
                       .misc_status = kMiscStatus,
                       .toolbox_bitmap = 10,
                       .help_context = 10,
                       .about_text = "FMNotEqual Control, Version 3.0",
                       .pages = {CLSID_CFMNotEqualPropPage},
                       .create = &fm::create_instance<CFMNotEqualCtrl>,
                       .dispatch_table = &CFMNotEqualCtrl::dispatch_table,
                       .event_table = &CFMNotEqualCtrl::event_table},
          ControlEntry{.name = "FMGreaterThan",
                       .clsid = CLSID_FMGreaterThan,
                       .dispatch = fm::guid("{46482E09-5C9E-11D3-ABF8-0050DA0D35AC}"),
                       .events = fm::guid("{46482E0A-5C9E-11D3-ABF8-0050DA0D35AC}"),
                       .prog_id = "FMMATHCTRL.FMGreaterThanCtrl.1",
                       .user_type_name = "FMGreaterThan Control",
                       .misc_status = kMiscStatus,
                       .toolbox_bitmap = 3,
                       .help_context = 3,
                       .about_text = "FMGreaterThan Control, Version 3.0",
                       .pages = {CLSID_CFMGreaterThanPropPage},
                       .create = &fm::create_instance<CFMGreaterThanCtrl>,
                       .dispatch_table = &CFMGreaterThanCtrl::dispatch_table,
                       .event_table = &CFMGreaterThanCtrl::event_table},
          ControlEntry{.name = "FMGreaterThanEqual",
                       .clsid = CLSID_FMGreaterThanEqual,
                       .dispatch = fm::guid("{46482EA1-5C9E-11D3-ABF8-0050DA0D35AC}"),
                       .events = fm::guid("{46482EA2-5C9E-11D3-ABF8-0050DA0D35AC}"),
                       .prog_id = "FMMATHCTRL.FMGreaterThanEqualCtrl.1",
                       .user_type_name = "FMGreaterThanEqual Control",
                       .misc_status = kMiscStatus,
                       .toolbox_bitmap = 11,
                       .help_context = 11,
                       .about_text = "FMGreaterThanEqual Control, Version 3.0",
                       .pages = {CLSID_CFMGreaterThanEqualPropPage},
                       .create = &fm::create_instance<CFMGreaterThanEqualCtrl>,
                       .dispatch_table = &CFMGreaterThanEqualCtrl::dispatch_table,
                       .event_table = &CFMGreaterThanEqualCtrl::event_table},
          ControlEntry{.name = "FMLessThan",
                       .clsid = CLSID_FMLessThan,
                       .dispatch = fm::guid("{46482E0D-5C9E-11D3-ABF8-0050DA0D35AC}"),
                       .events = fm::guid("{46482E0E-5C9E-11D3-ABF8-0050DA0D35AC}"),
                       .prog_id = "FMMATHCTRL.FMLessThanCtrl.1",
                       .user_type_name = "FMLessThan Control",
                       .misc_status = kMiscStatus,
                       .toolbox_bitmap = 4,
                       .help_context = 4,
                       .about_text = "FMLessThan Control, Version 3.0",
                       .pages = {CLSID_CFMLessThanPropPage},
                       .create = &fm::create_instance<CFMLessThanCtrl>,
                       .dispatch_table = &CFMLessThanCtrl::dispatch_table,
                       .event_table = &CFMLessThanCtrl::event_table},
          ControlEntry{.name = "FMLessThanEqual",
                       .clsid = CLSID_FMLessThanEqual,
                       .dispatch = fm::guid("{46482EA5-5C9E-11D3-ABF8-0050DA0D35AC}"),
                       .events = fm::guid("{46482EA6-5C9E-11D3-ABF8-0050DA0D35AC}"),
                       .prog_id = "FMMATHCTRL.FMLessThanEqualCtrl.1",
                       .user_type_name = "FMLessThanEqual Control",
                       .misc_status = kMiscStatus,
                       .toolbox_bitmap = 12,
                       .help_context = 12,
                       .about_text = "FMLessThanEqual Control, Version 3.0",
                       .pages = {CLSID_CFMLessThanEqualPropPage},
                       .create = &fm::create_instance<CFMLessThanEqualCtrl>,
                       .dispatch_table = &CFMLessThanEqualCtrl::dispatch_table,
                       .event_table = &CFMLessThanEqualCtrl::event_table},
          // The base's own factory writes nothing at registration.
          ControlEntry{.name = "FMBaseMath",
                       .clsid = CLSID_FMBaseMathCtrl,
                       .dispatch = fm::guid("{4E06A389-E143-4E4E-9B0C-AD64F56EC9F7}"),
                       .events = fm::guid("{5D8111C5-E2E6-4F76-9CDA-75C634AD3196}"),
                       .prog_id = "FMMATHCTRL.FMBaseMathCtrl.1",
                       .user_type_name = "FMBaseMath Control",
                       .registered = false,
                       .in_type_library = false,
                       .pages = {CLSID_FMBaseMathPropPage},
                       .create = &fm::create_instance<CFMBaseMathClassCtrl>,
                       .dispatch_table = &CFMBaseMathClassCtrl::dispatch_table,
                       .event_table = &CFMBaseMathClassCtrl::event_table},
      }, skeleton_controls()), array_control_entries()),
      join(join(std::vector<PageEntry>{
          PageEntry{CLSID_CFIRFilterPropPage, "fmVI.FIRFilterPropPage.1", "FIR Filter Property Page", true,
                    &create_page<CFIRFilterPropPage>},
          PageEntry{CLSID_CNOPPropPage, "FMMATHCTRL.NOPPropPage.1", "No Properties", true,
                    &create_page<CNOPPropPage>},
          PageEntry{CLSID_CFMHistogramPropPage, "FMMATHCTRL.FMHistogramPropPage.1", "Histogram Property Page", true,
                    &create_page<CFMHistogramPropPage>},
          PageEntry{CLSID_CFMFuncGenPropPage, "FMMATHCTRL.FMFuncGenPropPage.1", "FMFuncGen Property Page", true,
                    &create_page<CFMFuncGenPropPage>},
          PageEntry{CLSID_CFMRandomPropPage, "FMMATHCTRL.FMRandomPropPage.1", "FMRandom Property Page", true,
                    &create_page<CFMRandomPropPage>},
          PageEntry{CLSID_CFormulaPropPage, "FMMATHCTRL.FormulaPropPage.1", "Formula Property Page", true,
                    &create_page<CFormulaPropPage>},
          PageEntry{CLSID_CFMAddPropPage, "FMMATHCTRL.FMAddPropPage.1", "FMAdd Property Page", true,
                    &create_page<CFMAddPropPage>},
          PageEntry{CLSID_CFMSubtractPropPage, "FMMATHCTRL.FMSubtractPropPage.1", "FMSubtract Property Page", true,
                    &create_page<CFMAddPropPage>},
          PageEntry{CLSID_CFMMultiplyPropPage, "FMMATHCTRL.FMMultiplyPropPage.1", "FMMultiply Property Page", true,
                    &create_page<CFMAddPropPage>},
          PageEntry{CLSID_CFMDividePropPage, "FMMATHCTRL.FMDividePropPage.1", "FMDivide Property Page", true,
                    &create_page<CFMDividePropPage>},
          PageEntry{CLSID_CFMModulusPropPage, "FMMATHCTRL.FMModulusPropPage.1", "FMModulus Property Page", true,
                    &create_page<CFMModulusPropPage>},
          PageEntry{CLSID_CFMEqualityPropPage, "FMMATHCTRL.FMEqualityPropPage.1", "FMEquality Property Page", true,
                    &create_page<ComparisonPage<0>>},
          PageEntry{CLSID_CFMNotEqualPropPage, "FMMATHCTRL.FMNotEqualPropPage.1", "FMNotEqual Property Page", true,
                    &create_page<ComparisonPage<1>>},
          PageEntry{CLSID_CFMGreaterThanPropPage, "FMMATHCTRL.FMGreaterThanPropPage.1", "FMGreaterThan Property Page",
                    true,
                    &create_page<ComparisonPage<2>>},
          PageEntry{CLSID_CFMGreaterThanEqualPropPage, "FMMATHCTRL.FMGreaterThanEqualPropPage.1", "FMGreaterThanEqual Property Page",
                    true,
                    &create_page<ComparisonPage<3>>},
          PageEntry{CLSID_CFMLessThanPropPage, "FMMATHCTRL.FMLessThanPropPage.1", "FMLessThan Property Page", true,
                    &create_page<ComparisonPage<4>>},
          PageEntry{CLSID_CFMLessThanEqualPropPage, "FMMATHCTRL.FMLessThanEqualPropPage.1", "FMLessThanEqual Property Page",
                    true,
                    &create_page<ComparisonPage<5>>},
          PageEntry{CLSID_FMBaseMathPropPage, "FMMATHCTRL.FMBaseMathPropPage.1", "FMBaseMath Property Page", true,
                    &create_page<CFMBaseMathPropPage>},
      }, skeleton_pages()), array_page_entries()));
  // Hands out a reference to the one static table, so references to it stay good until the module
  // shuts down. The CLSIDs, interface GUIDs and program names in it are what containers and saved
  // documents use to find a block. Changing one cuts existing users off from the class, whereas
  // the C++ class names behind .create can change freely.
  return table;
}

// Gives access to the module's deliverable without the caller having to know the class table type.
// The first call may also be the one that builds the whole table, so its cost and any exception
// from building it can surface here.
const fm::Deliverable& fmmath_deliverable() { return fmmath_classes().deliverable(); }

// ---- The base class's tables -----------------------------------------------------------------------------------

const fm::DispatchTable& CFMBaseMathClassCtrl::dispatch_table() {
  // Holds the protocol members alone, because this class declares no properties or methods for
  // clients. protocol_members is instantiated with the concrete class, as in the FIR filter block,
  // so that the member entries are bound to it. The name must match the FMBaseMath entry above,
  // not the C++ class name or the name in its CLSID constant. That entry is looked up like the
  // others although it is marked as neither registered nor in the type library.
  static const fm::DispatchTable table =
      fmmath_classes().dispatch_table("FMBaseMath", protocol_members<CFMBaseMathClassCtrl>());
  // The static is complete by the time it is returned. Its initializer calls fmmath_classes()
  // first, so the class table is finished earlier and, as statics are destroyed in reverse order,
  // is still there when this one is destroyed at shutdown.
  return table;
}

// Like the FIR filter's event table, it consists of the protocol's events and nothing more. An
// event added for this class alone would have to be joined in here, while one added to
// protocol_events() reaches the blocks that build their table from it, this one included.
const fm::EventTable& CFMBaseMathClassCtrl::event_table() {
  // The same name string as in dispatch_table and control_class. The compiler cannot check that
  // the three agree or that an entry of that name exists, so a renamed entry means changing all
  // three by hand.
  static const fm::EventTable table = fmmath_classes().event_table("FMBaseMath", protocol_events());
  return table;
}

// The third of the lookups by name. It passes no members or events, because what it needs is
// already in the class table's entry: to change the block's identity, page or texts, edit the
// entry, not this function.
const fm::ctl::ControlClass& CFMBaseMathClassCtrl::control_class() {
  // A static, like the two tables before it, so all instances of the block share one description
  // and the lookup by name happens once, not for each control created.
  static const fm::ctl::ControlClass c = fmmath_classes().control_class("FMBaseMath");
  return c;
}

}  // namespace fmmath
