// The configured login password: a setting whose default is the empty password. The settings
// file porvik.conf (where Qt's settings of organisation and application "porvik" live) holds
// only a libsodium password hash; no settings file, or one without the hash, means the empty
// password. A settings file that cannot be trusted refuses every login (SettingsFileError).
#pragma once

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <string>

#include "login/SettingsFile.h"

namespace porvik {

/// The cost of computing a password hash.
struct HashCost {
    unsigned long long opsLimit;
    std::size_t memLimit;
    static HashCost Interactive();  ///< what the program uses
    static HashCost Minimal();      ///< the cheapest libsodium allows (for tests)
};

/// True when `typed` is exactly the configured login password (the empty text when none is
/// configured). The one test used by the login dialog and the batch commands. Throws
/// SettingsFileError, naming porvik.conf and why, when the settings file exists but is empty,
/// cannot be read or parsed, or holds a password entry that is not a valid hash.
bool CheckLoginPassword(const std::string& typed);

/// True when a login password other than the empty default is configured. Throws
/// SettingsFileError as CheckLoginPassword does.
bool LoginPasswordConfigured();

/// Makes `password` the login password; the empty text restores the default by removing the
/// stored hash. The file is written whole, private to its owner; a damaged earlier file is
/// replaced, not read. Throws std::runtime_error when the hash cannot be made or the settings
/// file cannot be written.
void SetLoginPassword(const std::string& password, HashCost cost = HashCost::Interactive());

/// Path of the settings file.
std::string SettingsFilePath();

/// Reads one line from `in` without its line end; the typed characters are not echoed when `in`
/// is standard input and that is a terminal. `prompt` goes to `err` first, and a line end after
/// the answer unless the terminal echoed it. False at end of input.
bool ReadSecretLine(std::istream& in, std::ostream& err, const std::string& prompt,
                    std::string& line);

/// The batch commands' login: when a password is configured, asks "Password: " on `err`, reads
/// the answer from `in` and checks it; true at once when none is configured. Throws
/// SettingsFileError, before asking, when the settings file cannot be trusted.
bool BatchLogin(std::istream& in, std::ostream& err);

/// `porvik set-password`: asks twice for the new password; the two answers must match; an empty
/// answer restores the default. Returns the exit code.
int SetPasswordCommand(std::istream& in, std::ostream& err,
                       HashCost cost = HashCost::Interactive());

}  // namespace porvik
