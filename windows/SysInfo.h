// The About window's System Info command: reading a registry value (GetKeyValue) and starting
// the system information program, or saying that it is unavailable (StartSysInfo).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "windows/Platform.h"

namespace porvik {

/// Access asked for when a key is opened: read, set value, create subkey, create link.
constexpr std::uint32_t kKeyAccess = 0x2003F;
/// Size of the buffer a value is read into.
constexpr std::uint32_t kValueBufferSize = 1024;

/// Reads the value `subKeyRef` of the key `keyName` under `keyRoot` through `registry`.
/// A text value (type 1) becomes `keyVal`, less its final zero byte when the reported size ends
/// with one. A 4-byte number (type 4) becomes "&h" and its hexadecimal digits (upper case, no
/// leading zeros). Any other type leaves `keyVal` as it was. Returns false, with `keyVal`
/// emptied, when the key cannot be opened or the value cannot be read. The key is always
/// closed after a successful open.
bool GetKeyValue(platform::Registry& registry, platform::HKEY keyRoot, const std::string& keyName,
                 const std::string& subKeyRef, std::string& keyVal);

/// What StartSysInfo needs from its surroundings; tests put fakes in.
struct SysInfoServices {
    platform::Registry* registry = nullptr;
    /// Starts the program at a path in a normal window; false when it cannot be started.
    std::function<bool(const std::string& program)> startProgram;
    /// True when a file exists at the path.
    std::function<bool(const std::string& file)> fileExists;
    /// Shows "System Information Is Unavailable At This Time".
    std::function<void()> showUnavailable;
};

/// The machine's registry, QProcess to start a program, a message box with the application title.
SysInfoServices SystemSysInfoServices();

/// Starts the system information program named by the registry ("PATH" of the MSINFO key, else
/// MSINFO32.EXE in the folder of the "MSINFO" value of the Shared Tools Location key); every
/// failure on the way ends in the unavailable message.
void StartSysInfo(const SysInfoServices& services);
/// StartSysInfo over the real platform.
void StartSysInfo();

}  // namespace porvik
