// CDVBaseCtrl, the component base of the FmDaq blocks: the protocol state of a block that talks to a board
// (BlockRunState, BoardRunState), FmDaq's numbering of the protocol's members and events, the status report that
// tells board codes from system codes, the board codes after which data is still delivered, the sample-array
// builders and the count-to-volts conversion.
//
// A block reads like its member table, its handlers, then its run:
//
//   class AnalogInScanCtrl final : public fmdaq::Block<AnalogInScanCtrl> {
//    public:
//     static const fm::DispatchTable& dispatch_table();    // fmdaq::block_dispatch_table<T>("AnalogInScan", {...})
//     static const fm::EventTable& event_table();          // fmdaq::block_event_table("AnalogInScan", {own events})
//     static const fm::ctl::ControlClass& control_class(); // fmdaq::block_control_class("AnalogInScan")
//     AnalogInScanCtrl() : Block(9) { ... fmErrHandling(0, 0); }
//    protected:
//     LONG GroupOfDispid(DISPID) override;  BOOL CanRun() override;  void ExecuteBlock() override;
//   };
#pragma once

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

#include "core/client/BlockProtocol.h"
#include "core/client/ErrorServiceClient.h"
#include "core/client/LoopStackClient.h"
#include "daq/blocks/FmDaqClasses.h"
#include "platform/com/SafeArray.h"
#include "platform/ctl/Control.h"

namespace fmdaq {

enum ProtocolDispid : DISPID {
  DISPID_ControlIn = 0x10001,
  DISPID_Board = 0x10002,
  DISPID_BoardName = 0x10003,
  DISPID_CancelBlock = 0x10004,
  DISPID_InvalidProperty = 0x10005,
  DISPID_StatusCode = 0x10006,
  DISPID_ShowHelp = 0x10007,
  DISPID_QuickHelp = 0x10008,
  DISPID_ShowPropertyPages = 0x10009,
  DISPID_PropertyValid = 0x1000A,
  DISPID_FlowmeshInfo = 0x1000B,
};

// The events of every FmDaq block; a block's own events take 6, 7, ...
enum BlockEvent : DISPID {
  EVENT_ControlOut = 1,
  EVENT_StatusReady = 2,
  EVENT_RunBlock = 3,
  EVENT_InvalidateGroup = 4,  // (I4 nGroup)
  EVENT_ErrorOut = 5,         // (IDispatch pObject, I4 nErrorCode, BSTR bstrErrorString)
  EVENT_ValidateGroup = 0x64, // (I4 nGroup)
  EVENT_ErrorOccurred = 0x65, // (I4 nErrorCode, BSTR bstrErrorString)
};

using fm::block::kDefaultHelpContext;
using fm::block::kDefaultInstallPath;
using fm::block::kErrorLogKey;
using fm::block::kInstallPathKey;
using fm::block::kNoErrors;
using fm::block::kUnknownError;
inline constexpr const char* kConfigMissingText = "fm.cfg is missing";
inline constexpr LONG kBoardCodeMark = 0x0F000000;
inline constexpr LONG kOutOfMemory = static_cast<LONG>(0x8007000E);
inline constexpr LONG kInvalidData = static_cast<LONG>(0x8007000D);
inline constexpr LONG kInvalidPropertyValue = static_cast<LONG>(0x800A017C);

// The board codes after which a block still delivers its data.
bool IsNonFatal(LONG code);

// The protocol state, constructed with the number of input groups.
class BlockRunState {
 public:
  explicit BlockRunState(LONG numberOfGroups);
  virtual ~BlockRunState() = default;

  virtual BOOL TryRunBlock() = 0;
  virtual void ExecuteBlock() {}
  virtual void GuardedRun() {}
  virtual void DrawBitmap(HDC, const RECT&, int) {}
  virtual void ResetProtocolState() {}
  virtual BOOL CanRun() { return TRUE; }
  virtual float CountToFloat(WORD count) { return static_cast<float>(count); }

  LONG group_count() const { return static_cast<LONG>(m_groups.size()); }
  bool all_groups_valid() const;

 protected:
  BOOL m_wired = FALSE;
  std::vector<LONG> m_groups;  // InputGroupFlags: 1 = valid
  bool m_groups_allocated = true;
  BOOL m_control_in_wired = FALSE;
  VARIANT_BOOL m_control_in = 1;
  LONG m_help_context_id = kDefaultHelpContext;
  std::string m_install_path;
  std::atomic<long> m_busy_count{0};
  BOOL m_input_arrived = FALSE;
  BOOL m_control_in_arrived = FALSE;
};

class BoardRunState : public BlockRunState {
 public:
  using BlockRunState::BlockRunState;
  void ResetProtocolState() override {
    m_board = 0;
    m_status_code = 0;
    m_cancel_block = FALSE;
  }

 protected:
  LONG m_board = 0;
  LONG m_status_code = 0;
  BOOL m_cancel_block = FALSE;
  std::string m_status_text = kNoErrors;
};

class CDVBaseCtrl : public fm::ctl::ControlBase, public BoardRunState, public fm::BlockProtocol<CDVBaseCtrl> {
  friend class fm::BlockProtocol<CDVBaseCtrl>;

 public:
  // ---- Protocol handlers (the rest are shared) ----------------------------------------------------------------
  HRESULT get_Board(LONG* out);
  HRESULT put_Board(LONG value);
  HRESULT get_BoardName(BSTR* out);
  HRESULT put_CancelBlock(VARIANT_BOOL value);
  HRESULT put_PropertyValid(LONG dispid, VARIANT_BOOL valid);
  HRESULT get_FlowmeshInfo(const VARIANT& index, VARIANT* out);

  LONG status_code() const { return m_status_code; }
  const std::string& status_text() const { return m_status_text; }
  const std::string& install_path() const { return m_install_path; }
  bool busy() const { return m_busy_count.load() != 0; }

  // ---- The second base's operations ---------------------------------------------------------------------------
  BOOL TryRunBlock() override;
  void GuardedRun() override;

 protected:
  explicit CDVBaseCtrl(LONG numberOfGroups);
  ~CDVBaseCtrl() override;

  // ---- Own virtual operations ---------------------------------------------------------------------------------
  virtual void SetGroupValid(DISPID dispid, BOOL valid);
  // The 1-based input group of a DISPID, 0 for none: ControlIn 1, Board 2.
  virtual LONG GroupOfDispid(DISPID dispid);
  virtual void OnPropertyChanged(DISPID) {}

  // ---- Operations for blocks ----------------------------------------------------------------------------------
  void ReportStatus(IDispatch* sender);
  // A refused property value: the dispatch exception at design time, a status report in run mode.
  HRESULT PutError(LONG code, std::string_view message);
  // Arrays of samples: S_OK, or 0x8007000E with `out` null and `var` untouched.
  HRESULT SamplesToArray1D(VARTYPE vt, LONG n, const WORD* buffer, SAFEARRAY** out, VARIANT* var);
  HRESULT SamplesToArray2D(VARTYPE vt, LONG channels, LONG n, const WORD* buffer, SAFEARRAY** out, VARIANT* var);
  HRESULT FloatsToArray1D(VARTYPE vt, LONG n, const float* buffer, SAFEARRAY** out, VARIANT* var);
  HRESULT FloatsToArray2D(VARTYPE vt, LONG channels, LONG n, const float* buffer, SAFEARRAY** out, VARIANT* var);
  // The board's conversion of a count to volts: the board's fixed A/D range, else `range`.
  float BoardCountToVolts(LONG board, LONG range, WORD count);
  // FireBlockEvent, InputPut, PumpMessages and LogErrorToFile are the shared ones.

  void DoPropExchange(fm::ctl::PropExchange& px) override;
  void OnResetState() override;
  bool ContinueFiring() override;
  std::string AboutText() const override;
  void OnHelp() override { ShowHelp(); }
  void events_ready();

  fm::ErrorServiceClient m_error_service;
  fm::Variant m_designer_tag;
  BOOL m_is_loop = FALSE;

 private:
  DISPID control_in_dispid() const { return DISPID_ControlIn; }
  fm::block::HelpProvider help_provider() const;
  template <class Source>
  HRESULT build_array(VARTYPE vt, LONG channels, LONG n, bool two_d, const Source* buffer, SAFEARRAY** out,
                      VARIANT* var);
  void exchange_tag(fm::ctl::PropExchange& px);
  bool m_events_ready = false;
};

template <class T>
class Block : public fm::BoundBlock<T, CDVBaseCtrl> {
 protected:
  explicit Block(LONG numberOfGroups) : fm::BoundBlock<T, CDVBaseCtrl>(numberOfGroups) {}
};

template <class T>
fm::MemberList protocol_members() {
  using M = fm::Members<T>;
  using B = CDVBaseCtrl;
  return {
      M::template prop<&B::get_ControlIn, &B::put_ControlIn, VT_VARIANT>("ControlIn", DISPID_ControlIn),
      M::template prop<&B::get_Board, &B::put_Board, VT_I4>("Board", DISPID_Board),
      M::template get<&B::get_BoardName, VT_BSTR>("BoardName", DISPID_BoardName),
      M::template prop<&B::get_CancelBlock, &B::put_CancelBlock, VT_BOOL>("CancelBlock", DISPID_CancelBlock),
      M::template put<&B::put_InvalidProperty, VT_I4>("InvalidProperty", DISPID_InvalidProperty),
      M::template prop<&B::get_StatusCode, &B::put_StatusCode, VT_I4>("StatusCode", DISPID_StatusCode),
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

using fm::block::make_block_dispatch_table;
template <class T>
fm::DispatchTable block_dispatch_table(std::string_view name, fm::MemberList own,
                                       DISPID default_member = DISPID_UNKNOWN) {
  return fmdaq_classes().dispatch_table(name, fm::join({std::move(own), protocol_members<T>()}), default_member);
}

std::vector<fm::EventDecl> protocol_events();
fm::EventTable block_event_table(std::string_view name, std::vector<fm::EventDecl> own);
fm::ctl::ControlClass block_control_class(std::string_view name);

// Seam: the next constructions of a block cannot allocate their input-group flags.
void fail_group_allocations_for_test(int count);

using fm::block::HelpProvider;
using fm::block::HH_HELP_CONTEXT;
void set_help_provider(HelpProvider provider);

}  // namespace fmdaq
