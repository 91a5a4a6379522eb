// FmMathCtrl's class table: every class of the file, its identities and how it registers.
#include "math/blocks/FmMathClasses.h"

#include "math/blocks/AnalysisCtrls.h"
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

template <class Page>
HRESULT create_page(const IID& riid, void** ppv) {
  return fm::create_instance<Page>(riid, ppv);
}

const fm::TypeLibDesc& library_of() { return fmmath_classes().library(); }

template <class E>
std::vector<E> join(std::vector<E> a, std::vector<E> b) {
  for (E& e : b) a.push_back(std::move(e));
  return a;
}

}  // namespace

const fmclasses::ClassTable& fmmath_classes() {
  using fmclasses::ControlEntry;
  using fmclasses::PageEntry;
  static const fmclasses::ClassTable table(
      "FmMathCtrl", LIBID_FMMATHCTRLLib, 1, 1, "FMMATHCTRLLib", &library_of,
      join(std::vector<ControlEntry>{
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
      }, skeleton_controls()),
      join(std::vector<PageEntry>{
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
          PageEntry{CLSID_FMBaseMathPropPage, "FMMATHCTRL.FMBaseMathPropPage.1", "FMBaseMath Property Page", true,
                    &create_page<CFMBaseMathPropPage>},
      }, skeleton_pages()));
  return table;
}

const fm::Deliverable& fmmath_deliverable() { return fmmath_classes().deliverable(); }

// ---- The base class's tables -----------------------------------------------------------------------------------

const fm::DispatchTable& CFMBaseMathClassCtrl::dispatch_table() {
  static const fm::DispatchTable table =
      fmmath_classes().dispatch_table("FMBaseMath", protocol_members<CFMBaseMathClassCtrl>());
  return table;
}

const fm::EventTable& CFMBaseMathClassCtrl::event_table() {
  static const fm::EventTable table = fmmath_classes().event_table("FMBaseMath", protocol_events());
  return table;
}

const fm::ctl::ControlClass& CFMBaseMathClassCtrl::control_class() {
  static const fm::ctl::ControlClass c = fmmath_classes().control_class("FMBaseMath");
  return c;
}

}  // namespace fmmath
