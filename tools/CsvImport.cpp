// CsvImport: the file is read in blocks and fed to libcsv one physical line at a time, so every
// record knows the line it starts on; records become listings as they come (nothing is held).
#include "tools/CsvImport.h"

#include <csv.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <exception>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "files/CodePage.h"
#include "files/PorvikError.h"

namespace porvik {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kBlock = 1 << 16;
/// The longest value the import takes (as the Access import does): memory stays bounded
/// whatever the file holds.
constexpr std::size_t kMaxValue = 1 << 20;
/// The most values a record may hold: far more than any listing's columns, and few enough that
/// a line of nothing but commas is refused before its values fill memory.
constexpr std::size_t kMaxFields = 4096;

/// Why a file holding NUL is refused.
constexpr const char* kNulReason =
    "the file holds a NUL byte, which no text does (a UTF-16 file? save it as UTF-8)";

/// The code points of Windows-1252 bytes 0x80..0x9F, read off the code page's own table; the
/// five bytes it leaves undefined stand for the C1 control characters of their number.
const std::array<char32_t, 32>& High1252() {
    static const std::array<char32_t, 32> table = [] {
        std::array<char32_t, 32> t{};
        for (char32_t b = 0; b < 32; ++b) t[b] = 0x80 + b;
        for (char32_t cp = 0x100; cp < 0x2200; ++cp) {
            const int byte = Cp1252Byte(cp);
            if (byte >= 0x80 && byte < 0xA0) t[static_cast<std::size_t>(byte - 0x80)] = cp;
        }
        return t;
    }();
    return table;
}

/// Where a run of UTF-8 stops: at `bytes.size()`, at a bad sequence (`bad`), or at a
/// sequence the end may have cut short (not `bad`; fewer than four bytes are left).
std::size_t Utf8Scan(std::string_view bytes, bool& bad) {
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    bad = false;
    while (i < n) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        char32_t cp;
        const std::size_t len = Utf8CharAt(bytes, i, cp);
        if (len == 0) {
            bad = n - i >= 4;
            return i;
        }
        i += len;
    }
    return i;
}

/// Counts physical lines: LF, CR LF and a lone CR each end one.
class LineCounter {
  public:
    void Count(std::string_view bytes) {
        for (const char c : bytes) {
            if (c == '\n') {
                if (!afterCr_) ++ended_;
                afterCr_ = false;
            } else {
                if (afterCr_) afterCr_ = false;
                if (c == '\r') {
                    ++ended_;
                    afterCr_ = true;
                }
            }
        }
    }
    std::int64_t Line() const { return ended_ + 1; }

  private:
    std::int64_t ended_ = 0;
    bool afterCr_ = false;
};

/// The file, read block by block.
class InputFile {
  public:
    explicit InputFile(const fs::path& path) : path_(path) {
        // Not blocking on a pipe nobody writes; a pipe, a device or a folder is refused, being
        // no file to read twice (or never ending).
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd_ < 0) Fail(errno);
        struct stat info {};
        if (::fstat(fd_, &info) != 0) Fail(errno);
        if (!S_ISREG(info.st_mode))
            throw PorvikError(PorvikError::Kind::File,
                              "The file " + path_.string() +
                                  " cannot be read: it is not a regular file (but a folder, a "
                                  "device or a pipe).",
                              path_.string());
    }
    ~InputFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    /// Up to `size` bytes into `buf`; 0 at the end.
    std::size_t Read(char* buf, std::size_t size) {
        for (;;) {
            const ssize_t n = ::read(fd_, buf, size);
            if (n >= 0) return static_cast<std::size_t>(n);
            if (errno != EINTR) Fail(errno);
        }
    }
    void Rewind() {
        if (::lseek(fd_, 0, SEEK_SET) != 0) Fail(errno);
    }

  private:
    [[noreturn]] void Fail(int error) const {
        throw PorvikError(PorvikError::Kind::File,
                          "The file " + path_.string() +
                              " cannot be read: " + std::generic_category().message(error) + ".",
                          path_.string());
    }

    fs::path path_;
    int fd_ = -1;
};

/// Whether the whole file is UTF-8, and the line of the first byte that is not.
struct Utf8Verdict {
    bool valid = true;
    std::int64_t badLine = 0;
};

Utf8Verdict CheckUtf8(InputFile& in, const fs::path& csv) {
    std::vector<char> buf(kBlock + 4);
    std::size_t carried = 0;
    LineCounter lines;
    for (;;) {
        const std::size_t n = in.Read(buf.data() + carried, kBlock);
        const std::size_t size = carried + n;
        const std::string_view data(buf.data(), size);
        // A NUL is refused where it is met, not after the whole file has been read.
        if (const std::size_t nul = data.find('\0'); nul != std::string_view::npos) {
            lines.Count(data.substr(0, nul));
            throw PorvikError(
                PorvikError::Kind::Data,
                csv.string() + ", line " + std::to_string(lines.Line()) + ": " + kNulReason + ".",
                csv.string());
        }
        bool bad = false;
        const std::size_t valid = Utf8Scan(data, bad);
        lines.Count(data.substr(0, valid));
        if (bad || (n == 0 && valid < size)) return {false, lines.Line()};
        if (n == 0) return {};
        carried = size - valid;  // a character the block boundary cut
        std::copy(buf.data() + valid, buf.data() + size, buf.data());
    }
}

/// The separator of a header line with these counts outside quotes: a comma when it has one,
/// else the one of tab and semicolon it has more of (a spreadsheet's export in many
/// languages), else a comma (a single column).
char DelimiterOf(std::size_t commas, std::size_t semicolons, std::size_t tabs) {
    if (commas > 0) return ',';
    if (tabs > 0 && tabs >= semicolons) return '\t';
    return semicolons > 0 ? ';' : ',';
}

/// The separator the header line (the first line that is not blank) uses.
char HeaderDelimiter(InputFile& in) {
    std::vector<char> block(kBlock);
    std::size_t commas = 0, semicolons = 0, tabs = 0, read = 0;
    bool quoted = false, content = false;
    while (read <= kMaxValue) {  // a header longer than a value is read no further
        const std::size_t n = in.Read(block.data(), block.size());
        if (n == 0) break;
        std::string_view data(block.data(), n);
        if (read == 0 && data.starts_with("\xEF\xBB\xBF")) data.remove_prefix(3);
        read += n;
        for (const char c : data) {
            if (c == '"') quoted = !quoted;  // a doubled quote flips twice
            if (!quoted && (c == '\n' || c == '\r')) {
                if (content) return DelimiterOf(commas, semicolons, tabs);
                continue;
            }
            content = true;
            if (quoted) continue;
            commas += c == ',';
            semicolons += c == ';';
            tabs += c == '\t';
        }
    }
    return DelimiterOf(commas, semicolons, tabs);
}

const char* SeparatorName(char delimiter) {
    switch (delimiter) {
        case ';':
            return "semicolon";
        case '\t':
            return "tab";
        default:
            return "comma";
    }
}

int NoSpace(unsigned char) {
    return 0;
}

/// The parse: libcsv's callbacks gather a record's fields; the record then becomes the header
/// or a listing. Nothing may throw through libcsv, so a failure is kept and raised after the
/// feed that met it.
class CsvReader {
  public:
    CsvReader(const fs::path& csv, const fs::path& database, const ImportOptions& options,
              char delimiter, Operator& op, ImportSummary& summary)
        : csv_(csv), database_(database), options_(options), op_(op), summary_(summary) {
        if (csv_init(&parser_, CSV_STRICT | CSV_STRICT_FINI | CSV_EMPTY_IS_NULL) != 0)
            throw std::bad_alloc();
        csv_set_delim(&parser_, static_cast<unsigned char>(delimiter));
        // Blanks around a value belong to it (and a tab separates).
        csv_set_space_func(&parser_, NoSpace);
    }
    ~CsvReader() { csv_free(&parser_); }
    CsvReader(const CsvReader&) = delete;
    CsvReader& operator=(const CsvReader&) = delete;

    void Run(InputFile& in, bool windows1252) {
        std::vector<char> block(kBlock);
        bool first = true;
        bool pendingCr = false;  // the last block ended in CR: a LF may follow
        for (;;) {
            const std::size_t n = in.Read(block.data(), block.size());
            if (n == 0) break;
            std::string_view data(block.data(), n);
            if (first && data.starts_with("\xEF\xBB\xBF")) {
                data.remove_prefix(3);
                if (!windows1252) summary_.encoding += " with a byte order mark";
            }
            first = false;
            std::size_t start = 0, i = 0;
            if (pendingCr) {
                pendingCr = false;
                if (!data.empty() && data[0] == '\n') {
                    Feed(data.substr(0, 1), windows1252);
                    start = i = 1;
                }
                EndLine();
            }
            for (; i < data.size(); ++i) {
                const char c = data[i];
                if (c != '\n' && c != '\r') continue;
                if (c == '\r') {
                    if (i + 1 == data.size()) {
                        pendingCr = true;
                        continue;
                    }
                    if (data[i + 1] == '\n') ++i;
                }
                Feed(data.substr(start, i + 1 - start), windows1252);
                start = i + 1;
                EndLine();
            }
            if (start < data.size()) Feed(data.substr(start), windows1252);
        }
        if (csv_fini(&parser_, OnField, OnRecord, this) != 0)
            Fail(recordLine_, "a quoted value is not closed before the end of the file");
        Raise();
        if (!headerSeen_) Fail(1, "the file has no header row naming the columns");
    }

    /// Commits the listings (after Run).
    void Finish() { target_->Finish(); }

  private:
    void Feed(std::string_view bytes, bool windows1252) {
        if (bytes.find('\0') != std::string_view::npos) Fail(recordLine_, kNulReason);
        if (windows1252) {
            converted_.clear();
            AppendWindows1252AsUtf8(converted_, bytes);
            bytes = converted_;
        }
        if (csv_parse(&parser_, bytes.data(), bytes.size(), OnField, OnRecord, this) !=
            bytes.size()) {
            Raise();
            Fail(recordLine_,
                 "a quote stands inside an unquoted value or right after a "
                 "closing quote (quotes inside a value are doubled, and a quoted "
                 "value ends at its closing quote)");
        }
        Raise();
        if (parser_.entry_pos > kMaxValue) throw TooLong();  // a value still being read
    }

    PorvikError TooLong() const {
        return PorvikError(PorvikError::Kind::Data,
                           csv_.string() + ", line " + std::to_string(recordLine_) +
                               ": a value is longer than " + std::to_string(kMaxValue >> 20) +
                               " MiB, more than the import takes.",
                           csv_.string());
    }

    PorvikError TooManyFields() const {
        return PorvikError(PorvikError::Kind::Data,
                           csv_.string() + ", line " + std::to_string(recordLine_) +
                               ": the record holds more than " + std::to_string(kMaxFields) +
                               " values, more than the import takes.",
                           csv_.string());
    }

    /// After a line end: a record that begins now starts on the next line.
    void EndLine() {
        ++line_;
        if (parser_.pstate == 0) recordLine_ = line_;  // between records
    }

    static void OnField(void* text, std::size_t len, void* self) {
        auto& r = *static_cast<CsvReader*>(self);
        if (r.failure_) return;
        if (len > kMaxValue) {
            r.failure_ = std::make_exception_ptr(r.TooLong());
            return;
        }
        if (r.used_ == kMaxFields) {
            r.failure_ = std::make_exception_ptr(r.TooManyFields());
            return;
        }
        const std::size_t column = r.used_++;
        if (column == r.values_.size()) r.values_.emplace_back();
        FieldValue& v = r.values_[column];
        // The values of columns that feed no field are not kept.
        const bool kept = !r.headerSeen_ || (column < r.kept_.size() && r.kept_[column]);
        if (text && kept)
            v.emplace().assign(static_cast<const char*>(text), len);  // reuses the storage
        else
            v.reset();
    }

    static void OnRecord(int, void* self) {
        auto& r = *static_cast<CsvReader*>(self);
        if (r.failure_) return;
        try {
            r.Record();
        } catch (...) {
            r.failure_ = std::current_exception();
        }
        r.used_ = 0;
    }

    void Record() {
        if (!headerSeen_) {
            std::vector<std::string> names;
            for (std::size_t c = 0; c < used_; ++c) names.push_back(values_[c].value_or(""));
            summary_.mapping =
                MapColumns(std::move(names), options_.maps, csv_.string(), options_.mapByName);
            kept_.assign(summary_.mapping.columns.size(), false);
            for (const int c : summary_.mapping.source)
                if (c >= 0) kept_[static_cast<std::size_t>(c)] = true;
            target_ = std::make_unique<ImportTarget>(database_, options_, 0, op_, summary_);
            headerSeen_ = true;
            return;
        }
        const std::size_t columns = summary_.mapping.columns.size();
        if (used_ > columns)
            Fail(recordLine_, "the record has " + std::to_string(used_) +
                                  " values, but the header names " + std::to_string(columns) +
                                  " columns");
        values_.resize(std::max(values_.size(), columns));
        for (std::size_t c = used_; c < columns; ++c) values_[c].reset();  // a short record
        FillListing(summary_.mapping, values_, listing_);
        target_->Add(listing_);
    }

    void Raise() {
        if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
    }

    [[noreturn]] void Fail(std::int64_t line, const std::string& reason) const {
        throw PorvikError(PorvikError::Kind::Data,
                          csv_.string() + ", line " + std::to_string(line) + ": " + reason + ".",
                          csv_.string());
    }

    fs::path csv_, database_;
    const ImportOptions& options_;
    Operator& op_;
    ImportSummary& summary_;
    csv_parser parser_{};
    std::string converted_;
    std::vector<FieldValue> values_;
    std::vector<bool> kept_;  ///< per column: it feeds a field
    std::size_t used_ = 0;
    Listing listing_;
    bool headerSeen_ = false;
    std::unique_ptr<ImportTarget> target_;
    std::exception_ptr failure_;
    std::int64_t line_ = 1;        ///< the line being fed
    std::int64_t recordLine_ = 1;  ///< the line the record being read starts on
};

}  // namespace

void AppendWindows1252AsUtf8(std::string& out, std::string_view bytes) {
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x80) {
            out += ch;
            continue;
        }
        AppendUtf8(out, b < 0xA0 ? High1252()[b - 0x80] : b);
    }
}

ImportSummary ImportCsv(const fs::path& csv, const fs::path& database, const ImportOptions& options,
                        CsvEncoding encoding, Operator& op) {
    ImportSummary summary;
    summary.source = csv.string();
    std::error_code ec;
    if (fs::equivalent(csv, database, ec))
        throw PorvikError(PorvikError::Kind::File,
                          "The file " + csv.string() + " is the directory database itself.",
                          csv.string());
    InputFile in(csv);
    bool windows1252 = encoding == CsvEncoding::Windows1252;
    if (encoding == CsvEncoding::Windows1252) {
        summary.encoding = "Windows-1252 (as asked)";
    } else {
        const Utf8Verdict verdict = CheckUtf8(in, csv);
        in.Rewind();
        if (!verdict.valid && encoding == CsvEncoding::Utf8)
            throw PorvikError(PorvikError::Kind::Data,
                              csv.string() + ", line " + std::to_string(verdict.badLine) +
                                  ": the bytes there are not UTF-8.",
                              csv.string());
        windows1252 = !verdict.valid;
        summary.encoding = verdict.valid
                               ? "UTF-8"
                               : "Windows-1252 (the file is not valid UTF-8; line " +
                                     std::to_string(verdict.badLine) + " is the first that is not)";
    }
    char delimiter = options.delimiter;
    if (delimiter) {
        summary.separator = std::string(SeparatorName(delimiter)) + " (as asked)";
    } else {
        delimiter = HeaderDelimiter(in);
        in.Rewind();
        summary.separator = std::string(SeparatorName(delimiter)) + " (from the header line)";
    }
    CsvReader reader(csv, database, options, delimiter, op, summary);
    reader.Run(in, windows1252);
    reader.Finish();
    return summary;
}

}  // namespace porvik
