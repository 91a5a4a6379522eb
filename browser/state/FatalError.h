// The one way the browser ends from any depth: a failed reopen of the data file or an allocation failure.
// The message loop catches it and ends the program with its code.
#pragma once

namespace kestraex {

struct FatalError {
  int code;  // 2: the data file is gone or a text could not be loaded; 8: out of memory
};

}  // namespace kestraex
