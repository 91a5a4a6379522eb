// "Channel Settings": how one channel was recorded and calibrated, as tab-separated lines, channel by channel,
// with a copy to the clipboard.
#pragma once

#include "platform/com/WinTypes.h"

#include <string>
#include <vector>

namespace kestraex {

class Browser;

inline constexpr const char* kSettingsBox = "SETTINGSBOX";
inline constexpr int kSettingsList = 4201, kSettingsNext = 4202, kSettingsPrevious = 4203, kSettingsClipboard = 4204;

// Seven significant digits, no leading zero (.5), small values as "." and zeros before the digits (.05).
std::string RateText(double value);
// The packed file's divisor of a channel; 1 for a plain file.
int SampleRateDivisorOf(const Browser& b, int channel);
// The 16 lines of a channel.
std::vector<std::string> ChannelSettingsLines(Browser& b, int channel);

// Command 320: the dialog on the selected strip's channel (channel 0 with no strip selected).
void ChannelSettingsCommand(Browser& b);
void RegisterChannelSettingsDialog(HINSTANCE instance);

}  // namespace kestraex
