// Test support for the libFuzzer targets that read files: the check that aborts with its
// reason, a private folder for one run's files, and the input written there as a file.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace porvik::test {

/// Ends the run as a finding, naming what failed, unless `ok`.
inline void FuzzCheck(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}

/// A private folder for this run's files, removed at exit.
inline const std::filesystem::path& FuzzFolder() {
    static const std::filesystem::path folder = [] {
        char name[] = "/tmp/porvik-fuzz-XXXXXX";
        FuzzCheck(::mkdtemp(name) != nullptr, "no temporary folder");
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(FuzzFolder(), ec);
        });
        return std::filesystem::path(name);
    }();
    return folder;
}

/// The input, `size` bytes at `data`, as the file `name` of FuzzFolder(); returns its path.
inline std::filesystem::path WriteFuzzInput(const std::string& name, const std::uint8_t* data,
                                            std::size_t size) {
    const std::filesystem::path path = FuzzFolder() / name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    FuzzCheck(file != nullptr, "cannot write the input");
    FuzzCheck(std::fwrite(data, 1, size, file) == size && std::fclose(file) == 0, "short write");
    return path;
}

}  // namespace porvik::test
