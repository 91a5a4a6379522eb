// CFMBaseCtrl, the first-generation component base of the FmCore blocks: input-group validity, the protocol's
// members (ControlIn, StatusCode, CancelBlock, InvalidProperty, PropertyValid, FlowmeshInfo, help, pages),
// status reports, event firing behind the application-quit test, the designer's tag and the construction log.
//
// A block reads like its member table, then its handlers, then its run:
//
//   class UserCtrl final : public fmcore::Block<UserCtrl> {
//    public:
//     static const fm::DispatchTable& dispatch_table();     // fmcore::block_dispatch_table<UserCtrl>("User", {...})
//     static const fm::EventTable& event_table();           // fmcore::block_event_table("User")
//     static const fm::ctl::ControlClass& control_class();  // fmcore::block_control_class("User")
//     UserCtrl() : Block(2) { m_help_context_id = 157; }
//     HRESULT put_Value(const VARIANT& v);                  // store, SetModifiedFlag(), InputPut(1)
//    protected:
//     LONG GroupOfDispid(DISPID dispid) override;           // 1 -> 2, else the base's
//     void ExecuteBlock() override;                          // RunGuard run(*this); if (!run) return; ...
//   };
#pragma once

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

#include "core/blocks/FmCoreClasses.h"
#include "core/client/BlockProtocol.h"
#include "core/client/ErrorServiceClient.h"
#include "core/client/LoopStackClient.h"
#include "platform/ctl/Control.h"

namespace fmcore {

// The protocol's members in FmCore's numbering; a block's own members take 1, 2, 3 ...
enum ProtocolDispid : DISPID {
  DISPID_ControlIn = 0x10001,
  DISPID_StatusCode = 0x10002,
  DISPID_CancelBlock = 0x10003,
  DISPID_InvalidProperty = 0x10004,
  DISPID_ShowHelp = 0x10005,
  DISPID_QuickHelp = 0x10006,
  DISPID_ShowPropertyPages = 0x10007,
  DISPID_PropertyValid = 0x10008,
  DISPID_FlowmeshInfo = 0x10009,
};

// The events of every FmCore block.
enum BlockEvent : DISPID {
  EVENT_ControlOut = 1,
  EVENT_StatusReady = 2,
  EVENT_RunBlock = 3,
  EVENT_InvalidateGroup = 4,   // (I4 nGroup)
  EVENT_ErrorOut = 5,          // (IDispatch pObject, I4 nErrorCode, BSTR bstrErrorString)
  EVENT_ValidateGroup = 6,     // (I4 nGroup)
  EVENT_ErrorOccurred = 7,     // (I4 nErrorCode, BSTR bstrErrorString)
};

using fm::FlowmeshInfoIndex;
using fm::block::kDefaultHelpContext;
using fm::block::kDefaultInstallPath;
using fm::block::kErrorLogKey;
using fm::block::kInstallPathKey;
using fm::block::kNoErrors;
using fm::block::kUnknownError;

class CFMBaseCtrl : public fm::ctl::ControlBase, public fm::BlockProtocol<CFMBaseCtrl> {
  friend class fm::BlockProtocol<CFMBaseCtrl>;

 public:
  // ---- Protocol handlers (declared in every block's table by block_dispatch_table); the rest are shared --------
  HRESULT put_CancelBlock(LONG value);
  HRESULT put_PropertyValid(LONG dispidProperty, VARIANT_BOOL valid);
  HRESULT get_FlowmeshInfo(const VARIANT& varIndex, VARIANT* out);

  // ---- State a container or a test may read ------------------------------------------------------------------
  LONG status_code() const { return m_status_code; }
  const std::string& status_text() const { return m_status_text; }
  const std::string& install_path() const { return m_install_path; }
  LONG group_count() const { return static_cast<LONG>(m_groups.size()); }
  bool busy() const { return m_busy_count.load() != 0; }

 protected:
  // numberOfGroups counts ControlIn as group 1.
  explicit CFMBaseCtrl(LONG numberOfGroups);
  ~CFMBaseCtrl() override;

  // ---- The base's virtual operations, in slot order ----------------------------------------------------------
  // Records the validity of the input with this DISPID and reacts: runs, or declares the outputs valid or stale.
  virtual void SetGroupValid(DISPID dispid, BOOL valid);
  virtual void Reserved(LONG) {}
  // The block's run; empty in the base.
  virtual void ExecuteBlock() {}
  // The 1-based input group of an input DISPID, 0 for none; the base knows ControlIn (group 1).
  virtual LONG GroupOfDispid(DISPID dispid);
  // The design-time picture: a bitmap of the deliverable stretched over the bounds.
  virtual void DrawBitmap(HDC dc, const RECT& bounds, const RECT& invalid, int bitmapId);
  virtual void ResetProtocolState();
  virtual BOOL HasRunTimeUi() { return FALSE; }
  virtual BOOL CanRun() { return TRUE; }

  // ---- Operations for blocks ---------------------------------------------------------------------------------
  // Runs the block when every group is valid; clears the arrivals. False when a group is invalid.
  BOOL TryRunBlock();
  // StatusCode to StatusText; the error service (non-zero), then ErrorOut, then ErrorOccurred (non-zero).
  // FireBlockEvent, InputPut, PumpMessages and LogErrorToFile are the shared ones.
  void ReportStatus(IDispatch* pObject);
  // RunBlock; when a handler cancelled the run, ValidateGroup(0) and false: the run ends there.
  bool FireRunBlock() {
    FireBlockEvent(EVENT_RunBlock);
    if (!m_cancel_block) return true;
    FireBlockEvent(EVENT_ValidateGroup, LONG{0});
    return false;
  }

  // The run's re-entry guard: only the outermost run proceeds; the block stays alive throughout.
  //   RunGuard run(*this);
  //   if (!run) return;
  class RunGuard {
   public:
    explicit RunGuard(CFMBaseCtrl& block) : m_block(block), m_self(block.self_dispatch()) {
      m_runs = ++block.m_busy_count == 1;
    }
    ~RunGuard() { --m_block.m_busy_count; }
    RunGuard(const RunGuard&) = delete;
    RunGuard& operator=(const RunGuard&) = delete;
    explicit operator bool() const { return m_runs; }

   private:
    CFMBaseCtrl& m_block;
    fm::ComPtr<IDispatch> m_self;
    bool m_runs;
  };

  // ---- The control base's hooks ------------------------------------------------------------------------------
  // The control's own items, then the tag. A block exchanges its version first and its own items after:
  //   ExchangeVersion(px, 1, 1); CFMBaseCtrl::DoPropExchange(px); PX_Long(px, "Start", m_start, 1);
  void DoPropExchange(fm::ctl::PropExchange& px) override;
  void OnResetState() override;
  bool ContinueFiring() override;
  std::string AboutText() const override;
  // F1 on the control window opens the block's help topic.
  void OnHelp() override { ShowHelp(); }

  // Called once the connection points exist (by Block<T>).
  void events_ready() { m_events_ready = true; }

  // ---- State, as the protocol names it -----------------------------------------------------------------------
  std::vector<LONG> m_groups;          // InputGroupFlags: 1 = valid
  BOOL m_control_in_wired = FALSE;     // the raw value: 1 when the block set it, what a put gave otherwise
  VARIANT_BOOL m_control_in = 1;       // the value last put
  LONG m_status_code = 0;
  LONG m_cancel_block = FALSE;
  BOOL m_wired = FALSE;
  std::string m_status_text;
  LONG m_help_context_id = kDefaultHelpContext;
  std::string m_install_path;
  fm::ErrorServiceClient m_error_service;
  BOOL m_has_initial_value = FALSE;
  BOOL m_is_loop = FALSE;
  BOOL m_input_arrived = FALSE;
  BOOL m_control_in_arrived = FALSE;
  fm::Variant m_designer_tag;
  std::atomic<long> m_busy_count{0};

 private:
  DISPID control_in_dispid() const { return DISPID_ControlIn; }
  fm::block::HelpProvider help_provider() const;
  void exchange_tag(fm::ctl::PropExchange& px);
  bool m_events_ready = false;
};

// ---- Declaring a block -----------------------------------------------------------------------------------------

// The base bound to one block class T (its tables and class facts), the way the control base binds a control.
template <class T>
class Block : public fm::BoundBlock<T, CFMBaseCtrl> {
 protected:
  explicit Block(LONG numberOfGroups) : fm::BoundBlock<T, CFMBaseCtrl>(numberOfGroups) {}
};

// The protocol's members for the table of block T, after the block's own.
template <class T>
fm::MemberList protocol_members() {
  using M = fm::Members<T>;
  using B = CFMBaseCtrl;
  return {
      M::template prop<&B::get_ControlIn, &B::put_ControlIn, VT_VARIANT>("ControlIn", DISPID_ControlIn),
      M::template prop<&B::get_StatusCode, &B::put_StatusCode, VT_I4>("StatusCode", DISPID_StatusCode),
      M::template get<&B::get_CancelBlock, VT_BOOL>("CancelBlock", DISPID_CancelBlock),
      M::template put<&B::put_CancelBlock, VT_I4>("CancelBlock", DISPID_CancelBlock),
      M::template put<&B::put_InvalidProperty, VT_I4>("InvalidProperty", DISPID_InvalidProperty),
      M::template method<&B::ShowHelp, VT_EMPTY>("ShowHelp", DISPID_ShowHelp),
      M::template method<&B::QuickHelp, VT_EMPTY>("QuickHelp", DISPID_QuickHelp),
      M::template method<&B::ShowPropertyPages, VT_BOOL>("ShowPropertyPages", DISPID_ShowPropertyPages),
      M::template prop<&B::get_PropertyValid, &B::put_PropertyValid, VT_BOOL, VT_I4>("PropertyValid",
                                                                                   DISPID_PropertyValid),
      M::template prop<&B::get_FlowmeshInfo, &B::put_FlowmeshInfo, VT_VARIANT, VT_VARIANT>("FlowmeshInfo",
                                                                                         DISPID_FlowmeshInfo),
      fm::ctl::Stock<T>::AboutBox(),
  };
}

// A block's dispatch table: its own members (DISPIDs 1, 2, 3 ...), then the protocol's; default_member is what
// DISPID 0 reaches. block_dispatch_table takes the IID and the "_D" name from the class table, make_... is for a
// block outside it.
using fm::block::make_block_dispatch_table;
template <class T>
fm::DispatchTable block_dispatch_table(std::string_view name, fm::MemberList own,
                                       DISPID default_member = DISPID_UNKNOWN) {
  return fmcore_classes().dispatch_table(name, fm::join({std::move(own), protocol_members<T>()}), default_member);
}

// The seven events, under the block's event IID and "_D<name>Events".
fm::EventTable block_event_table(std::string_view name);
std::vector<fm::EventDecl> protocol_events();

// The registration facts of a block: its coclass in the library, user type name, misc status, bitmap, page.
fm::ctl::ControlClass block_control_class(std::string_view name);

// ---- Seams -----------------------------------------------------------------------------------------------------

// The next constructions of a block cannot allocate their input-group flags.
void fail_group_allocations_for_test(int count);

// Help: HTML Help's "display by context number" on <install path>\Flowmesh.chm. The provider is absent until
// one is installed; then help is silently not shown.
using fm::block::HelpProvider;
using fm::block::HH_HELP_CONTEXT;
void set_help_provider(HelpProvider provider);

}  // namespace fmcore
