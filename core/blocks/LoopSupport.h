// What the looping blocks share: their entry on the loop stack, made so that a test can refuse it; the run of a
// block that loops inside its own run (DoLoop, ForLoop); and the blocks that signal the innermost loop (Break,
// Yield).
#pragma once

#include <cstdint>
#include <memory>

#include "core/blocks/FMBaseCtrl.h"
#include "core/client/LoopEntry.h"
#include "core/client/LoopStackClient.h"

namespace fmcore {

// A running loop's entry; null when it cannot be allocated (the loop then reports E_OUTOFMEMORY).
std::unique_ptr<fm::LoopEntry> make_loop_entry();

// The next `count` loop entries cannot be allocated.
void fail_loop_entries_for_test(int count);

// A block that loops inside its own run: RunBlock (a handler's cancel ends the run), the passes on a loop-stack
// entry, then the report and ControlOut. LoopIndex, YieldInterval and Break are its members.
template <class T>
class LoopBlock : public Block<T> {
 public:
  HRESULT get_LoopIndex(LONG* out) {
    *out = m_loop_index;
    return S_OK;
  }
  // A handler may move the index; the next pass continues from there.
  HRESULT put_LoopIndex(LONG value) {
    m_loop_index = value;
    this->SetModifiedFlag();
    return S_OK;
  }
  HRESULT get_YieldInterval(LONG* out) {
    *out = m_yield_interval;
    return S_OK;
  }
  HRESULT put_YieldInterval(LONG value) {
    m_yield_interval = value < 0 ? 1 : value;
    this->SetModifiedFlag();
    return S_OK;
  }
  HRESULT put_Break(const VARIANT&) {
    m_break_requested = TRUE;
    return S_OK;
  }

 protected:
  explicit LoopBlock(LONG numberOfGroups) : Block<T>(numberOfGroups) { this->m_is_loop = TRUE; }

  // The passes, each behind loop_ends() and followed by pump_after_pass().
  virtual void run_passes(fm::LoopEntry& entry) = 0;

  void ExecuteBlock() override {
    typename Block<T>::RunGuard run(*this);
    if (!run) return;
    this->m_status_code = 0;
    this->m_status_text = kNoErrors;
    this->m_cancel_block = FALSE;
    m_break_requested = FALSE;
    if (!this->FireRunBlock()) return;
    fm::LoopStackClientRef client;
    if (fm::LoopStackApplicationQuit()) return;
    if (auto entry = make_loop_entry()) {
      run_passes(*entry);
    } else {
      this->FireBlockEvent(EVENT_ValidateGroup, LONG{1});
      this->m_status_code = E_OUTOFMEMORY;
    }
    if (fm::LoopStackApplicationQuit()) return;  // a quitting application hears nothing more
    this->ReportStatus(this->self_dispatch());
    this->FireBlockEvent(EVENT_ControlOut);
  }

  // Before a pass: a cancel, a Break, the application's quit or a Break block ends the loop.
  bool loop_ends(fm::LoopEntry& entry) const {
    return this->m_cancel_block || m_break_requested || fm::LoopStackApplicationQuit() || entry.ShouldTerminate();
  }
  // After a pass: messages every YieldInterval passes by `count`, else when a Yield block asked.
  void pump_after_pass(std::int64_t count, fm::LoopEntry& entry) {
    if (m_yield_interval != 0 && count % m_yield_interval == 0) this->PumpMessages();
    else if (entry.ShouldYield()) this->PumpMessages();
  }

  LONG m_loop_index = 0;
  LONG m_yield_interval = 1;
  BOOL m_break_requested = FALSE;
};

// A block that tells the innermost running loop one thing (Signal) and passes control on; no status of its own and
// no ErrorOut.
template <class T, void (*Signal)(), LONG HelpContext>
class LoopSignalBlock : public Block<T> {
 public:
  void DoPropExchange(fm::ctl::PropExchange& px) override {
    fm::ctl::ExchangeVersion(px, 1, 1);
    CFMBaseCtrl::DoPropExchange(px);
  }

 protected:
  LoopSignalBlock() : Block<T>(1) { this->m_help_context_id = HelpContext; }

  void ExecuteBlock() override {
    typename Block<T>::RunGuard run(*this);
    if (!run) return;
    this->m_cancel_block = FALSE;
    if (!this->FireRunBlock()) return;
    Signal();
    this->FireBlockEvent(EVENT_ControlOut);
  }

  void OnResetState() override {
    CFMBaseCtrl::OnResetState();
    this->m_help_context_id = HelpContext;
  }
};

}  // namespace fmcore
