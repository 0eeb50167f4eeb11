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

/// The settings file as lines of text. The form is that of an INI file: "[section]" lines,
/// "key=value" lines, comments starting with ";" or "#", and blank lines, in UTF-8 without
/// control characters. The password entry is the key passwordHash of the section login (or the
/// key login/passwordHash outside any section, as Qt's settings would read it); its value may
/// be quoted.
class SettingsFile {
  public:
    /// Reads the file at `path`. A file that does not exist is the empty file (no settings);
    /// one that exists but is empty, cannot be read (it or its folder), is not a regular file,
    /// is not of the form above, holds the password entry twice, or whose password entry is
    /// not a password hash throws SettingsFileError.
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
