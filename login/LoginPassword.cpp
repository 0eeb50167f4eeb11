// The login password setting: hashed with libsodium into the settings file, checked by the
// login dialog and the batch commands, changed by `porvik set-password`.
#include "login/LoginPassword.h"

#include <sodium.h>
#include <termios.h>
#include <unistd.h>

#include <QStandardPaths>
#include <QString>
#include <csignal>
#include <iostream>
#include <optional>
#include <stdexcept>

#include "files/ShownText.h"
#include "login/SettingsFile.h"

namespace porvik {

namespace {

/// The per-user settings file: ~/.config/porvik/porvik.conf (or under $XDG_CONFIG_HOME), where
/// Qt's settings of organisation and application "porvik" live.
std::filesystem::path SettingsPath() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // Never a porvik.conf of the working folder instead.
    if (folder.isEmpty())
        throw SettingsFileError(
            "the folder of the settings file porvik.conf is not known (no home "
            "folder); the login is refused");
    return std::filesystem::path(folder.toStdString()) / "porvik" / "porvik.conf";
}

void InitSodium() {
    if (sodium_init() < 0) throw std::runtime_error("the password library cannot start");
}

/// The stored hash; throws SettingsFileError when the settings file cannot be trusted.
std::optional<std::string> StoredHash() {
    return SettingsFile::Read(SettingsPath()).PasswordHash();
}

/// The terminal settings to restore when the operator interrupts a prompt.
termios savedTerminal;

/// Restores the echo, then ends the process as the signal would have.
extern "C" void RestoreEchoAndDie(int signal) {
    tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

/// Turns the terminal's echo off for standard input while it lives; Ctrl-C and the like turn it
/// back on before the process ends.
class EchoOff {
  public:
    EchoOff() {
        if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &savedTerminal) == 0) {
            for (int i = 0; i < kSignalCount; ++i)
                previous_[i] = std::signal(kSignals[i], RestoreEchoAndDie);
            termios quiet = savedTerminal;
            quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            active_ = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
            hooked_ = true;
        }
    }
    ~EchoOff() {
        if (active_) tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
        if (hooked_)
            for (int i = 0; i < kSignalCount; ++i) std::signal(kSignals[i], previous_[i]);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;
    bool active() const { return active_; }

  private:
    static constexpr int kSignalCount = 3;
    static constexpr int kSignals[kSignalCount] = {SIGINT, SIGTERM, SIGHUP};
    void (*previous_[kSignalCount])(int) = {};
    bool active_ = false;
    bool hooked_ = false;
};

}  // namespace

HashCost HashCost::Interactive() {
    return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

HashCost HashCost::Minimal() {
    return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};
}

bool CheckLoginPassword(const std::string& typed) {
    std::optional<std::string> hash = StoredHash();
    if (!hash) return typed.empty();
    if (sodium_init() < 0) return false;  // cannot check: nobody gets in
    return crypto_pwhash_str_verify(hash->c_str(), typed.data(), typed.size()) == 0;
}

bool LoginPasswordConfigured() {
    return StoredHash().has_value();
}

void SetLoginPassword(const std::string& password, HashCost cost) {
    // The earlier file need not be readable: a damaged one is replaced.
    SettingsFile settings = SettingsFile::ReadOrEmpty(SettingsPath());
    if (password.empty()) {
        settings.SetPasswordHash(std::nullopt);
    } else {
        InitSodium();
        char hash[crypto_pwhash_STRBYTES];
        if (crypto_pwhash_str(hash, password.data(), password.size(), cost.opsLimit,
                              cost.memLimit) != 0)
            throw std::runtime_error("not enough memory to hash the password");
        settings.SetPasswordHash(std::string(hash));
        sodium_memzero(hash, sizeof hash);
    }
    settings.Write(SettingsPath());
}

std::string SettingsFilePath() {
    return SettingsPath().string();
}

bool ReadSecretLine(std::istream& in, std::ostream& err, const std::string& prompt,
                    std::string& line) {
    err << prompt << std::flush;
    const bool terminal = &in == &std::cin && isatty(STDIN_FILENO);
    std::optional<EchoOff> quiet;
    if (terminal) quiet.emplace();
    bool read = static_cast<bool>(std::getline(in, line));
    // The answer ends its line on the screen only when the terminal echoed it.
    if (!terminal || quiet->active()) err << '\n';
    return read;
}

bool BatchLogin(std::istream& in, std::ostream& err) {
    if (!LoginPasswordConfigured()) return true;
    std::string typed;
    if (!ReadSecretLine(in, err, "Password: ", typed)) return false;
    bool ok = CheckLoginPassword(typed);
    sodium_memzero(typed.data(), typed.size());
    return ok;
}

int SetPasswordCommand(std::istream& in, std::ostream& err, HashCost cost) {
    std::string first, second;
    if (!ReadSecretLine(in, err, "New password (empty for none): ", first) ||
        !ReadSecretLine(in, err, "Retype the new password: ", second)) {
        err << "porvik: no password given; nothing changed\n";
        return 1;
    }
    const bool same = first == second;
    sodium_memzero(second.data(), second.size());
    if (!same) {
        sodium_memzero(first.data(), first.size());
        err << "porvik: the two passwords differ; nothing changed\n";
        return 1;
    }
    try {
        SetLoginPassword(first, cost);
    } catch (const std::exception& e) {
        sodium_memzero(first.data(), first.size());
        err << "porvik: " << ShownKeepingLines(e.what()) << "\n";
        return 1;
    }
    err << (first.empty() ? "Login password removed: the empty password logs in.\n"
                          : "Login password changed.\n");
    sodium_memzero(first.data(), first.size());
    return 0;
}

}  // namespace porvik
