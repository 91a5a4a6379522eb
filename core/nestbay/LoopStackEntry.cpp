// The loop entry and its member table.
#include "core/nestbay/LoopStackEntry.h"

namespace nestbay {

const fm::DispatchTable& CLoopStackEntry::dispatch_table() {
  using M = fm::Members<CLoopStackEntry>;
  // Built once, on the first call. Late-bound callers may keep the numbers 1 to 4, so they must
  // stay with their methods; VT_EMPTY marks a method without a result.
  static const fm::DispatchTable table(IID_ILoopStackEntry, "ILoopStackEntry",
                                       {
                                           M::method<&CLoopStackEntry::ShouldTerminate, VT_I4>("ShouldTerminate", 1),
                                           M::method<&CLoopStackEntry::ShouldYield, VT_I4>("ShouldYield", 2),
                                           M::method<&CLoopStackEntry::TerminateLoop, VT_EMPTY>("TerminateLoop", 3),
                                           M::method<&CLoopStackEntry::YieldLoop, VT_EMPTY>("YieldLoop", 4),
                                       });
  return table;
}

// Reading does not clear the flag, so a loop that asks again still gets 1.
HRESULT CLoopStackEntry::ShouldTerminate(LONG* pbTerminate) {
  if (!pbTerminate) return E_POINTER;
  *pbTerminate = m_terminate;
  return S_OK;
}

HRESULT CLoopStackEntry::ShouldYield(LONG* pbYield) {
  if (!pbYield) return E_POINTER;
  *pbYield = m_yield;
  // A request is answered once: two YieldLoop calls before a test give 1, then 0.
  m_yield = 0;
  return S_OK;
}

// Sets a flag and stops nothing itself; the loop ends when it next asks ShouldTerminate.
HRESULT CLoopStackEntry::TerminateLoop() {
  m_terminate = 1;
  return S_OK;
}

HRESULT CLoopStackEntry::YieldLoop() {
  m_yield = 1;
  return S_OK;
}

HRESULT CLoopStackEntry::InterfaceSupportsErrorInfo(const IID& riid) {
  // S_FALSE, a success code, is the standard "no" here.
  return riid == IID_ILoopStackEntry ? S_OK : S_FALSE;
}

}  // namespace nestbay
