// The operating-system calls the windows use, in the shape of their contracts: the user
// name (buffer and length) and a registry of keys and typed values. This platform has no
// registry; the real layer finds no key.
#pragma once

#include <cstdint>
#include <string>

namespace porvik::platform {

/// Writes the logged-on user's name and a terminating zero byte into `buffer`. On entry
/// `*length` is the buffer's size; on success it becomes the number of bytes written, the zero
/// included, and the call returns true. Without a name the call returns false with `*length`
/// 0; when the buffer is too small it returns false with `*length` the size needed.
/// The name is that of the effective user (the password database's entry).
bool GetUserNameA(char* buffer, std::uint32_t* length);

using HKEY = std::uint32_t;  ///< a key handle: a 32-bit handle value
using LSTATUS = long;        ///< 0 on success, else an error code

constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;
constexpr LSTATUS ERROR_SUCCESS = 0;
constexpr LSTATUS ERROR_FILE_NOT_FOUND = 2;
constexpr std::uint32_t REG_SZ = 1;     ///< a text value
constexpr std::uint32_t REG_DWORD = 4;  ///< a 4-byte number, low byte first

/// A registry: open a key, read one of its values, close it.
class Registry {
  public:
    virtual ~Registry() = default;
    /// Opens `subKey` under `root` with the access `samDesired`; `*result` receives the handle.
    virtual LSTATUS RegOpenKeyExA(HKEY root, const std::string& subKey, std::uint32_t options,
                                  std::uint32_t samDesired, HKEY* result) = 0;
    /// Reads the value `valueName` into `data`, whose size `*dataSize` gives on entry; returns the
    /// value's type in `*type` and the bytes used in `*dataSize`.
    virtual LSTATUS RegQueryValueExA(HKEY key, const std::string& valueName, std::uint32_t* type,
                                     unsigned char* data, std::uint32_t* dataSize) = 0;
    virtual LSTATUS RegCloseKey(HKEY key) = 0;
};

/// The machine's registry. This platform has none: every key is missing.
Registry& SystemRegistry();

}  // namespace porvik::platform
