// Everything of the window manager in one include.
#pragma once

#include "platform/win/Accelerator.h"
#include "platform/win/Clipboard.h"
#include "platform/win/Clock.h"
#include "platform/win/Cursor.h"
#include "platform/win/Dialog.h"
#include "platform/win/Input.h"
#include "platform/win/LastError.h"
#include "platform/win/Hooks.h"
#include "platform/win/Menu.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Messages.h"
#include "platform/win/ScrollBar.h"
#include "platform/win/Timer.h"
#include "platform/win/Window.h"
