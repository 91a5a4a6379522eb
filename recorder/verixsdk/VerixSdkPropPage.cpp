/*
 * Passes the base property page its title and a single static text; it reads and writes no
 * setting.
 */
#include "recorder/verixsdk/VerixSdkPropPage.h"

namespace verixsdk {

CVerixSdkPropPage::CVerixSdkPropPage()
    : PropertyPage("General",
                   {fm::ole::static_text(
                       1, "This unified VERIXSDK control supports all VERIX's current data acquisition devices")}) {}

}  // namespace verixsdk
