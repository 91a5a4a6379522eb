// The class table's entries of the array and gathering blocks and their pages.
#pragma once

#include <vector>

#include "core/client/ClassTable.h"

namespace fmmath {

std::vector<fmclasses::ControlEntry> array_control_entries();
std::vector<fmclasses::PageEntry> array_page_entries();

}  // namespace fmmath
