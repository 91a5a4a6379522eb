// The counter blocks.
#include "daq/blocks/CounterCtrls.h"

#include <utility>

#include "platform/devlib/Devlib.h"

namespace fmdaq {

// Picks a row by the integer value of the kind, so the rows must stay in the order of the
// CounterKind enumerators: Load is 2 and finds the third row. A kind added to the enum needs its
// row at the same position.
const CounterSpec& counter_spec(CounterKind kind) {
  // Property groups start at 3 because the base gives ControlIn group 1 and Board group 2;
  // CounterLoad therefore has 4 groups, with Register in 3 and Value in 4. The last two numbers of
  // a property can differ: CounterNumber of Ctr8254Config loads as 0 but starts as 1 in a new
  // block.
  static const CounterSpec specs[] = {
      {"CounterRead", 3, 314, {{"CounterNumber", 3, 1, 1}, {"Value", 0, 0, 0}}, "Read", 2, 2},
      {"CounterFreqIn", 4, 311,
       {{"SignalSource", 3, 1, 1}, {"GateInterval", 4, 1000, 1000}, {"Count", 0, 0, 0}, {"Frequency", 0, 0, 0}},
       "Measure", 4, 4},
      {"CounterLoad", 4, 312, {{"Register", 3, 1, 1}, {"Value", 4, 1000, 1000}}, "Load", 0, 2},
      {"Ctr8254Config", 4, 317, {{"CounterNumber", 3, 0, 1}, {"Mode", 4, 0, 0}}, "Configure", 0, 0},
      {"Ctr9513Config", 12, 318,
       {{"CounterNumber", 3, 0, 1}, {"GateControl", 4, 0, 0}, {"CountEdge", 5, 0, 0}, {"CountSource", 6, 11, 11},
        {"SpecialGate", 7, 0, 0}, {"Reload", 8, 0, 0}, {"RecycleMode", 9, 0, 0}, {"BCDMode", 10, 0, 0},
        {"CountDirection", 11, 0, 0}, {"OutputControl", 12, 2, 2}},
       "Configure", 0, 4},
      {"Ctr9513Init", 8, 319,
       {{"ChipNumber", 3, 1, 1}, {"FOutDivider", 4, 1, 1}, {"FOutSource", 5, 11, 11}, {"Compare1", 6, 0, 0},
        {"Compare2", 7, 0, 0}, {"TimeOfDay", 8, 0, 0}},
       "Initialize", 0, 1},
  };
  return specs[static_cast<int>(kind)];
}

namespace {

// DISPIDs are template arguments here, so accessors for 1 to 10 are made at compile time and those
// beyond the block's properties are dropped at run time. An eleventh property would need a longer
// index sequence from the caller.
template <class T, std::size_t... I>
fm::MemberList counter_members(const CounterSpec& spec, std::index_sequence<I...>) {
  using M = fm::Members<T>;
  // The size test keeps the name lookup inside the vector for the surplus entries, which get an
  // empty name and are not copied below.
  fm::MemberList all = {M::template prop<&T::template get_P<I + 1>, &T::template put_P<I + 1>, VT_I4>(
      I < spec.properties.size() ? spec.properties[I].name : "", static_cast<DISPID>(I + 1))...};
  fm::MemberList own;
  for (std::size_t i = 0; i < spec.properties.size(); ++i) own.push_back(std::move(all[i]));
  // The method follows the last property: CounterLoad has properties 1 and 2, so Load becomes
  // DISPID 3.
  const auto method = static_cast<DISPID>(spec.properties.size() + 1);
  if (spec.method_returns) own.push_back(M::template method<&T::Run, VT_I4>(spec.method, method));
  else own.push_back(M::template method<&T::RunNoResult, VT_EMPTY>(spec.method, method));
  return own;
}

}  // namespace

template <CounterKind K>
const fm::DispatchTable& CounterCtrl<K>::dispatch_table() {
  static const fm::DispatchTable table = [] {
    const CounterSpec& spec = counter_spec(K);
    // Zero in the spec means no default member, but DISPID 0 is DISPID_VALUE in Automation, so it
    // is turned into DISPID_UNKNOWN.
    return block_dispatch_table<CounterCtrl>(spec.block,
                                             counter_members<CounterCtrl>(spec, std::make_index_sequence<10>()),
                                             spec.default_member ? spec.default_member : DISPID_UNKNOWN);
  }();
  return table;
}

template <CounterKind K>
const fm::EventTable& CounterCtrl<K>::event_table() {
  static const fm::EventTable table = block_event_table(
      counter_spec(K).block,
      kReading ? std::vector<fm::EventDecl>{{"DataReady", EVENT_DataReady, {}}} : std::vector<fm::EventDecl>{});
  return table;
}

template <CounterKind K>
const fm::ctl::ControlClass& CounterCtrl<K>::control_class() {
  static const fm::ctl::ControlClass c = block_control_class(counter_spec(K).block);
  return c;
}

template <CounterKind K>
CounterCtrl<K>::CounterCtrl() : PointBlock<CounterCtrl<K>>(counter_spec(K).groups, counter_spec(K).help_context) {
  set_defaults();
  fmErrHandling(0, 0);
}

template <CounterKind K>
void CounterCtrl<K>::set_defaults() {
  const CounterSpec& spec = counter_spec(K);
  this->m_board = 0;
  this->m_help_context_id = spec.help_context;
  // Slots are numbered by DISPID, so property 0 goes to slot 1 and slot 0 stays unused.
  for (std::size_t i = 0; i < spec.properties.size(); ++i) m_v[i + 1] = spec.properties[i].new_value;
}

template <CounterKind K>
void CounterCtrl<K>::DoPropExchange(fm::ctl::PropExchange& px) {
  CDVBaseCtrl::DoPropExchange(px);
  const CounterSpec& spec = counter_spec(K);
  for (std::size_t i = 0; i < spec.properties.size(); ++i) {
    const CounterProperty& p = spec.properties[i];
    if (p.group == 0 && K != CounterKind::Load) continue;  // outputs are not stored
    // The fallback is load_default, not new_value, so a property absent from stored data need not
    // match a freshly made block.
    fm::ctl::PX_Long(px, p.name, m_v[i + 1], p.load_default);
  }
}

// The value is stored before InputPut, so whatever that sets off reads the new one. The index is
// unchecked: dispid must be one of the block's own properties, from 1 up.
template <CounterKind K>
HRESULT CounterCtrl<K>::put_property(DISPID dispid, LONG value) {
  const LONG group = counter_spec(K).properties[static_cast<std::size_t>(dispid - 1)].group;
  // CounterRead's Value is its own reading: a put only marks the control modified.
  if (!(K == CounterKind::Read && dispid == 2)) m_v[static_cast<std::size_t>(dispid)] = value;
  this->SetModifiedFlag();
  // Group 0 marks an output, which feeds no input group and so announces no arrival.
  if (group == 0) return S_OK;
  this->BoundPropertyChangedAtDesignTime(dispid);
  this->InputPut(dispid);
  return S_OK;
}

// Runs the block directly, without the validity test of TryRunBlock. S_OK comes back even when the
// board call fails; the failure shows in the status code.
template <CounterKind K>
HRESULT CounterCtrl<K>::Run(LONG* out) {
  ExecuteBlock();
  *out = m_v[static_cast<std::size_t>(counter_spec(K).method_returns)];
  return S_OK;
}

template <CounterKind K>
HRESULT CounterCtrl<K>::RunNoResult() {
  ExecuteBlock();
  return S_OK;
}

template <CounterKind K>
LONG CounterCtrl<K>::GroupOfDispid(DISPID dispid) {
  const CounterSpec& spec = counter_spec(K);
  if (dispid >= 1 && static_cast<std::size_t>(dispid) <= spec.properties.size())
    return spec.properties[static_cast<std::size_t>(dispid - 1)].group;
  return CDVBaseCtrl::GroupOfDispid(dispid);
}

// Serves the writing kinds; the reading kinds make their calls in ExecuteBlock and would get 0
// here.
template <CounterKind K>
LONG CounterCtrl<K>::call_board() {
  const LONG b = this->m_board;
  const auto& v = m_v;
  switch (K) {
    case CounterKind::Load: return fmCLoad(b, v[1], v[2]);
    case CounterKind::Config8254: return fmC8254Config(b, v[1], v[2]);
    case CounterKind::Config9513:
      return fmC9513Config(b, v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10]);
    case CounterKind::Init9513: return fmC9513Init(b, v[1], v[2], v[3], v[4], v[5], v[6]);
    default: return 0;
  }
}

template <CounterKind K>
void CounterCtrl<K>::ExecuteBlock() {
  // Run and RunNoResult come here without GuardedRun, so the block holds its own reference while
  // handlers run.
  fm::ComPtr<IDispatch> hold(this->self_dispatch());
  LONG& status = this->m_status_code;
  if constexpr (kReading) {
    WORD count = 0;
    if constexpr (K == CounterKind::Read) {
      status = fmCIn(this->m_board, m_v[1], &count);
      // A fatal code leaves the previous reading in Value. The WORD widens unsigned, so 65535
      // stays 65535.
      if (status == 0 || IsNonFatal(status)) m_v[2] = count;
    } else {
      // The call starts from the low 16 bits of Count: a stored 65537 goes in as 1.
      count = static_cast<WORD>(m_v[3] & 0xFFFF);
      status = fmCFreqIn(this->m_board, m_v[1], m_v[2], &count, &m_v[4]);
    }
    if (!this->fire_run_block()) return;
    // After a non-fatal code CounterFreqIn still fires DataReady, while CounterRead fires
    // ValidateGroup.
    bool data = status == 0;
    if constexpr (K == CounterKind::FreqIn) {
      // Count is stored only once RunBlock has let the run go on, whereas Frequency was written by
      // the board call itself.
      m_v[3] = count;
      data = data || IsNonFatal(status);
    }
    if (data) this->FireBlockEvent(EVENT_DataReady);
    else this->FireBlockEvent(EVENT_ValidateGroup, LONG{1});
  } else {
    status = 0;
    if (!this->fire_run_block()) return;
    // The arguments are read from m_v here, after RunBlock, which is how a handler's puts reach
    // the board.
    status = call_board();
  }
  this->finish_run();
}

// The member bodies live in this file, so each kind needs its instantiation here to match the
// extern template line in the header; otherwise its users fail to link.
template class CounterCtrl<CounterKind::Read>;
template class CounterCtrl<CounterKind::FreqIn>;
template class CounterCtrl<CounterKind::Load>;
template class CounterCtrl<CounterKind::Config8254>;
template class CounterCtrl<CounterKind::Config9513>;
template class CounterCtrl<CounterKind::Init9513>;

}  // namespace fmdaq
