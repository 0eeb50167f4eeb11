// SettingsFile: strict reading of porvik.conf and its private, atomic replacement.
#include "login/SettingsFile.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "files/CodePage.h"
#include "files/OutputFile.h"

namespace porvik {

namespace {

constexpr std::string_view kSection = "login";
constexpr std::string_view kKey = "passwordHash";
constexpr std::size_t kLargest = 1024 * 1024;  ///< a settings file is a few lines
/// The dearest hash a login checks: four times the memory and passes of libsodium's
/// "interactive" cost that porvik writes (256 MiB, 8 passes; about a second). A hash above it
/// would hold the login for as long as its file says.
constexpr std::uint64_t kMostMemoryKiB = 4 * crypto_pwhash_MEMLIMIT_INTERACTIVE / 1024;
constexpr std::uint64_t kMostPasses = 4 * crypto_pwhash_OPSLIMIT_INTERACTIVE;

[[noreturn]] void Refuse(const std::filesystem::path& path, const std::string& reason) {
    throw SettingsFileError("the settings file " + path.string() + " " + reason +
                            "; the login is refused");
}

std::string_view Trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

/// Why `line` is not text of a settings file, or empty.
std::string BadText(std::string_view line) {
    for (std::size_t i = 0; i < line.size();) {
        const auto byte = static_cast<unsigned char>(line[i]);
        if ((byte < 0x20 && byte != '\t') || byte == 0x7F) return "a control character";
        char32_t cp;
        const std::size_t length = Utf8CharAt(line, i, cp);
        if (length == 0) return "a byte that is not UTF-8 text";
        i += length;
    }
    return {};
}

/// The value of an entry: as written, or the text between double quotes with \" and \\ read as
/// one character. False for a quoted value that is not closed.
bool ReadValue(std::string_view raw, std::string& value) {
    value.clear();
    if (!raw.starts_with('"')) {
        value = raw;
        return true;
    }
    for (std::size_t i = 1; i < raw.size(); ++i) {
        char c = raw[i];
        if (c == '"') return i + 1 == raw.size();
        if (c == '\\') {
            if (++i == raw.size()) return false;
            c = raw[i];
        }
        value += c;
    }
    return false;
}

/// What one line is.
struct Line {
    enum Kind { Blank, Comment, Section, Entry, Bad } kind = Bad;
    std::string_view name;  ///< the section's name, or the entry's key
    std::string_view value;
};

Line Parse(std::string_view text) {
    const std::string_view line = Trimmed(text);
    if (line.empty()) return {Line::Blank, {}, {}};
    if (line.starts_with(';') || line.starts_with('#')) return {Line::Comment, {}, {}};
    if (line.starts_with('[')) {
        if (!line.ends_with(']') || line.size() < 3) return {};
        return {Line::Section, Trimmed(line.substr(1, line.size() - 2)), {}};
    }
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos || equals == 0) return {};
    return {Line::Entry, Trimmed(line.substr(0, equals)), Trimmed(line.substr(equals + 1))};
}

bool IsPasswordEntry(std::string_view section, std::string_view key) {
    return section == kSection && key == kKey;
}

/// Reads the whole file, refusing what cannot be read; nullopt when it does not exist.
std::optional<std::string> ReadBytes(const std::filesystem::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        if (errno == ENOENT) return std::nullopt;
        Refuse(path, std::string("cannot be read: ") + std::strerror(errno));
    }
    // Not blocking on a pipe put in its place; a link is followed to what it names.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) Refuse(path, std::string("cannot be read: ") + std::strerror(errno));
    std::string bytes;
    const auto fail = [&](const std::string& reason) {
        ::close(fd);
        Refuse(path, reason);
    };
    if (::fstat(fd, &info) != 0) fail(std::string("cannot be read: ") + std::strerror(errno));
    if (!S_ISREG(info.st_mode)) fail("is not a regular file");
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(std::string("cannot be read: ") + std::strerror(errno));
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
        if (bytes.size() > kLargest) fail("is too large for a settings file");
    }
    ::close(fd);
    return bytes;
}

/// Makes `folder` and the folders above it that are missing, each the owner's alone.
void MakePrivateFolders(const std::filesystem::path& folder) {
    if (folder.empty()) return;
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0) return;
    MakePrivateFolders(folder.parent_path());
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        throw std::runtime_error("cannot make the folder " + folder.string() +
                                 " for the settings file: " + std::strerror(errno));
    }
}

/// The hash's cost (the "m=M,t=T,p=P" part) is within kMostMemoryKiB and kMostPasses, one lane.
bool IsBoundedHashCost(std::string_view hash) {
    // "$argon2id$v=19$m=...": the fourth part, after the third "$".
    std::size_t start = 0;
    for (int i = 0; i < 3; ++i) start = hash.find('$', start) + 1;
    const std::string_view cost = hash.substr(start, hash.find('$', start) - start);
    std::uint64_t m = 0, t = 0, p = 0;
    for (std::string_view rest = cost; !rest.empty();) {
        const std::size_t comma = rest.find(',');
        const std::string_view item = rest.substr(0, comma);
        rest.remove_prefix(comma == std::string_view::npos ? rest.size() : comma + 1);
        if (item.size() < 3 || item[1] != '=') return false;
        std::uint64_t* target = item[0] == 'm'   ? &m
                                : item[0] == 't' ? &t
                                : item[0] == 'p' ? &p
                                                 : nullptr;
        if (!target) return false;
        for (const char c : item.substr(2)) {
            if (c < '0' || c > '9' || *target > kMostMemoryKiB) return false;
            *target = *target * 10 + static_cast<std::uint64_t>(c - '0');
        }
    }
    return m >= 1 && m <= kMostMemoryKiB && t >= 1 && t <= kMostPasses && p == 1;
}

}  // namespace

bool IsPasswordHash(const std::string& hash) {
    // The form libsodium writes: $argon2id$v=19$m=M,t=T,p=P$SALT$HASH, with a salt of 16 and a
    // hash of 32 bytes in unpadded Base64 (a shorter hash would still parse, and match nothing).
    std::vector<std::string_view> parts;
    for (std::string_view rest = hash;;) {
        const std::size_t dollar = rest.find('$');
        parts.push_back(rest.substr(0, dollar));
        if (dollar == std::string_view::npos) break;
        rest.remove_prefix(dollar + 1);
    }
    const auto isBase64 = [](std::string_view text, std::size_t length) {
        return text.size() == length && text.find_first_not_of(
                                            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                            "0123456789+/") == std::string_view::npos;
    };
    if (parts.size() != 6 || !parts[0].empty() ||
        (parts[1] != "argon2id" && parts[1] != "argon2i") || !isBase64(parts[4], 22) ||
        !isBase64(parts[5], 43))
        return false;
    if (sodium_init() < 0) return false;
    return crypto_pwhash_str_needs_rehash(hash.c_str(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != -1;
}

SettingsFile SettingsFile::Read(const std::filesystem::path& path) {
    SettingsFile file;
    const std::optional<std::string> bytes = ReadBytes(path);
    if (!bytes) return file;
    if (bytes->find_first_not_of(" \t\r\n") == std::string::npos) Refuse(path, "is empty");
    std::string_view rest = *bytes;
    bool inLogin = false, loginSeen = false;
    std::size_t number = 0;
    while (!rest.empty()) {
        ++number;
        const std::size_t end = rest.find('\n');
        std::string_view text = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (text.ends_with('\r')) text.remove_suffix(1);
        const std::string where = "line " + std::to_string(number);
        if (const std::string bad = BadText(text); !bad.empty())
            Refuse(path, "is not a settings file: " + where + " holds " + bad);
        const Line line = Parse(text);
        if (line.kind == Line::Bad) {
            Refuse(path, "is not a settings file: " + where +
                             " is neither a [section], a key=value entry nor a blank line");
        }
        // Porvik writes this file itself: a line it never writes is a damaged or a foreign
        // file, not one that leaves the password unset.
        if (line.kind == Line::Comment)
            Refuse(path, "is not porvik's settings file: " + where + " is a comment");
        // A name holds no control character here: BadText refused those.
        if (line.kind == Line::Section) {
            if (line.name != kSection) {
                Refuse(path, "is not porvik's settings file: " + where + " opens the section [" +
                                 std::string(line.name) + "], which porvik never writes");
            }
            if (loginSeen) Refuse(path, "holds the section [login] more than once");
            inLogin = loginSeen = true;
        }
        if (line.kind == Line::Entry) {
            if (line.name != kKey) {
                Refuse(path, "is not porvik's settings file: " + where + " holds the key " +
                                 std::string(line.name) + ", which porvik never writes");
            }
            if (!inLogin)
                Refuse(path, "is not porvik's settings file: " + where +
                                 " holds the password entry outside the section [login]");
            if (file.hash_) Refuse(path, "holds the password entry more than once");
            std::string value;
            if (!ReadValue(line.value, value) || !IsPasswordHash(value))
                Refuse(path, "holds a password entry that is not a password hash");
            if (!IsBoundedHashCost(value)) {
                Refuse(path, "holds a password hash whose cost is far beyond what porvik writes");
            }
            file.hash_ = std::move(value);
        }
        file.lines_.emplace_back(text);
    }
    // Porvik removes the file rather than leave it without the entry.
    if (!file.hash_) Refuse(path, "holds no password entry");
    return file;
}

SettingsFile SettingsFile::ReadOrEmpty(const std::filesystem::path& path) {
    try {
        return Read(path);
    } catch (const SettingsFileError&) {
        return SettingsFile();
    }
}

void SettingsFile::SetPasswordHash(const std::optional<std::string>& hash) {
    std::vector<std::string> kept;
    std::string_view section;
    std::size_t loginAt = std::string::npos;  // the first line after the [login] header
    for (const std::string& text : lines_) {
        const Line line = Parse(text);
        if (line.kind == Line::Section) section = line.name;
        if (line.kind == Line::Entry && IsPasswordEntry(section, line.name)) continue;
        kept.push_back(text);
        if (line.kind == Line::Section && line.name == kSection && loginAt == std::string::npos)
            loginAt = kept.size();
    }
    if (hash) {
        // Quoted as Qt's settings write it: the hash holds commas and equals signs.
        std::string entry = std::string(kKey) + "=\"" + *hash + "\"";
        if (loginAt == std::string::npos) {
            if (!kept.empty() && !Trimmed(kept.back()).empty()) kept.emplace_back();
            std::string header = "[";
            header += kSection;
            header += ']';
            kept.push_back(std::move(header));
            kept.push_back(std::move(entry));
        } else {
            kept.insert(kept.begin() + static_cast<std::ptrdiff_t>(loginAt), std::move(entry));
        }
    }
    lines_ = std::move(kept);
    hash_ = hash;
}

void SettingsFile::Write(const std::filesystem::path& path) const {
    bool anySetting = false;
    for (const std::string& text : lines_)
        anySetting = anySetting || Parse(text).kind == Line::Entry;
    if (!anySetting) {
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
            throw std::runtime_error("cannot remove the settings file " + path.string() + ": " +
                                     std::strerror(errno));
        }
        return;
    }
    MakePrivateFolders(path.parent_path());
    OutputFile file(path, OutputFile::Mode::Replace, Unmappable::CharacterReference,
                    OutputFile::Access::Private);
    for (const std::string& text : lines_) {
        file.Verbatim(text);
        file.Verbatim("\n");
    }
    file.Commit();
}

}  // namespace porvik
