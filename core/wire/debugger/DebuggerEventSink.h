// A sink the debugger connects to a control's default source interface (a block's real control, the display
// control): every event goes to one handler.
#pragma once

#include <functional>

#include "core/wire/WireEventSink.h"

namespace fm::wire {

class DebuggerEventSink final : public SourceEventSink {
 public:
  using Handler = std::function<void(DISPID dispid, DISPPARAMS* params)>;
  DebuggerEventSink(IUnknown* control, Handler handler);

  HRESULT Invoke(DISPID dispid, const IID& riid, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                 UINT*) override;

 protected:
  void forget() override { m_handler = nullptr; }

 private:
  Handler m_handler;
};

}  // namespace fm::wire
