// The device-installation calls a co-installer makes, over fake devices that a harness sets up (FakeDevice.h).
// Our own definitions, laid out as the co-installer reads them: the property-change block is 20 bytes.
#pragma once

#include "platform/com/Guid.h"
#include "platform/com/WinTypes.h"
#include "platform/registry/Registry.h"

#include <cstdint>

using HDEVINFO = void*;
using DI_FUNCTION = UINT;

constexpr DI_FUNCTION DIF_INSTALLDEVICE = 0x02;
constexpr DI_FUNCTION DIF_DESTROYPRIVATEDATA = 0x0C;
constexpr DI_FUNCTION DIF_PROPERTYCHANGE = 0x12;
constexpr DI_FUNCTION DIF_NEWDEVICEWIZARD_FINISHINSTALL = 0x1E;

constexpr DWORD SPDRP_DEVICEDESC = 0x00;
constexpr DWORD SPDRP_MFG = 0x0B;

// The state changes of a property change.
constexpr DWORD DICS_ENABLE = 1;
constexpr DWORD DICS_DISABLE = 2;
constexpr DWORD DICS_PROPCHANGE = 3;
constexpr DWORD DICS_START = 4;
constexpr DWORD DICS_STOP = 5;
constexpr DWORD DICS_FLAG_GLOBAL = 1;

constexpr DWORD NO_ERROR = 0;
constexpr DWORD ERROR_DI_POSTPROCESSING_REQUIRED = 0xE0000226;
constexpr DWORD ERROR_NO_CLASSINSTALL_PARAMS = 0xE0000215;
constexpr DWORD ERROR_INVALID_HANDLE_CODE = 6;

struct SP_DEVINFO_DATA {
  DWORD cbSize;
  GUID ClassGuid;
  DWORD DevInst;
  std::uintptr_t Reserved;
};

struct SP_CLASSINSTALL_HEADER {
  DWORD cbSize;
  DI_FUNCTION InstallFunction;
};

struct SP_PROPCHANGE_PARAMS {
  SP_CLASSINSTALL_HEADER ClassInstallHeader;
  DWORD StateChange;
  DWORD Scope;
  DWORD HwProfile;
};
static_assert(sizeof(SP_PROPCHANGE_PARAMS) == 20);

struct COINSTALLER_CONTEXT_DATA {
  BOOL PostProcessing;
  DWORD InstallResult;
  void* PrivateData;
};

// The co-installer entry a device's installation calls.
using CoInstallerEntry = DWORD (*)(DI_FUNCTION function, HDEVINFO set, SP_DEVINFO_DATA* device,
                                   COINSTALLER_CONTEXT_DATA* context);

// HKLM "SYSTEM\CurrentControlSet\Control\Class\{guid}" when it exists, else INVALID_HANDLE_VALUE (as an HKEY) with
// the last error.
HKEY SetupDiOpenClassRegKey(const GUID* class_guid, REGSAM access);
// SPDRP_MFG and SPDRP_DEVICEDESC as REG_SZ: the text and its terminator. A buffer too small for them is refused
// with ERROR_INSUFFICIENT_BUFFER (nothing written, required_size told).
BOOL SetupDiGetDeviceRegistryPropertyA(HDEVINFO set, SP_DEVINFO_DATA* device, DWORD property, DWORD* data_type,
                                       BYTE* buffer, DWORD buffer_size, DWORD* required_size);
// The parameters of the class-install function under way (a property change's 20-byte block).
// ERROR_NO_CLASSINSTALL_PARAMS when none are set, ERROR_INSUFFICIENT_BUFFER when the buffer is smaller.
BOOL SetupDiGetClassInstallParamsA(HDEVINFO set, SP_DEVINFO_DATA* device, SP_CLASSINSTALL_HEADER* params,
                                   DWORD params_size, DWORD* required_size);
