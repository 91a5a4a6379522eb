/*
 * Builds a page of two fixed texts that describe CVxChartCtrl's mouse handling. A left double
 * click doubles the range, which halves the traces' height, hence "decrease" for the left button.
 */
#include "recorder/vxchart/VxChartPropPage.h"

namespace vxchart {

CVxChartPropPage::CVxChartPropPage()
    : PropertyPage("General",
                   {fm::ole::static_text(1,
                                         "If the chart is unlocked: \nDouble - click the left/right buttons will "
                                         "decrease/increase the scale by two\nDrag will change the offset"),
                    fm::ole::static_text(
                        2, "If the chart is locked:\nPressing down the mouse button will activate a vertical crosshair")}) {}

}  // namespace vxchart
