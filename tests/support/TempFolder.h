// Test support: a private temporary folder that is removed with everything in it, and a
// directory database filled with given listings.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "directory/DirectoryCursor.h"
#include "directory/Listing.h"

namespace porvik::test {

/// A fresh folder under $TMPDIR (or /tmp), removed when the object goes.
class TempFolder {
  public:
    TempFolder() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/porvik-test-XXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
        path_ = buf.data();
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

/// The whole content of a file as bytes ("" when it cannot be read).
inline std::string ReadBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// Writes `bytes` as the whole content of `file`.
inline void WriteBytes(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

/// A listing from (position, value) pairs; every other field has no value.
inline Listing MakeListing(std::initializer_list<std::pair<int, std::string>> values) {
    Listing l;
    for (const auto& [pos, text] : values) l[pos] = text;
    return l;
}

/// Appends the listings, in order, to the database at `file` (created when missing).
inline void AddListings(const std::filesystem::path& file, const std::vector<Listing>& listings) {
    DirectoryCursor cursor(file);
    for (const Listing& l : listings) {
        cursor.AddNew();
        for (int i = 0; i < kFieldCount; ++i) cursor.SetField(i, l[i]);
        cursor.Update();
    }
}

/// All listings of the database file, read through a cursor of their own.
inline std::vector<Listing> ReadAll(const std::filesystem::path& file) {
    DirectoryCursor c(file);
    std::vector<Listing> all;
    if (c.RecordCount() == 0) return all;
    for (c.MoveFirst(); c.HasCurrent(); c.MoveNext()) all.push_back(c.Current());
    return all;
}

}  // namespace porvik::test
