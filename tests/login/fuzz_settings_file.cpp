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
#include "tests/support/FuzzFiles.h"

using porvik::test::FuzzCheck;
using porvik::test::FuzzFolder;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path path = porvik::test::WriteFuzzInput("porvik.conf", data, size);
    try {
        porvik::SettingsFile settings = porvik::SettingsFile::Read(path);
        FuzzCheck(settings.PasswordHash().has_value(), "a file was taken without a password");
        const std::string hash = *settings.PasswordHash();
        FuzzCheck(porvik::IsPasswordHash(hash), "a hash libsodium cannot check was taken");
        // Written back as set-password writes it, it reads the same.
        const std::filesystem::path again = FuzzFolder() / "again.conf";
        settings.SetPasswordHash(hash);
        settings.Write(again);
        const porvik::SettingsFile reread = porvik::SettingsFile::Read(again);
        FuzzCheck(reread.PasswordHash() == hash, "the hash changed when written back");
    } catch (const porvik::SettingsFileError&) {
        // refused: the login is refused too
    }
    return 0;
}
