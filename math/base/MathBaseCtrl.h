// CFMBaseMathCtrl, the second-generation component base: the re-entry guard and the decision to run live here,
// a block does its work first and the status report then fires RunBlock, the data or validity event, ErrorOut,
// ErrorOccurred and ControlOut; a block runs only once a Wire has marked it Wired, and at design time its input
// puts notify the container instead.
//
// The math deliverable's numbering, cancel and event order are one BaseProfile; the system, string, dialog and
// spreadsheet deliverables pass their own.
//
//   class FFTCtrl final : public fmmath::MathBlock<FFTCtrl> {
//    public:
//     static const fm::DispatchTable& dispatch_table();     // own members + fmmath::protocol_members<FFTCtrl>()
//     static const fm::EventTable& event_table();
//     static const fm::ctl::ControlClass& control_class();
//     FFTCtrl() : MathBlock(2) { m_help_context_id = 513; }
//     HRESULT put_Value(const VARIANT& v);   // store, SetModifiedFlag(), ReportPropertyChange(1), InputPut(1)
//    protected:
//     LONG GroupOfDispid(DISPID dispid) override;
//     BOOL CanRun() override { return AmbientUserMode(); }
//     void ExecuteBlock() override;          // ClearStatus(); work; ReportStatus(self_dispatch());
//   };
#pragma once

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

#include "core/client/BlockProtocol.h"
#include "core/client/ErrorServiceClient.h"
#include "core/client/LoopStackClient.h"
#include "platform/ctl/Control.h"

namespace fmmath {

// The protocol's DISPIDs: members and events.
struct ProtocolNumbering {
  DISPID ControlIn = 0x10001;
  DISPID StatusCode = 0x10002;
  DISPID InvalidProperty = 0x10003;
  DISPID CancelBlock = 0x10004;
  DISPID ShowHelp = 0x10005;
  DISPID QuickHelp = 0x10006;
  DISPID ShowPropertyPages = 0x10007;
  DISPID PropertyValid = 0x10008;
  DISPID FlowmeshInfo = 0x10009;

  DISPID ControlOut = 1;
  DISPID StatusReady = 2;
  DISPID RunBlock = 3;
  DISPID InvalidateGroup = 4;
  DISPID ErrorOut = 5;
  DISPID ValidateGroup = 100;
  DISPID ErrorOccurred = 101;
};

// Where ErrorOut falls in a report.
enum class ReportOrder {
  // RunBlock (status 0), StatusReady or ValidateGroup(1), ErrorOut, ErrorOccurred, ControlOut
  ResultFirst,
  // RunBlock (status 0), ErrorOut, then StatusReady, or ErrorOccurred and ValidateGroup(1), then ControlOut
  ErrorOutFirst,
};

// What differs between the deliverables that carry this base.
struct BaseProfile {
  ProtocolNumbering numbering;
  std::vector<LONG> cancel_groups{0};  // ValidateGroup of a cancelled run, in order
  ReportOrder order = ReportOrder::ResultFirst;
  LONG no_memory_code = E_OUTOFMEMORY;  // the status of a construction that cannot allocate its group flags
  bool divide_by_zero_text = true;      // 0x80071F40 without a system text reads "Divide by zero error"
};

// FmMathCtrl's profile.
const BaseProfile& math_profile();

// A copy of value stored into `into`; `into` keeps what it held when the copy fails.
HRESULT copy_value(fm::Variant& into, const VARIANT& value);

// The protocol events of a profile, by what they mean.
enum class Event { ControlOut, StatusReady, RunBlock, InvalidateGroup, ErrorOut, ValidateGroup, ErrorOccurred };

using fm::block::kDefaultHelpContext;
using fm::block::kDefaultInstallPath;
using fm::block::kErrorLogKey;
using fm::block::kInstallPathKey;
using fm::block::kNoErrors;
using fm::block::kUnknownError;
inline constexpr const char* kDivideByZeroError = "Divide by zero error";

class CFMBaseMathCtrl : public fm::ctl::ControlBase, public fm::BlockProtocol<CFMBaseMathCtrl> {
  friend class fm::BlockProtocol<CFMBaseMathCtrl>;

 public:
  // ---- Protocol handlers (declared in each block's table by protocol_members); the rest are shared ----------
  HRESULT put_CancelBlock(LONG value);
  HRESULT put_PropertyValid(LONG dispidProperty, VARIANT_BOOL valid);
  HRESULT get_FlowmeshInfo(const VARIANT& varIndex, VARIANT* out);

  // ---- State a container or a test may read ------------------------------------------------------------------
  LONG status_code() const { return m_status_code; }
  const std::string& status_text() const { return m_status_text; }
  const std::string& install_path() const { return m_install_path; }
  LONG group_count() const { return static_cast<LONG>(m_groups.size()); }
  bool busy() const { return m_busy_count.load() != 0; }
  bool wired() const { return m_wired != FALSE; }
  const BaseProfile& profile() const { return m_profile; }

  // A text a Boolean operation is about to use, in place: a leading decimal integer (strtol's reading) makes it
  // VT_I4; otherwise it is VT_BOOL, FALSE for "" and "false" (trimmed, any case), TRUE for any other text.
  // Values that are not VT_BSTR are left alone.
  static void VariantToBool(VARIANT& value);

  // Sets a window's border by a style number (0 none ... 4 static and client edge); nothing without a window.
  static void ApplyBorderStyle(HWND window, int style);

 protected:
  // numberOfGroups counts ControlIn as group 1.
  CFMBaseMathCtrl(LONG numberOfGroups, const BaseProfile& profile);
  ~CFMBaseMathCtrl() override;

  // ---- The base's virtual operations, in slot order ----------------------------------------------------------
  virtual void ResetProtocolState();
  // The 1-based input group of an input DISPID, 0 for none; the base knows ControlIn (group 1).
  virtual LONG GroupOfDispid(DISPID dispid);
  // The block's work and its report; empty in the base.
  virtual void ExecuteBlock() {}
  // Runs the block once every group is valid, it may run and it is Wired; drops a nested run.
  virtual BOOL TryRunBlock();
  // Most blocks answer the ambient user mode, so they never run at design time.
  virtual BOOL CanRun() { return TRUE; }
  virtual void Reserved(LONG) {}
  // The design-time picture: a bitmap of the deliverable stretched over the bounds.
  virtual void DrawBitmap(HDC dc, const RECT& bounds, const RECT& invalid, int bitmapId);

  // ---- Operations for blocks ---------------------------------------------------------------------------------
  // Records the validity of the input with this DISPID and reacts: runs, or declares the outputs valid or stale.
  void SetGroupValid(DISPID dispid, BOOL valid);
  // A value input's put: a copy stored (the old value kept when it cannot be made), the settings marked, the
  // change reported, then the arrival.
  HRESULT PutInput(fm::Variant& input, const VARIANT& value, DISPID dispid);
  // An option's put: stored, the settings marked, the change reported; no arrival.
  HRESULT PutOption(bool& option, VARIANT_BOOL value, DISPID dispid);
  // The put of a value that is no input (an output, a kept setting): a copy stored, the settings marked.
  HRESULT PutValue(fm::Variant& into, const VARIANT& value);
  // The design-time notice of a changed bound property; nothing at run time.
  void ReportPropertyChange(DISPID dispid) { BoundPropertyChangedAtDesignTime(dispid); }
  // The start of every run.
  void ClearStatus() {
    m_status_code = 0;
    m_status_text = kNoErrors;
  }
  // For blocks whose RunBlock follows the work.
  void ReportStatus(IDispatch* pObject);
  // For blocks that fired RunBlock themselves before their work.
  void ReportComparisonStatus(IDispatch* pObject);
  // The events of a report after RunBlock: the cancel groups when CancelBlock is set, else the profile's order
  // from ErrorOut or StatusReady to ControlOut.
  void FireReportEvents(IDispatch* pObject);
  // The status text for the code (system text for a negative code) and the report to the error service.
  void ResolveStatusText();
  void ReportToErrorService();
  // An event to every sink, each behind the application-quit test; arguments as the event declares them.
  // InputPut, PumpMessages and LogErrorToFile are the shared ones.
  template <class... Args>
  void FireBlockEvent(Event event, Args&&... args) {
    BlockProtocol::FireBlockEvent(event_dispid(event), std::forward<Args>(args)...);
  }
  DISPID event_dispid(Event event) const;

  // ---- The control base's hooks ------------------------------------------------------------------------------
  // The control's own items, then the tag. A block exchanges its version (1.1) first and its own items after.
  void DoPropExchange(fm::ctl::PropExchange& px) override;
  void OnResetState() override;
  bool ContinueFiring() override;
  std::string AboutText() const override;

  void events_ready() { m_events_ready = true; }

  // ---- State, as the protocol names it -----------------------------------------------------------------------
  std::vector<LONG> m_groups;   // InputGroupFlags: 1 = valid
  BOOL m_wired = FALSE;
  LONG m_status_code = 0;
  std::string m_status_text;
  VARIANT_BOOL m_control_in = 1;
  BOOL m_control_in_wired = FALSE;
  LONG m_cancel_block = FALSE;
  LONG m_help_context_id = kDefaultHelpContext;
  std::string m_install_path;
  std::atomic<long> m_busy_count{0};
  fm::ErrorServiceClient m_error_service;
  BOOL m_input_arrived = FALSE;
  BOOL m_control_in_arrived = FALSE;
  fm::Variant m_designer_tag;

 private:
  DISPID control_in_dispid() const { return m_profile.numbering.ControlIn; }
  fm::block::HelpProvider help_provider() const;
  void exchange_tag(fm::ctl::PropExchange& px);
  bool all_groups_valid() const { return fm::block::all_groups_valid(m_groups); }
  void fire_cancel_groups();
  const BaseProfile& m_profile;
  bool m_events_ready = false;
};

// ---- Declaring a block -----------------------------------------------------------------------------------------

// The base bound to one block class T (its tables and class facts).
template <class T>
class MathBlock : public fm::BoundBlock<T, CFMBaseMathCtrl> {
 protected:
  explicit MathBlock(LONG numberOfGroups, const BaseProfile& profile = math_profile())
      : fm::BoundBlock<T, CFMBaseMathCtrl>(numberOfGroups, profile) {}
};

// One class of a block family: the family's base (bound to the class) and the class's own three tables.
#define FM_MATH_CLASS(Class, ...)                          \
  class Class final : public __VA_ARGS__ {                 \
   public:                                                 \
    static const fm::DispatchTable& dispatch_table();      \
    static const fm::EventTable& event_table();            \
    static const fm::ctl::ControlClass& control_class();   \
  };

// The protocol's members for the table of block T, in a profile's numbering.
template <class T>
fm::MemberList protocol_members(const ProtocolNumbering& n = math_profile().numbering) {
  using M = fm::Members<T>;
  using B = CFMBaseMathCtrl;
  return {
      M::template prop<&B::get_ControlIn, &B::put_ControlIn, VT_VARIANT>("ControlIn", n.ControlIn),
      M::template prop<&B::get_StatusCode, &B::put_StatusCode, VT_I4>("StatusCode", n.StatusCode),
      M::template put<&B::put_InvalidProperty, VT_I4>("InvalidProperty", n.InvalidProperty),
      M::template get<&B::get_CancelBlock, VT_BOOL>("CancelBlock", n.CancelBlock),
      M::template put<&B::put_CancelBlock, VT_I4>("CancelBlock", n.CancelBlock),
      M::template method<&B::ShowHelp, VT_EMPTY>("ShowHelp", n.ShowHelp),
      M::template method<&B::QuickHelp, VT_EMPTY>("QuickHelp", n.QuickHelp),
      M::template method<&B::ShowPropertyPages, VT_BOOL>("ShowPropertyPages", n.ShowPropertyPages),
      M::template prop<&B::get_PropertyValid, &B::put_PropertyValid, VT_BOOL, VT_I4>("PropertyValid",
                                                                                   n.PropertyValid),
      M::template prop<&B::get_FlowmeshInfo, &B::put_FlowmeshInfo, VT_VARIANT, VT_VARIANT>("FlowmeshInfo",
                                                                                         n.FlowmeshInfo),
      fm::ctl::Stock<T>::AboutBox(),
  };
}

// The seven events in a profile's numbering.
std::vector<fm::EventDecl> protocol_events(const ProtocolNumbering& n = math_profile().numbering);

// ---- Seams -----------------------------------------------------------------------------------------------------

// The next constructions of a block cannot allocate their input-group flags.
void fail_group_allocations_for_test(int count);

// Help: HTML Help's "display by context number" on <install path>\Flowmesh.chm. Without a provider help is
// silently not shown.
using fm::block::HelpProvider;
using fm::block::HH_HELP_CONTEXT;
void set_help_provider(HelpProvider provider);

}  // namespace fmmath
