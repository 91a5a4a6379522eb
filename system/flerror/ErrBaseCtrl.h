// CErrBaseCtrl, FlError's own older component base: input groups, ControlIn, Wired and the run guard, but no
// StatusCode, no error-service client and no group events. Its run is a hook (ExecuteBlock) the block overrides;
// a ControlIn put goes straight to ApplyInputs.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "core/client/BlockProtocol.h"
#include "platform/ctl/Control.h"

namespace flerror {

// The protocol's members in FlError's numbering; a block's own members take 1, 2, 3 ...
enum ProtocolDispid : DISPID {
  DISPID_ControlIn = 0x10001,
  DISPID_InvalidProperty = 0x10002,
  DISPID_CancelBlock = 0x10003,
  DISPID_ShowHelp = 0x10004,
  DISPID_QuickHelp = 0x10005,
  DISPID_ShowPropertyPages = 0x10006,
  DISPID_PropertyValid = 0x10007,
  DISPID_FlowmeshInfo = 0x10008,
};

// The base's events; a block's own follow from 6.
enum BaseEvent : DISPID {
  EVENT_ControlOut = 1,
  EVENT_RunBlock = 2,
  EVENT_InvalidateGroup = 3,  // (I4 nGroup), declared, never fired
  EVENT_ErrorOut = 4,         // (IDispatch pObject, I4 nErrorCode, BSTR bstrErrorString), declared, never fired
  EVENT_ValidateGroup = 5,    // (I4 nGroup)
};

// 2880 x 608 twips: the size a designer gives a new block.
inline constexpr LONG kDefaultWidthTwips = 2880;
inline constexpr LONG kDefaultHeightTwips = 608;

class CErrBaseCtrl : public fm::ctl::ControlBase, public fm::BlockProtocol<CErrBaseCtrl> {
  friend class fm::BlockProtocol<CErrBaseCtrl>;

 public:
  // ---- Protocol handlers ------------------------------------------------------------------------------------
  // Stores the value when it converts, counts as an arrival either way, and applies the inputs at once.
  HRESULT put_ControlIn(const VARIANT& value);
  HRESULT put_CancelBlock(LONG value);
  HRESULT put_PropertyValid(LONG dispidProperty, VARIANT_BOOL valid);
  HRESULT get_FlowmeshInfo(const VARIANT& varIndex, VARIANT* out);

  LONG group_count() const { return static_cast<LONG>(m_groups.size()); }
  bool busy() const { return m_busy_count.load() != 0; }

  // Help goes through this provider (none: help is silently not shown).
  static void set_help_provider(fm::block::HelpProvider provider);

 protected:
  explicit CErrBaseCtrl(LONG numberOfGroups);
  ~CErrBaseCtrl() override;

  // ---- The base's virtual operations, in slot order ----------------------------------------------------------
  virtual void DrawBitmap(HDC dc, const RECT& bounds, int bitmapId);
  virtual BOOL CanRun() { return TRUE; }
  virtual BOOL TryRunBlock();
  virtual void ExecuteBlock() {}
  virtual LONG GroupOfDispid(DISPID dispid);
  virtual void ApplyInputs() {}

  // Stores the flag; a valid one runs the block when an input arrived and ControlIn is unwired or has arrived.
  void SetGroupValid(DISPID dispid, BOOL valid);
  // An event to every sink behind the quit test.
  using fm::BlockProtocol<CErrBaseCtrl>::FireBlockEvent;
  using fm::BlockProtocol<CErrBaseCtrl>::InputPut;

  // ---- The control base's hooks ------------------------------------------------------------------------------
  // The control's own items, then the tag; no version of its own.
  void DoPropExchange(fm::ctl::PropExchange& px) override;
  void OnResetState() override;
  bool ContinueFiring() override;
  void OnHelp() override { ShowHelp(); }
  void events_ready() { m_events_ready = true; }

  // ---- State, as the protocol names it -----------------------------------------------------------------------
  std::vector<LONG> m_groups;  // InputGroupFlags: 1 = valid
  BOOL m_wired = FALSE;
  VARIANT_BOOL m_control_in = 1;  // 1 until the first put
  BOOL m_control_in_wired = FALSE;
  LONG m_cancel_block = FALSE;
  LONG m_help_context_id = fm::block::kDefaultHelpContext;
  std::string m_install_path;
  BOOL m_input_arrived = FALSE;
  BOOL m_control_in_arrived = FALSE;
  fm::Variant m_designer_tag;
  std::atomic<long> m_busy_count{0};

 private:
  DISPID control_in_dispid() const { return DISPID_ControlIn; }
  fm::block::HelpProvider help_provider() const;
  bool m_events_ready = false;
};

// The base bound to one block class T (its tables and class facts).
template <class T>
class ErrBlock : public fm::BoundBlock<T, CErrBaseCtrl> {
 protected:
  explicit ErrBlock(LONG numberOfGroups) : fm::BoundBlock<T, CErrBaseCtrl>(numberOfGroups) {}
};

// The protocol's members for the table of block T, after the block's own.
template <class T>
fm::MemberList protocol_members() {
  using M = fm::Members<T>;
  using B = CErrBaseCtrl;
  return {
      M::template prop<&B::get_ControlIn, &B::put_ControlIn, VT_VARIANT>("ControlIn", DISPID_ControlIn),
      M::template put<&B::put_InvalidProperty, VT_I4>("InvalidProperty", DISPID_InvalidProperty),
      M::template get<&B::get_CancelBlock, VT_BOOL>("CancelBlock", DISPID_CancelBlock),
      M::template put<&B::put_CancelBlock, VT_I4>("CancelBlock", DISPID_CancelBlock),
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

// The base's five events, then the block's own.
std::vector<fm::EventDecl> protocol_events(std::vector<fm::EventDecl> own = {});

}  // namespace flerror
