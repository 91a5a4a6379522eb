// What the writer and reader blocks show at design time: a light grey box with a black frame, the block's
// bitmap at the left edge, vertically centred, and its type name in 16-pixel Arial beside it.
#pragma once

#include "platform/com/WinTypes.h"

#include <string_view>

namespace verixfile {

enum class BlockBitmap { Writer, Reader };

inline constexpr int kBitmapSize = 16;

void DrawDesignPicture(HDC dc, const RECT& bounds, BlockBitmap bitmap, std::string_view type_name);

}  // namespace verixfile
