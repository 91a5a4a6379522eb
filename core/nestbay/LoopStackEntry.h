// CLoopStackEntry: one running loop's two requests, `terminate` (stays set) and `yield` (consumed when read).
#pragma once

#include "core/nestbay/DualObject.h"
#include "core/nestbay/LoopStackInterfaces.h"
#include "platform/com/ErrorInfo.h"

namespace nestbay {

class CLoopStackEntry final : public DualObject<CLoopStackEntry, ILoopStackEntry, ISupportErrorInfo> {
 public:
  static const fm::DispatchTable& dispatch_table();

  HRESULT ShouldTerminate(LONG* pbTerminate) override;
  HRESULT ShouldYield(LONG* pbYield) override;
  HRESULT TerminateLoop() override;
  HRESULT YieldLoop() override;

  HRESULT InterfaceSupportsErrorInfo(const IID& riid) override;

 private:
  LONG m_terminate = 0;
  LONG m_yield = 0;
};

}  // namespace nestbay
