// libFuzzer target over the settings file reader: any bytes as porvik.conf. A file it takes
// must hold a password hash (only a missing file means no password), one that libsodium can
// check and of a bounded cost; written back and read again it gives the same hash. Anything
// else must be refused with SettingsFileError, never another failure.
#include <sodium.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "login/SettingsFile.h"

namespace {

void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}

/// A private folder for this run's files, removed at exit.
const std::filesystem::path& Folder() {
    static const std::filesystem::path folder = [] {
        char name[] = "/tmp/porvik-fuzz-settings-XXXXXX";
        Check(::mkdtemp(name) != nullptr, "no temporary folder");
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(Folder(), ec);
        });
        return std::filesystem::path(name);
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path path = Folder() / "porvik.conf";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    Check(file != nullptr, "cannot write the input");
    Check(std::fwrite(data, 1, size, file) == size && std::fclose(file) == 0, "short write");
    try {
        porvik::SettingsFile settings = porvik::SettingsFile::Read(path);
        Check(settings.PasswordHash().has_value(), "a file was taken without a password");
        const std::string hash = *settings.PasswordHash();
        Check(porvik::IsPasswordHash(hash), "a hash libsodium cannot check was taken");
        // Written back as set-password writes it, it reads the same.
        const std::filesystem::path again = Folder() / "again.conf";
        settings.SetPasswordHash(hash);
        settings.Write(again);
        const porvik::SettingsFile reread = porvik::SettingsFile::Read(again);
        Check(reread.PasswordHash() == hash, "the hash changed when written back");
    } catch (const porvik::SettingsFileError&) {
        // refused: the login is refused too
    }
    return 0;
}
