// The sink on the hosted web view's events: each one becomes the block's state and its own event (BrowserCtrl's
// On... handlers), with the view's by-reference arguments passed on as they are.
#pragma once

#include <memory>

#include "platform/com/Events.h"

namespace fmbrowser {

class BrowserCtrl;

class BrowserEventSink {
 public:
  // Connected to the view's events; null when the view has none to give.
  static std::unique_ptr<BrowserEventSink> connect(IUnknown* view, BrowserCtrl& block);

 private:
  explicit BrowserEventSink(BrowserCtrl& block) : m_block(block) {}
  void OnEvent(DISPID dispid, DISPPARAMS* params);

  BrowserCtrl& m_block;
  fm::EventConnection m_connection;
};

}  // namespace fmbrowser
