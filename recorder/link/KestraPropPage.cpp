/*
 * Gives the recorder link's General page its single static line.
 */
#include "recorder/link/KestraPropPage.h"

namespace kestralink {

CKestraPropPage::CKestraPropPage()
    : PropertyPage("General", {fm::ole::static_text(1, "Links to the running recorder")}) {}

}  // namespace kestralink
