// The debugger's parts without forms: its settings and the display control's diagram file.
#include <gtest/gtest.h>
