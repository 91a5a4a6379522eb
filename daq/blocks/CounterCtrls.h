// The counter blocks: each holds the arguments of one board counter call as properties and makes that call when
// it runs. The reading blocks (CounterRead, CounterFreqIn) call first and then fire RunBlock and their data
// event; the writing blocks fire RunBlock first, so a handler can still change what is written or cancel.
// One class template over a table of the six blocks.
#pragma once

#include <array>

#include "daq/blocks/BlockClassMacros.h"
#include "daq/blocks/PointSupport.h"

namespace fmdaq {

enum class CounterKind { Read, FreqIn, Load, Config8254, Config9513, Init9513 };

struct CounterProperty {
  const char* name;
  LONG group;      // 0: an output, no group
  LONG load_default;
  LONG new_value;  // what a new or reset block holds
};

struct CounterSpec {
  const char* block;
  LONG groups;
  LONG help_context;
  std::vector<CounterProperty> properties;  // DISPIDs 1, 2, ...
  const char* method;                       // DISPID properties + 1
  DISPID method_returns;                    // 0: returns nothing
  DISPID default_member;                    // 0: none
};

const CounterSpec& counter_spec(CounterKind kind);

template <CounterKind K>
class CounterCtrl final : public PointBlock<CounterCtrl<K>> {
 public:
  enum Event : DISPID { EVENT_DataReady = 6 };
  static constexpr bool kReading = K == CounterKind::Read || K == CounterKind::FreqIn;

  FM_DAQ_TABLES

  CounterCtrl();

  template <DISPID D>
  HRESULT get_P(LONG* out) {
    *out = m_v[D];
    return S_OK;
  }
  template <DISPID D>
  HRESULT put_P(LONG value) {
    return put_property(D, value);
  }
  HRESULT Run(LONG* out);
  HRESULT RunNoResult();

  LONG value(DISPID d) const { return m_v[static_cast<std::size_t>(d)]; }

 protected:
  LONG GroupOfDispid(DISPID dispid) override;
  void ExecuteBlock() override;
  void DoPropExchange(fm::ctl::PropExchange& px) override;

 private:
  friend class PointBlock<CounterCtrl<K>>;
  HRESULT put_property(DISPID dispid, LONG value);
  void set_defaults();
  LONG call_board();

  std::array<LONG, 12> m_v{};  // by DISPID
};

using CounterReadCtrl = CounterCtrl<CounterKind::Read>;
using CounterFreqInCtrl = CounterCtrl<CounterKind::FreqIn>;
using CounterLoadCtrl = CounterCtrl<CounterKind::Load>;
using Ctr8254ConfigCtrl = CounterCtrl<CounterKind::Config8254>;
using Ctr9513ConfigCtrl = CounterCtrl<CounterKind::Config9513>;
using Ctr9513InitCtrl = CounterCtrl<CounterKind::Init9513>;

extern template class CounterCtrl<CounterKind::Read>;
extern template class CounterCtrl<CounterKind::FreqIn>;
extern template class CounterCtrl<CounterKind::Load>;
extern template class CounterCtrl<CounterKind::Config8254>;
extern template class CounterCtrl<CounterKind::Config9513>;
extern template class CounterCtrl<CounterKind::Init9513>;

}  // namespace fmdaq
