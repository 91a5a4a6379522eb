// The eight controls whose names promise single operations but which have no behaviour of their own: plain
// controls (not blocks of the protocol) with an About box, a page of placeholder text, and a drawing.
#pragma once

#include <string>

#include "core/client/ClassTable.h"
#include "platform/ctl/Control.h"
#include "platform/ole/PropertyFrame.h"

namespace fmmath {

struct SkeletonFacts {
  const char* name;       // "FMAbs": class CFMAbsCtrl, ProgID "FMMATHCTRL.FMAbsCtrl.1"
  const char* first;      // first field of the CLSID; the IIDs and the page's are numbered around it
  bool registered;
  int bitmap;
};
inline constexpr SkeletonFacts kSkeletons[] = {
    {"FMAbs", "46482E9B", false, 201},        {"FMln", "46482E93", false, 202},
    {"FMLog", "46482E8B", false, 203},        {"FMMathFunction", "46482E33", true, 204},
    {"FMPower", "46482E8F", true, 205},       {"FMSort", "46482E87", true, 206},
    {"FMSqrt", "46482E9F", false, 207},       {"FMSquare", "46482E97", true, 208},
};

// The skeleton's four identifiers: control, dispatch (two below), events (one below), page (one above).
GUID skeleton_guid(int index, int offset);

template <int I>
class SkeletonCtrl final : public fm::ctl::Control<SkeletonCtrl<I>> {
 public:
  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();

  void DoPropExchange(fm::ctl::PropExchange& px) override {
    fm::ctl::ExchangeVersion(px, 1, 1);
    fm::ctl::ControlBase::DoPropExchange(px);
  }
  // Design and run time alike: a white rectangle with an ellipse in it.
  void OnDraw(HDC dc, const RECT& bounds, const RECT& invalid) override;
  std::string AboutText() const override { return this->control_class_info().user_type_name + ", Version 3.0"; }
};

// "General": one line of placeholder text naming the control.
class SkeletonPropPage final : public fm::ole::PropertyPage {
 public:
  explicit SkeletonPropPage(const std::string& user_type_name);
};

// The eight controls' and pages' entries for the deliverable's class table.
std::vector<fmclasses::ControlEntry> skeleton_controls();
std::vector<fmclasses::PageEntry> skeleton_pages();

}  // namespace fmmath
