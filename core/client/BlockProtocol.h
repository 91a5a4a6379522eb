// The part of the block protocol that every block base answers the same way: ControlIn, StatusCode,
// InvalidProperty, help, property pages, PropertyValid's read, FlowmeshInfo, event firing behind the quit test and
// the error log. Each base keeps its own numbering, its own PropertyValid put, its run rule and its report order.
//
//   class CFMBaseCtrl : public fm::ctl::ControlBase, public fm::BlockProtocol<CFMBaseCtrl> {
//     friend class fm::BlockProtocol<CFMBaseCtrl>;
//     DISPID control_in_dispid() const;   // what InvalidProperty and ControlIn's put mark
//     HelpProvider help_provider() const; // the deliverable's own
//     ...                                 // m_groups, m_wired, m_control_in ..., SetGroupValid, GroupOfDispid
//   };
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/client/LoopStackClient.h"
#include "platform/com/Dispatch.h"
#include "platform/com/TypeInfo.h"
#include "platform/com/Variant.h"
#include "platform/ctl/Control.h"

namespace fm {

namespace block {

inline constexpr LONG kDefaultHelpContext = 10000;
inline constexpr const char* kNoErrors = "No Errors";
inline constexpr const char* kUnknownError = "Unknown error";
inline constexpr const char* kDefaultInstallPath = "c:\\FM\\Flowmesh";
inline constexpr const char* kInstallPathKey = "SOFTWARE\\Brightwell\\Flowmesh";
inline constexpr const char* kErrorLogKey = "SOFTWARE\\Brightwell Inc.\\Flowmesh";
inline constexpr LONG kSystemOutOfMemory = 14;  // ERROR_OUTOFMEMORY
inline constexpr LONG kDefaultSizeTwips = 240;  // 16 pixels

// Help: HTML Help's "display by context number" on <install path>\Flowmesh.chm. Each deliverable keeps its own
// provider; without one help is silently not shown.
using HelpProvider = void (*)(HWND owner, const std::string& path, UINT command, DWORD_PTR data);
inline constexpr UINT HH_HELP_CONTEXT = 15;
void show_help(HelpProvider provider, const std::string& install_path, LONG context_id);

// The system's text for a code without its trailing white space and line ends.
std::optional<std::string> system_text(DWORD code);

// A VT_BOOL carrying the stored value as it is (1 for a flag the block set itself).
void store_raw_bool(VARIANT* out, LONG value);

// The install folder from the registry, or the default.
std::string read_install_path();

// The input-group flags, all valid. False, with no flags, when they cannot be allocated; a positive `failing`
// (a test seam) is counted down and fails this allocation.
bool allocate_groups(std::vector<LONG>& groups, LONG count, int& failing);
bool all_groups_valid(const std::vector<LONG>& groups);

// Appends one line to the error log: "%s, %s, %i, %s\n" (time, name, code, text); nothing is reported when it
// cannot be written.
void log_error_to_file(std::string_view displayName, LONG code, std::string_view text);

// The seven protocol events under a base's numbering.
struct EventNumbering {
  DISPID ControlOut, StatusReady, RunBlock, InvalidateGroup, ErrorOut, ValidateGroup, ErrorOccurred;
};
std::vector<EventDecl> protocol_events(const EventNumbering& n);

// A block's dispatch table: its own members first, then the protocol's, under "_D<name>".
DispatchTable make_block_dispatch_table(const IID& iid, std::string_view name, MemberList own, MemberList protocol,
                                        DISPID default_member);

}  // namespace block

// What the FlowmeshInfo index means.
enum class FlowmeshInfoIndex : LONG {
  DefaultWidth = 1,
  DefaultHeight = 2,
  IsLoop = 3,
  HasInitialValue = 4,
  ControlInWired = 5,
  Wired = 6,
  HasRunTimeUi = 7,
  DesignerTag = 8,
};

// The VT_BOOL payloads a base answers FlowmeshInfo 3 to 7 with.
struct FlowmeshInfoFlags {
  LONG is_loop;
  LONG has_initial_value;
  LONG control_in_wired;
  LONG wired;
  LONG has_run_time_ui;
};

// The shared handlers, bound to the base that derives from it (and befriends it).
template <class Base>
class BlockProtocol {
 public:
  HRESULT get_ControlIn(VARIANT* out) {
    block::store_raw_bool(out, self().m_control_in);
    return S_OK;
  }

  // An arrival counts whether or not the value converts; the put never marks the settings modified.
  HRESULT put_ControlIn(const VARIANT& value) {
    Base& b = self();
    Variant flag;
    if (SUCCEEDED(VariantChangeType(&flag, &value, 0, VT_BOOL))) b.m_control_in = flag.boolVal;
    b.m_input_arrived = TRUE;
    b.m_control_in_arrived = TRUE;
    b.SetGroupValid(b.control_in_dispid(), TRUE);
    return S_OK;
  }

  HRESULT get_StatusCode(LONG* out) {
    *out = self().m_status_code;
    return S_OK;
  }

  HRESULT put_StatusCode(LONG value) {
    self().m_status_code = value;
    self().SetModifiedFlag();
    return S_OK;
  }

  HRESULT get_CancelBlock(VARIANT_BOOL* out) {
    *out = self().m_cancel_block ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }

  HRESULT put_InvalidProperty(LONG dispid) {
    Base& b = self();
    if (dispid == b.control_in_dispid()) b.m_control_in_wired = TRUE;
    b.SetGroupValid(dispid, FALSE);
    b.m_wired = TRUE;
    return S_OK;
  }

  HRESULT ShowHelp() {
    block::show_help(self().help_provider(), self().m_install_path, self().m_help_context_id);
    return S_OK;
  }

  HRESULT QuickHelp() { return ShowHelp(); }

  HRESULT ShowPropertyPages(VARIANT_BOOL* out) {
    *out = self().OpenPropertyFrame() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }

  // A DISPID outside every group counts as valid.
  HRESULT get_PropertyValid(LONG dispidProperty, VARIANT_BOOL* out) {
    Base& b = self();
    const LONG g = b.GroupOfDispid(dispidProperty);
    const bool valid = g < 1 || g > static_cast<LONG>(b.m_groups.size()) ||
                       b.m_groups[static_cast<std::size_t>(g - 1)] != 0;
    *out = valid ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }

  // ControlInWired and Wired take the VT_BOOL as given, DesignerTag a copy; the other indexes are read-only.
  HRESULT put_FlowmeshInfo(const VARIANT& varIndex, const VARIANT& value) {
    Base& b = self();
    Variant index;
    if (FAILED(VariantChangeType(&index, &varIndex, 0, VT_I4))) return S_OK;
    switch (static_cast<FlowmeshInfoIndex>(index.lVal)) {
      case FlowmeshInfoIndex::ControlInWired:
      case FlowmeshInfoIndex::Wired: {
        Variant flag;
        if (FAILED(VariantChangeType(&flag, &value, 0, VT_BOOL))) return S_OK;
        (static_cast<FlowmeshInfoIndex>(index.lVal) == FlowmeshInfoIndex::ControlInWired ? b.m_control_in_wired
                                                                                        : b.m_wired) = flag.boolVal;
        return S_OK;
      }
      case FlowmeshInfoIndex::DesignerTag: {
        Variant copy;
        const HRESULT hr = copy.copy_from(value);
        if (SUCCEEDED(hr)) b.m_designer_tag = std::move(copy);
        return hr;
      }
      default:
        return S_OK;
    }
  }

 protected:
  // FlowmeshInfo's read with the base's own flags; an index that does not convert gives VT_EMPTY.
  HRESULT answer_flowmesh_info(const VARIANT& varIndex, VARIANT* out, const FlowmeshInfoFlags& flags) {
    Variant index;
    if (FAILED(VariantChangeType(&index, &varIndex, 0, VT_I4))) return S_OK;
    switch (static_cast<FlowmeshInfoIndex>(index.lVal)) {
      using enum FlowmeshInfoIndex;
      case DefaultWidth:
      case DefaultHeight:
        out->vt = VT_I4;
        out->lVal = block::kDefaultSizeTwips;
        return S_OK;
      case IsLoop: block::store_raw_bool(out, flags.is_loop); return S_OK;
      case HasInitialValue: block::store_raw_bool(out, flags.has_initial_value); return S_OK;
      case ControlInWired: block::store_raw_bool(out, flags.control_in_wired); return S_OK;
      case Wired: block::store_raw_bool(out, flags.wired); return S_OK;
      case HasRunTimeUi: block::store_raw_bool(out, flags.has_run_time_ui); return S_OK;
      case DesignerTag: return VariantCopy(out, &self().m_designer_tag);
      default: return S_OK;
    }
  }

  // An event to every sink, each behind the application-quit test; nothing during construction, when no
  // connection exists yet.
  template <class... Args>
  void FireBlockEvent(DISPID dispid, Args&&... args) {
    if (!self().m_events_ready) return;
    LoopStackClientRef hold;
    self().FireEvent(dispid, std::forward<Args>(args)...);
  }

  // The end of an input put, after the value is stored and the settings marked modified.
  void InputPut(DISPID dispid) {
    self().m_input_arrived = TRUE;
    self().SetGroupValid(dispid, TRUE);
  }

  // One YieldBlock of the loop-stack service.
  void PumpMessages() { LoopStackYieldBlock(); }

  void LogErrorToFile(std::string_view displayName, LONG code, std::string_view text) {
    block::log_error_to_file(displayName, code, text);
  }

 private:
  Base& self() { return static_cast<Base&>(*this); }
};

// A block base bound to one block class T (its tables and class facts), the way the control base binds a control.
template <class T, class Base>
class BoundBlock : public Base {
 protected:
  template <class... Args>
  explicit BoundBlock(Args&&... args) : Base(std::forward<Args>(args)...) {
    this->make_points();
    this->events_ready();
  }
  const DispatchTable& table() const override { return T::dispatch_table(); }
  const EventTable& events() const override { return T::event_table(); }
  const ctl::ControlClass& klass() const override { return T::control_class(); }
  void* dispatch_self() override { return static_cast<T*>(this); }
};

}  // namespace fm
