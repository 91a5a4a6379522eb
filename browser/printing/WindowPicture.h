// The three window pictures: the whole window (client area under a caption band and a menu band), the client
// area alone, or the graphic selection, captured as a device-independent bitmap and stretched onto the page.
#pragma once

#include "platform/com/WinTypes.h"

namespace kestraex {

class Browser;

enum class PictureKind { EntireWindow = 0, ClientArea = 1, Selection = 2 };

// Where a picture of w x h goes on a page of pageW x pageH: the whole page, or as large as fits with its
// aspect ratio kept, at the top left.
RECT PicturePlacement(int w, int h, int pageW, int pageH, bool stretch);

// 0, or the message id of the failure (97, 98, 99, 100, 101, 102, 103, 105). The StartDoc failure's system code
// goes into `code`.
int PrintWindowPicture(Browser& b, PictureKind kind, bool stretch, DWORD& code);

}  // namespace kestraex
