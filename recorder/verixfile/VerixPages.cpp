/*
 * Sets up both property pages, handing the base class a "General" caption and a single static
 * text.
 */
#include "recorder/verixfile/VerixPages.h"

namespace verixfile {

using fm::ole::static_text;

CWriteVerixFilePropPage::CWriteVerixFilePropPage()
    : PropertyPage("General", {static_text(1, "Writes recorder data files")}) {}

CReadVerixFilePropPage::CReadVerixFilePropPage()
    : PropertyPage("General", {static_text(1, "Reads recorder data files")}) {}

}  // namespace verixfile
