// OutputFile: buffered Windows-1252 output, atomic replacement and appending.
#include "files/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "files/PlainRun.h"
#include "files/PorvikError.h"
#include "files/TempFiles.h"

namespace porvik {

namespace {

constexpr std::size_t kFlushAt = 64 * 1024;

bool IsMarkerLetter(char c) {
    switch (c) {
        case 'U':
        case 'u':
        case 'D':
        case 'd':
        case 'G':
        case 'g':
        case 'K':
        case 'k':
            return true;
        default:
            return false;
    }
}

/// The colon at `pos` of `value` would make a section marker ("U:", "d:", ...) or the end mark
/// "ENDFILE:" (any case) together with the text before it.
bool IsMarkerColon(std::string_view value, std::size_t pos) {
    if (pos == 0) return false;
    if (IsMarkerLetter(value[pos - 1])) return true;
    constexpr std::string_view kEnd = "ENDFILE";
    if (pos < kEnd.size()) return false;
    const std::string_view word = value.substr(pos - kEnd.size(), kEnd.size());
    for (std::size_t i = 0; i < kEnd.size(); ++i) {
        char c = word[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != kEnd[i]) return false;
    }
    return true;
}

}  // namespace

std::filesystem::path InFolder(const std::filesystem::path& folder,
                               const std::filesystem::path& name) {
    if (folder.empty() || folder == ".") return name;
    return folder / name;
}

IndexValueChanges IndexChangesOf(std::string_view utf8, bool cleaned) {
    IndexValueChanges changes;
    for (std::size_t pos = 0; pos < utf8.size(); ++pos) {
        const char c = utf8[pos];
        if (!cleaned && (c == '\r' || c == '\n')) changes.lineBreaks = true;
        if (c == ':' && IsMarkerColon(utf8, pos)) changes.markerColons = true;
    }
    return changes;
}

OutputFile::OutputFile(std::filesystem::path target, Mode mode, Unmappable unmappable,
                       Access access)
    : target_(std::move(target)), mode_(mode), unmappable_(unmappable), access_(access) {
    buffer_.reserve(mode_ != Mode::Append ? kFlushAt + 4096 : 1024);
    if (mode_ == Mode::Append) {
        fd_ = ::open(target_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
        if (fd_ < 0) Fail("open", errno, " for appending");
        return;
    }
    // A whole file replaces a file; never a device (/dev/null, /dev/stdout), a pipe or a socket
    // that happens to have the target's name.
    struct stat info {};
    if (::stat(target_.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
        failed_ = true;
        throw PorvikError(PorvikError::Kind::File,
                          "Could not replace " + target_.string() +
                              ": it is not a file (but a device, a pipe or a socket)",
                          target_.string());
    }
    // What a killed run of this target left goes first.
    RemoveLeftTempFiles(target_);
    if (access_ == Access::Shared && mode_ == Mode::Replace) {
        // The text is compared with a regular file there before anything is written.
        existing_ = ::open(target_.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (existing_ >= 0 && (::fstat(existing_, &info) != 0 || !S_ISREG(info.st_mode))) {
            ::close(existing_);
            existing_ = -1;
        }
        if (existing_ >= 0) return;
    }
    StartTemp();
}

void OutputFile::StartTemp() {
    // A fresh name beside the target, created exclusively; the mode honours the umask as the
    // target's own creation would, and a private file is the owner's alone from the start.
    fd_ = CreateTempFileFor(target_, access_ == Access::Private ? 0600 : 0666, temp_);
    if (fd_ < 0) Fail("create", errno);
}

bool OutputFile::SameAsExisting(std::string_view bytes) {
    char scratch[16 * 1024];
    off_t at = compared_;
    while (!bytes.empty()) {
        const std::size_t want = std::min(bytes.size(), sizeof scratch);
        const ssize_t n = ::pread(existing_, scratch, want, at);
        if (n < 0 && errno == EINTR) continue;
        // A read error, or the existing file ending first, is a difference: the file is
        // written.
        if (n <= 0 || std::memcmp(scratch, bytes.data(), static_cast<std::size_t>(n)) != 0)
            return false;
        at += n;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    compared_ = at;  // only a chunk equal as a whole counts: the buffer is then dropped
    return true;
}

void OutputFile::CopyEqualPart() {
    // The first compared_ bytes of the existing file are the text's own: the kernel copies them
    // (a plain read and write where it cannot), and then the rest is written.
    off_t in = 0;
    while (in < compared_) {
        const std::size_t left = static_cast<std::size_t>(compared_ - in);
        ssize_t n = ::copy_file_range(existing_, &in, fd_, nullptr, left, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            char chunk[16 * 1024];
            n = ::pread(existing_, chunk, std::min(left, sizeof chunk), in);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) Fail("read", errno);
            if (n > 0) {
                for (std::size_t done = 0; done < static_cast<std::size_t>(n);) {
                    const ssize_t w =
                        ::write(fd_, chunk + done, static_cast<std::size_t>(n) - done);
                    if (w < 0 && errno == EINTR) continue;
                    if (w < 0) Fail("write", errno);
                    done += static_cast<std::size_t>(w);
                }
                in += n;
            }
        }
        // The existing file was cut short by someone else since it was compared.
        if (n == 0) Fail("replace", ESTALE, " (it was changed while being written)");
    }
    written_ = compared_;
    ::close(existing_);
    existing_ = -1;
}

OutputFile::~OutputFile() {
    Discard();
}

void OutputFile::Discard() noexcept {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (existing_ >= 0) {
        ::close(existing_);
        existing_ = -1;
    }
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
    }
    buffer_.clear();
}

void OutputFile::Fail(const char* verb, int error, const char* after) {
    failed_ = true;
    Discard();
    const std::string name = target_.string();
    throw PorvikError(
        PorvikError::Kind::File,
        std::string("Could not ") + verb + " " + name + after + ": " + std::strerror(error), name);
}

void OutputFile::WriteOut() {
    if (existing_ >= 0) {
        if (SameAsExisting(buffer_)) {
            buffer_.clear();
            return;
        }
        StartTemp();
        CopyEqualPart();
    }
    const char* data = buffer_.data();
    std::size_t left = buffer_.size();
    while (left > 0) {
        const ssize_t n = ::write(fd_, data, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail("write", errno);
        }
        data += n;
        left -= static_cast<std::size_t>(n);
        written_ += n;
    }
    buffer_.clear();
    if (mode_ != Mode::Append) writeBack_.Wrote(fd_, written_);
}

void OutputFile::MaybeFlush() {
    if (mode_ != Mode::Append && buffer_.size() >= kFlushAt) WriteOut();
}

void OutputFile::Literal(std::string_view text) {
    buffer_.append(text);
    MaybeFlush();
}

std::size_t OutputFile::UnescapedValue(std::string_view utf8) {
    return Put(utf8, 0);
}

std::size_t OutputFile::CleanedValue(std::string_view utf8) {
    return Put(utf8, kControlsToBlank);
}

std::size_t OutputFile::LineValue(std::string_view utf8) {
    return Put(utf8, kLineBreaksToBlank);
}

std::size_t OutputFile::IndexValue(std::string_view utf8) {
    return Put(utf8, kLineBreaksToBlank | kDefuseMarkers);
}

std::size_t OutputFile::CleanedIndexValue(std::string_view utf8) {
    return Put(utf8, kControlsToBlank | kDefuseMarkers);
}

std::size_t OutputFile::Put(std::string_view utf8, unsigned rules) {
    std::size_t replaced = 0;
    std::size_t run = 0;  // start of the text not yet written
    bool high = false;    // the run holds a byte of 0x80 or above (it needs converting)
    // Most text is plain ASCII: such a run goes into the buffer with one append.
    const auto writeRun = [&](std::size_t end) {
        const std::string_view part = utf8.substr(run, end - run);
        if (high)
            replaced += AppendCp1252(buffer_, part, unmappable_);
        else
            buffer_.append(part);
    };
    for (std::size_t pos = 0; pos < utf8.size(); ++pos) {
        pos = EndOfPlainRun(utf8, pos);
        if (pos == utf8.size()) break;
        const char c = utf8[pos];
        const auto byte = static_cast<unsigned char>(c);
        const char* instead;
        if (byte >= 0x80) {
            high = true;
            continue;
        } else if (byte < 0x20) {
            const bool blank = (rules & kControlsToBlank) ||
                               ((rules & kLineBreaksToBlank) && (c == '\r' || c == '\n'));
            if (!blank) continue;
            instead = " ";
        } else if (c == ':' && (rules & kDefuseMarkers) && IsMarkerColon(utf8, pos)) {
            instead = "&#58;";
        } else {
            continue;
        }
        writeRun(pos);
        buffer_.append(instead);
        run = pos + 1;
        high = false;
    }
    writeRun(utf8.size());
    MaybeFlush();
    return replaced;
}

void OutputFile::Commit() {
    if (failed_) Fail("write", EIO);
    if (committed_) return;
    if (existing_ >= 0) {
        if (SameAsExisting(buffer_)) {
            // Every byte matched; the file is unchanged when it also ends where the text ends.
            buffer_.clear();
            struct stat info {};
            if (::fstat(existing_, &info) == 0 && info.st_size == compared_) {
                ::close(existing_);
                existing_ = -1;
                committed_ = unchanged_ = true;
                return;
            }
        }
        StartTemp();
        CopyEqualPart();
    }
    WriteOut();
    committed_ = true;
    if (access_ == Access::Private && ::fsync(fd_) != 0) Fail("write", errno);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) Fail("write", errno);
    if (mode_ == Mode::Replace) {
        if (std::rename(temp_.c_str(), target_.c_str()) != 0) Fail("replace", errno);
        temp_.clear();
        if (access_ == Access::Private) SyncFolder();
    } else if (mode_ == Mode::Create) {
        // A hard link never replaces a name that exists: the file is placed whole or not at all.
        if (::link(temp_.c_str(), target_.c_str()) == 0) {
            created_ = true;
        } else if (errno != EEXIST) {
            Fail("create", errno);
        }
        ::unlink(temp_.c_str());
        temp_.clear();
    }
}

void OutputFile::MarkupValue(std::string_view utf8) {
    for (std::size_t pos = 0; pos < utf8.size();) {
        const char c = utf8[pos];
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80) {
            buffer_.append("&#");
            buffer_.append(std::to_string(static_cast<std::uint32_t>(DecodeUtf8(utf8, pos))));
            buffer_ += ';';
            continue;
        }
        ++pos;
        switch (c) {
            case '&':
                buffer_.append("&amp;");
                break;
            case '<':
                buffer_.append("&lt;");
                break;
            case '>':
                buffer_.append("&gt;");
                break;
            case '"':
                buffer_.append("&quot;");
                break;
            case '\'':
                buffer_.append("&#39;");
                break;
            case '\t':
            case '\n':
            case '\r':
                buffer_ += c;
                break;
            default:
                buffer_ += (byte < 0x20 || byte == 0x7F) ? ' ' : c;
        }
    }
    MaybeFlush();
}

void OutputFile::ScriptJsonValue(std::string_view utf8) {
    static constexpr char kHex[] = "0123456789abcdef";
    const auto escape = [this](char32_t cp) {
        buffer_.append("\\u");
        for (int shift = 12; shift >= 0; shift -= 4) buffer_ += kHex[(cp >> shift) & 0xF];
    };
    for (std::size_t pos = 0; pos < utf8.size();) {
        const char32_t cp = DecodeUtf8(utf8, pos);
        switch (cp) {
            case U'"':
                buffer_.append("\\\"");
                break;
            case U'\\':
                buffer_.append("\\\\");
                break;
            case U'\n':
                buffer_.append("\\n");
                break;
            case U'\r':
                buffer_.append("\\r");
                break;
            case U'\t':
                buffer_.append("\\t");
                break;
            case U'<':
            case U'>':
            case U'&':
                escape(cp);
                break;
            default:
                if (cp >= 0x10000) {  // a surrogate pair
                    escape(0xD800 + ((cp - 0x10000) >> 10));
                    escape(0xDC00 + ((cp - 0x10000) & 0x3FF));
                } else if (cp < 0x20 || cp >= 0x7F) {
                    escape(cp);
                } else {
                    buffer_ += static_cast<char>(cp);
                }
        }
    }
    MaybeFlush();
}

void OutputFile::SyncFolder() {
    std::filesystem::path folder = target_.parent_path();
    if (folder.empty()) folder = ".";
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The file is in place; a folder that cannot be synced only leaves the rename less durable.
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

void AppendUrlSegment(std::string& out, std::string_view utf8) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~') {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        }
    }
}

void OutputFile::UrlSegmentValue(std::string_view utf8) {
    AppendUrlSegment(buffer_, utf8);
    MaybeFlush();
}

}  // namespace porvik
