// Test support: index files on disk for the scan, and an index changed once it is open.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <utility>

#include "IndexSource.h"

namespace dranovex::test {

/// A file under the test folder holding `bytes`, removed at the end.
class TempFile {
  public:
    TempFile(const std::string& name, const std::string& bytes)
        : path_(testing::TempDir() + "porvik-" + std::to_string(::getpid()) + "-" + name) {
        Write(path_, bytes);
    }
    ~TempFile() { std::remove(path_.c_str()); }
    const std::string& path() const { return path_; }
    static void Write(const std::string& path, const std::string& bytes, const char* mode = "wb") {
        std::FILE* f = std::fopen(path.c_str(), mode);
        ASSERT_NE(f, nullptr) << path;
        EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
        std::fclose(f);
    }

  private:
    std::string path_;
};

/// The index file, changed by `change` once it is open: the scan goes on over what was opened.
struct ChangedAfterOpen : FileIndexSource {
    ChangedAfterOpen(const std::string& path, std::function<void()> change)
        : FileIndexSource(path), change_(std::move(change)) {}
    bool Open() override {
        const bool ok = FileIndexSource::Open();
        if (ok) change_();
        return ok;
    }
    std::function<void()> change_;
};

}  // namespace dranovex::test
