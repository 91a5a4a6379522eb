// The port-direction block: sets a digital port's direction. A class object only: the type library does not
// describe it and its registration writes nothing, so it is created by CLSID from the library's class objects.
#pragma once

#include "daq/blocks/BlockClassMacros.h"
#include "daq/blocks/PointSupport.h"

namespace fmdaq {

inline constexpr CLSID CLSID_DConfigPort = fm::guid("{991AE066-2A4D-11D3-B3A1-005004986706}");

class DConfigPortCtrl final : public PointBlock<DConfigPortCtrl> {
 public:
  FM_DAQ_TABLES

  // Only the base: the defaults come with the control's initialisation as new.
  DConfigPortCtrl() : PointBlock(4) {}

  HRESULT get_Port(LONG* out) { *out = m_port; return S_OK; }
  HRESULT put_Port(LONG v);
  HRESULT get_Direction(LONG* out) { *out = m_direction; return S_OK; }
  HRESULT put_Direction(LONG v);
  HRESULT Configure() { ExecuteBlock(); return S_OK; }

 protected:
  LONG GroupOfDispid(DISPID d) override { return d == 1 || d == 2 ? d + 2 : CDVBaseCtrl::GroupOfDispid(d); }
  void ExecuteBlock() override;
  void DoPropExchange(fm::ctl::PropExchange& px) override;

 private:
  friend class PointBlock<DConfigPortCtrl>;
  void set_defaults();
  LONG m_port = 0;
  LONG m_direction = 0;
};

// Its entry in the class table.
fmclasses::ControlEntry dconfigport_control();

}  // namespace fmdaq
