// The real platform layer: the user name from the password database, and an empty registry.
#include "windows/Platform.h"

#include <pwd.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace porvik::platform {

// Finds the effective user's name in the password database and provides a registry in which no key
// opens. A caller can ask for the name twice: a null or too small buffer yields false and the
// needed size, and a buffer of that size then receives the name.
bool GetUserNameA(char* buffer, std::uint32_t* length) {
    std::string name;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system states no limit; 16384 bytes are used then.
    std::vector<char> scratch(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, scratch.data(), scratch.size(), &found) == 0 && found &&
        found->pw_name)
        name = found->pw_name;
    if (name.empty()) {
        *length = 0;
        return false;
    }
    // The zero byte counts, so a name of 5 bytes needs 6.
    const std::uint32_t needed = static_cast<std::uint32_t>(name.size() + 1);
    if (!buffer || *length < needed) {
        *length = needed;
        return false;
    }
    std::memcpy(buffer, name.c_str(), needed);
    *length = needed;
    return true;
}

namespace {

class NoRegistry : public Registry {
  public:
    LSTATUS RegOpenKeyExA(HKEY, const std::string&, std::uint32_t, std::uint32_t,
                          HKEY* result) override {
        *result = 0;
        return ERROR_FILE_NOT_FOUND;
    }
    LSTATUS RegQueryValueExA(HKEY, const std::string&, std::uint32_t*, unsigned char*,
                             std::uint32_t*) override {
        return ERROR_FILE_NOT_FOUND;
    }
    LSTATUS RegCloseKey(HKEY) override { return ERROR_SUCCESS; }
};

}  // namespace

Registry& SystemRegistry() {
    // Created on the first call and kept until the program ends, so callers may hold its address.
    static NoRegistry registry;
    return registry;
}

}  // namespace porvik::platform
