// SettingsFile: porvik.conf, the settings file of the login password, read strictly (any doubt
// refuses the login) and replaced whole, private to its owner.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace porvik {

/// The settings file cannot be trusted to say which password is set; the message names the file
/// and the reason, and ends in "; the login is refused".
class SettingsFileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

/// The settings file as lines of text, as porvik writes it: the section line "[login]" and in
/// it the entry passwordHash=VALUE (the value may be quoted), and blank lines, in UTF-8 without
/// control characters. Nothing else is porvik's: no other section or key, no comment.
class SettingsFile {
  public:
    /// Reads the file at `path`. A file that does not exist is the empty file (no password);
    /// one that exists but is empty, cannot be read (it or its folder), is not a regular file,
    /// holds any line not of the form above (named by its number and what it holds), holds the
    /// section or the password entry twice or no password entry at all, or whose entry is not
    /// a password hash or one of a cost far beyond porvik's own throws SettingsFileError.
    static SettingsFile Read(const std::filesystem::path& path);
    /// The file as it is, unread: Read's result when it can be read, else the empty file (so
    /// set-password can replace a damaged file).
    static SettingsFile ReadOrEmpty(const std::filesystem::path& path);

    /// The password hash stored, if any.
    const std::optional<std::string>& PasswordHash() const { return hash_; }
    /// Sets the password entry, or removes it for nullopt; every other line stays as it was.
    void SetPasswordHash(const std::optional<std::string>& hash);

    /// Puts the file at `path` in place atomically, readable and writable by its owner alone; a
    /// folder it creates on the way is the owner's alone too. A file left without any setting
    /// is removed instead (no file is the default). Throws std::runtime_error naming the file.
    void Write(const std::filesystem::path& path) const;

  private:
    std::vector<std::string> lines_;
    std::optional<std::string> hash_;
};

/// True when `hash` is a password hash that libsodium can check a password against.
bool IsPasswordHash(const std::string& hash);

}  // namespace porvik
