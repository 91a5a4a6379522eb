// LoopStackManager: every instance works on the one process-wide stack and quit flag (LoopStack).
#pragma once

#include "core/nestbay/DualObject.h"
#include "core/nestbay/LoopStackInterfaces.h"

namespace nestbay {

class LoopStackManager final : public DualObject<LoopStackManager, ILoopStackManager2> {
 public:
  static const fm::DispatchTable& dispatch_table();

  HRESULT Add(ILoopStackEntry** ppILoopStackEntry) override;
  HRESULT Remove(ILoopStackEntry* pILoopStackEntry) override;
  HRESULT TerminateInnermostLoop() override;
  HRESULT YieldInnermostLoop() override;
  HRESULT SetApplicationQuit() override;
  HRESULT DidApplicationQuit(LONG* pbDidAppQuit) override;
  HRESULT ResetApplicationQuit() override;
  HRESULT YieldBlock() override;

 private:
  // Late-bound forms: the result VARIANT gets a reference of its own; Remove takes the entry as IDispatch.
  HRESULT dispatch_add(IDispatch** entry);
  HRESULT dispatch_remove(IDispatch* entry);
};

}  // namespace nestbay
