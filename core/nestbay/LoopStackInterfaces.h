// The loop-stack service's interfaces and identifiers, shared by the Nestbay library and every client.
// All three are dual: vtable calls here, and the same methods by DISPID through IDispatch. Flags are longs.
#pragma once

#include "platform/com/Dispatch.h"

inline constexpr CLSID CLSID_LoopStackManager = fm::guid("{C90D9013-5AEB-11D3-B38F-005004787180}");
inline constexpr IID IID_ILoopStackManager = fm::guid("{C90D9012-5AEB-11D3-B38F-005004787180}");
inline constexpr IID IID_ILoopStackManager2 = fm::guid("{C90D9022-5AEB-11D3-B38F-005004787180}");
inline constexpr CLSID CLSID_LoopStackEntry = fm::guid("{C90D9011-5AEB-11D3-B38F-005004787180}");
inline constexpr IID IID_ILoopStackEntry = fm::guid("{C90D9010-5AEB-11D3-B38F-005004787180}");
inline constexpr GUID LIBID_NESTBAYLib = fm::guid("{C90D9003-5AEB-11D3-B38F-005004787180}");

// One running loop: told to end (stays told) or to yield (consumed by the next ShouldYield).
struct ILoopStackEntry : IDispatch {
  static constexpr const IID& iid = IID_ILoopStackEntry;
  using Base = IDispatch;
  virtual HRESULT ShouldTerminate(LONG* pbTerminate) = 0;  // DISPID 1
  virtual HRESULT ShouldYield(LONG* pbYield) = 0;          // DISPID 2
  virtual HRESULT TerminateLoop() = 0;                     // DISPID 3
  virtual HRESULT YieldLoop() = 0;                         // DISPID 4
};

// The process's stack of running loops and its application-quit flag.
// An entry from Add carries one reference shared by the stack and the caller: the caller never releases it, it
// hands it back to Remove.
struct ILoopStackManager : IDispatch {
  static constexpr const IID& iid = IID_ILoopStackManager;
  using Base = IDispatch;
  virtual HRESULT Add(ILoopStackEntry** ppILoopStackEntry) = 0;     // DISPID 1
  virtual HRESULT Remove(ILoopStackEntry* pILoopStackEntry) = 0;    // DISPID 2
  virtual HRESULT TerminateInnermostLoop() = 0;                     // DISPID 3
  virtual HRESULT YieldInnermostLoop() = 0;                         // DISPID 4
  virtual HRESULT SetApplicationQuit() = 0;                         // DISPID 5
  virtual HRESULT DidApplicationQuit(LONG* pbDidAppQuit) = 0;       // DISPID 6
  virtual HRESULT ResetApplicationQuit() = 0;                       // DISPID 7
};

struct ILoopStackManager2 : ILoopStackManager {
  static constexpr const IID& iid = IID_ILoopStackManager2;
  using Base = ILoopStackManager;
  // Dispatches the thread's queued messages until the queue is empty or a quit message is next.
  virtual HRESULT YieldBlock() = 0;                                 // DISPID 8
};
