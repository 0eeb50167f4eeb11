// Test helpers for the failure cases of the site writers: catching the thrown PorvikError, a
// file size limit that makes writes fail even for root, and the names left in a folder.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "files/PorvikError.h"

namespace porvik::test {

/// The PorvikError that `run` throws (a test failure when it throws none).
template <class F>
PorvikError ErrorOf(F run) {
    try {
        run();
    } catch (const PorvikError& e) {
        return e;
    }
    ADD_FAILURE() << "no PorvikError thrown";
    return PorvikError(PorvikError::Kind::Data, "");
}

/// While it lives, the process may not make a file longer than `bytes`: writes beyond that fail
/// with EFBIG (SIGXFSZ is ignored meanwhile).
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGXFSZ, &ignore, &oldAction_);
        getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit small = saved_;
        small.rlim_cur = bytes;
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        sigaction(SIGXFSZ, &oldAction_, nullptr);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit saved_{};
    struct sigaction oldAction_ {};
};

/// The sorted names in `folder`, temporary files included, leaving out the database's own files
/// (those starting with "porvik.db").
inline std::vector<std::string> FileNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::string name = entry.path().filename().string();
        if (name.rfind("porvik.db", 0) != 0) names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace porvik::test
