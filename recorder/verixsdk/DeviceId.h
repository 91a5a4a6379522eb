// The DeviceID text: a plain device number (two characters or fewer), a serial port with a model code and up to
// three numbers ("COM3 110", "COM3 140 9600 2 5"), or a network name.
#pragma once

#include "recorder/verixsdk/ModelRules.h"
#include "recorder/verixsdk/SdkDriver.h"
#include "recorder/verixsdk/SdkLog.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace fm::sdk {

struct DeviceNaming {
  DeviceTarget target;   // how the open sequence names the device
  int port = 0;
  int model = 0;
  int fourth = 1;        // the bus-addressed model's two address numbers
  int fifth = 0;
};

// The leading decimal number of a text, as atoi reads it (0 when it has none), limited to the int range.
int LeadingInteger(std::string_view text);

// Fills naming from text. A serial device also names its library ("vd1PPnt.dll" from the port) and sets the
// rate state's baud, series code and the model's clock class; a network name may set the network clock class.
void ParseDeviceId(std::string_view text, DeviceNaming& naming, RateState& rates, std::string& library_name,
                   SdkLog& log);

}  // namespace fm::sdk
