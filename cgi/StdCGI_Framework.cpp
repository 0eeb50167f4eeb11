// The CGI request frame of dranovexs: capture, decoding, output, error page and the start routine.
#include "StdCGI_Framework.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "CodePage.h"
#include "IndexScan.h"
#include "IndexSource.h"
#include "WordSearch.h"
#include "searchform.h"

// Carries one CGI request from the process environment to an answer on an output sink. RunRequest
// drives it: ReadRequest copies the variables, reads the body and lets SplitPairs and UrlDecode
// fill the field lists, then a page function declared elsewhere answers from that record. The
// CgiRequest is the shared state, and its HeaderSent flag keeps SendText and SendErrorPage from
// writing the header block twice. Failures are thrown as CgiFailure numbers and end in RunRequest,
// which turns them into a log line and an error page. CgiMain ties this to the real environment,
// standard streams and index file.
extern char** environ;

namespace dranovex {

namespace {

constexpr std::string_view kHeaderBlock = "Content-type: text/html\r\n\r\n";
constexpr std::string_view kCrLf = "\r\n";
constexpr int kMaxDecodeLength = 32767;

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The character must already have passed IsHexDigit: whatever is not a digit or a to f is computed
// as if it were A to F.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (UpperChar(a[i]) != UpperChar(b[i])) return false;
    return true;
}

/// A decimal number read from the front of a text: sign, digits, an optional fraction.
struct DecimalNumber {
    // False means that no number was found, which the callers tell apart from a real 0: ParsePort
    // throws, LeadingWholeNumber answers 0.
    bool hasDigits = false;
    std::size_t length = 0;    // characters taken, blanks in front included
    std::int64_t rounded = 0;  // rounded half to even, saturated at +-kSaturation
};

// 2 to the power 40 lies far above both a port and the POST limit, so a saturated number still
// fails those range checks, while ten times it plus a digit still fits in 64 bits.
constexpr std::int64_t kSaturation = std::int64_t{1} << 40;

// Takes as much of the front as forms a number and leaves the rest to the caller through `length`.
// With no digits the result is still returned, with hasDigits false and the blanks and sign
// counted in `length`.
DecimalNumber ReadDecimal(std::string_view text, std::string_view blanks) {
    DecimalNumber n;
    std::size_t i = 0;
    while (i < text.size() && blanks.find(text[i]) != std::string_view::npos) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::int64_t whole = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        n.hasDigits = true;
        // Once the limit is reached, further digits are consumed but no longer multiplied, so a
        // digit string of any length cannot overflow.
        whole = whole >= kSaturation ? kSaturation : whole * 10 + (text[i] - '0');
    }
    if (i < text.size() && text[i] == '.') {
        std::size_t j = i + 1;
        // The fraction is not converted: its first digit and whether anything nonzero follows are
        // enough to tell below, at and above one half.
        int firstDigit = -1;
        bool restNonZero = false;
        for (; j < text.size() && text[j] >= '0' && text[j] <= '9'; ++j) {
            if (firstDigit < 0)
                firstDigit = text[j] - '0';
            else if (text[j] != '0')
                restNonZero = true;
        }
        // The dot belongs to the number when a digit stands on either side of it: "5." and ".5"
        // are numbers, while a lone "." is left untaken.
        if (firstDigit >= 0 || n.hasDigits) {
            n.hasDigits = true;
            i = j;
            // An exact half goes to the even neighbour: "2.5" gives 2, "3.5" gives 4, and "2.51"
            // gives 3 because a nonzero digit follows the 5. The sign is applied afterwards, so
            // "-3.5" gives -4.
            if (firstDigit > 5 || (firstDigit == 5 && (restNonZero || whole % 2 == 1))) ++whole;
        }
    }
    // The last digit taken, or the rounding, can still carry the value past the limit, so it is
    // clamped once more.
    if (whole > kSaturation) whole = kSaturation;
    n.rounded = negative ? -whole : whole;
    n.length = i;
    return n;
}

std::string Decimal(std::int64_t value) {
    return std::to_string(value);
}

void ReplaceSlashes(std::string& text) {
    for (char& c : text)
        if (c == '/') c = '\\';
}

/// Standard input, read with read(2).
class FdSource : public ByteSource {
  public:
    explicit FdSource(int fd) : fd_(fd) {}
    std::ptrdiff_t Read(char* buffer, std::size_t size) override {
        // After Close the source reads as ended instead of passing a closed descriptor to read.
        if (fd_ < 0) return 0;
        for (;;) {
            ssize_t got = ::read(fd_, buffer, size);
            // A signal that arrives before any byte was read is no error; without the retry,
            // ReadRequest would take the negative result for the end of the body.
            if (got < 0 && errno == EINTR) continue;
            return got;
        }
    }
    void Close() override {
        if (fd_ >= 0) ::close(fd_);
        // Marking the descriptor as closed makes a second Close harmless, and keeps a number that
        // the system may hand out again from being closed by mistake.
        fd_ = -1;
    }

  private:
    int fd_;
};

/// A stream written with write(2), gathered into one buffer and written when it grows or at
/// the end. Errors are not looked at: the answer has nowhere else to go.
class FdSink : public ByteSink {
  public:
    explicit FdSink(int fd) : fd_(fd) {}
    // Text below the flush size reaches the descriptor only here or by an explicit Flush, so the
    // sink must be destroyed before the process exits.
    ~FdSink() override { Flush(); }
    void Write(const char* data, std::size_t size) override {
        buffer_.append(data, size);
        if (buffer_.size() >= kFlushSize) Flush();
    }
    void Flush() {
        std::size_t done = 0;
        while (done < buffer_.size()) {
            // write may take fewer bytes than offered, so each round continues from what is
            // already out.
            ssize_t put = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) break;
            done += static_cast<std::size_t>(put);
        }
        // Whatever a failed write left over is dropped too, so later flushes do not try it again.
        buffer_.clear();
    }

  private:
    static constexpr std::size_t kFlushSize = 64 * 1024;
    int fd_;
    std::string buffer_;
};

}  // namespace

std::string FailureDescription(int number) {
    switch (number) {
        case kInvalidArgument:
            return "Invalid procedure call or argument";
        case kOverflow:
            return "Overflow";
        case kOutOfMemory:
            return "Out of memory";
        case kSubscriptOutOfRange:
            return "Subscript out of range";
        case kTypeMismatch:
            return "Type mismatch";
        case kFileNotFound:
            return "File not found";
        case kInputPastEnd:
            return "Input past end of file";
        default:
            return "Application-defined or object-defined error";
    }
}

// The description is built once and kept in the object, so what() can return a pointer that stays
// valid as long as the exception does.
CgiFailure::CgiFailure(int number) : number_(number), description_(FailureDescription(number)) {}

Environment Environment::FromProcess() {
    Environment env;
    for (char** e = environ; e && *e; ++e) {
        std::string_view entry(*e);
        // The cut is at the first "=", so a value may hold more of them: "A=b=c" becomes the name
        // A with the value "b=c". An entry without "=" is skipped.
        std::size_t eq = entry.find('=');
        if (eq == std::string_view::npos) continue;
        // emplace leaves an existing entry alone, so of two entries with the same name the first
        // one counts, whereas Set overwrites.
        env.vars_.emplace(std::string(entry.substr(0, eq)), std::string(entry.substr(eq + 1)));
    }
    return env;
}

std::string Environment::Get(const std::string& name) const {
    auto it = vars_.find(name);
    return it == vars_.end() ? std::string() : it->second;
}

std::string HexChar(std::string_view digits) {
    if (digits.empty()) throw CgiFailure(kTypeMismatch);
    std::uint32_t value = 0;
    for (char c : digits) {
        if (!IsHexDigit(c)) throw CgiFailure(kTypeMismatch);
        value = value * 16 + static_cast<std::uint32_t>(HexValue(c));
        // Checked after each digit, so the value never exceeds 20 bits before the throw and a long
        // digit string cannot wrap around. Leading zeros do no harm: "00041" is still "A".
        if (value > 0xFFFF) throw CgiFailure(kOverflow);
    }
    // A single-byte code page has no character for a double-byte code.
    if (value > 0xFF) throw CgiFailure(kInvalidArgument);
    return std::string(1, static_cast<char>(value));
}

std::string UrlDecode(std::string_view text) {
    // Text without an escape is returned as it is, whatever its length; the length limit applies
    // only to text that has to be decoded.
    if (text.find_first_of("%+") == std::string_view::npos) return std::string(text);
    if (text.size() > kMaxDecodeLength) throw CgiFailure(kOverflow);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            // "%%" has to be recognised before the hexadecimal branch, where the second "%" would
            // fail as a digit.
            if (i + 1 < text.size() && text[i + 1] == '%') {
                ++i;
            } else {
                // Any escape of one or two hexadecimal digits is that one byte.
                std::string_view h = text.substr(i + 1, 2);
                // At the end of the text the cut is shorter: "%4" gives the byte 4, and a lone "%"
                // gives empty digits, which HexChar refuses with failure 13.
                c = HexChar(h)[0];
                // Together with the loop's own step this passes the "%" and two digits. After a
                // one-digit escape at the end it goes beyond the text, which simply ends the loop.
                i += 2;
            }
        } else if (c == '+') {
            c = ' ';
        }
        out.push_back(c);
    }
    return out;
}

void SplitPairs(std::string_view text, PairList& list, char pairSeparator, char nameSeparator,
                std::int16_t skip, std::int16_t& count, std::int16_t maximum) {
    // Whatever the caller asks for, `count` stays at 255 or less, so the indexes used below are
    // inside the list.
    if (maximum > kPairListSize - 1) maximum = kPairListSize - 1;
    if (count < 0) count = 0;
    // Entries before this index belong to an earlier call: ReadRequest adds the query string's
    // fields behind those of the body this way.
    const std::int16_t start = count;
    // The pieces are views into `text`, at the same indexes as their places in `list`, so `text`
    // must stay unchanged until the second loop is done.
    std::vector<std::string_view> pieces(kPairListSize);
    std::string_view rest = text;
    const std::size_t drop = skip > 0 ? static_cast<std::size_t>(skip) : 0;
    while (count < maximum) {
        std::size_t p = rest.find(pairSeparator);
        if (p == std::string_view::npos) {
            // The last piece is stored even when empty, so an empty text still adds one pair with
            // an empty name, and "a=1&" gives two pairs.
            pieces[count++] = rest;
            break;
        }
        pieces[count++] = rest.substr(0, p);
        // With skip 2, "a=1; b=2" has its separator at 3 and goes on at 5, with "b=2". A skip of 0
        // would find the same separator again and fill the list with empty pieces up to `maximum`.
        std::size_t next = p + drop;
        // substr throws when it starts beyond the end, which a skip of 2 after a final separator
        // would do, hence the test.
        rest = next >= rest.size() ? std::string_view() : rest.substr(next);
    }
    // Decoding comes after the cutting, so encoded separators stay data: "a=1%262" is one field
    // with the value "1&2". `count` already covers all the pieces when a decode throws.
    for (std::int16_t i = start; i < count; ++i) {
        std::string_view piece = pieces[i];
        std::size_t q = piece.find(nameSeparator);
        if (q == std::string_view::npos) {
            // Without a name separator the whole piece is the name, and the value stays as the
            // list had it, which is empty in a new request.
            list[i].name = UrlDecode(piece);
        } else {
            list[i].name = UrlDecode(piece.substr(0, q));
            list[i].value = UrlDecode(piece.substr(q + 1));
        }
    }
}

std::int32_t ParsePort(std::string_view text) {
    DecimalNumber n = ReadDecimal(text, " \t");
    std::size_t end = n.length;
    while (end < text.size() && (text[end] == ' ' || text[end] == '\t')) ++end;
    // Unlike LeadingWholeNumber, this wants the whole text to be the number, with blanks allowed
    // at both ends: " 80 " passes, "80x" does not.
    if (!n.hasDigits || end != text.size()) throw CgiFailure(kTypeMismatch);
    // The range is tested after rounding: "65535.5" becomes 65536 and is refused, while "-0.5"
    // becomes 0 and is accepted.
    if (n.rounded < 0 || n.rounded > 65535) throw CgiFailure(kOverflow);
    return static_cast<std::int32_t>(n.rounded);
}

std::int64_t LeadingWholeNumber(std::string_view text) {
    DecimalNumber n = ReadDecimal(text, " \t\n");
    return n.hasDigits ? n.rounded : 0;
}

bool IsPlainHost(std::string_view host) {
    if (host.empty()) return false;
    // The bracketed form needs a colon inside, and only the character set is checked, not the
    // structure of the address: "[::1]" passes, "[12]" does not.
    if (host.front() == '[') {
        if (host.size() < 3 || host.back() != ']') return false;
        std::string_view inner = host.substr(1, host.size() - 2);
        if (inner.find(':') == std::string_view::npos) return false;
        for (char c : inner)
            if (!IsHexDigit(c) && c != ':' && c != '.') return false;
        return true;
    }
    for (char c : host) {
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter && !(c >= '0' && c <= '9') && c != '.' && c != '-') return false;
    }
    return true;
}

namespace {

/// True when `site` is scheme://host[:port] with scheme http or https and a plain host.
bool IsSiteAddress(std::string_view site) {
    std::size_t sep = site.find("://");
    if (sep == std::string_view::npos) return false;
    std::string_view scheme = site.substr(0, sep);
    if (!EqualsIgnoreCase(scheme, "http") && !EqualsIgnoreCase(scheme, "https")) return false;
    std::string_view rest = site.substr(sep + 3);
    std::size_t hostEnd;
    // An IPv6 address has colons of its own, so the port can only be looked for after the closing
    // bracket.
    if (!rest.empty() && rest.front() == '[') {
        std::size_t close = rest.find(']');
        if (close == std::string_view::npos) return false;
        hostEnd = close + 1;
    } else {
        hostEnd = rest.find(':');
        if (hostEnd == std::string_view::npos) hostEnd = rest.size();
    }
    // Anything else between the scheme and the port fails here, since "/", "@" and "?" are not
    // host characters; even a single "/" at the end makes the address malformed.
    if (!IsPlainHost(rest.substr(0, hostEnd))) return false;
    std::string_view port = rest.substr(hostEnd);
    if (port.empty()) return true;
    // Size 6 is the colon and five digits, so the value built below is at most 99999 and cannot
    // overflow before the final comparison.
    if (port.front() != ':' || port.size() < 2 || port.size() > 6) return false;
    std::int32_t value = 0;
    for (char c : port.substr(1)) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return value <= 65535;
}

}  // namespace

std::string SiteAddress(const CgiRequest& request) {
    if (IsSiteAddress(request.DRANOVEX_SITE)) return request.DRANOVEX_SITE;
    if (!IsPlainHost(request.SERVER_NAME)) return "http://localhost";
    const bool secure = EqualsIgnoreCase(request.HTTPS, "on");
    std::string site = secure ? "https://" : "http://";
    site += request.SERVER_NAME;
    // The scheme's default port is left out: HTTPS "on" with port 443 gives no suffix, but port 80
    // then gives ":80".
    if (request.SERVER_PORT != (secure ? 443 : 80)) {
        site += ':';
        site += Decimal(request.SERVER_PORT);
    }
    return site;
}

void ReadRequest(CgiRequest& request, const Environment& env, ByteSource& input, ByteSink& output) {
    // The output is taken first, so that every failure below still reaches the error page.
    request.OutputHandle = &output;

    request.SERVER_SOFTWARE = env.Get("SERVER_SOFTWARE");
    request.SERVER_NAME = env.Get("SERVER_NAME");
    request.SERVER_PROTOCOL = env.Get("SERVER_PROTOCOL");
    request.AdminText = "Quillmere";
    request.GATEWAY_INTERFACE = env.Get("GATEWAY_INTERFACE");
    request.REQUEST_METHOD = env.Get("REQUEST_METHOD");
    request.PATH_INFO = env.Get("PATH_INFO");
    request.PATH_TRANSLATED = env.Get("PATH_TRANSLATED");
    request.SCRIPT_NAME = env.Get("SCRIPT_NAME");
    request.SCRIPT_PATH = env.Get("SCRIPT_PATH");
    request.CGI_URL = env.Get("CGI_URL");
    request.QUERY_STRING = env.Get("QUERY_STRING");
    request.HTTP_COOKIE = env.Get("HTTP_COOKIE");
    request.CONTENT_TYPE = env.Get("CONTENT_TYPE");
    request.CONTENT_LENGTH = env.Get("CONTENT_LENGTH");
    request.HTTPS = env.Get("HTTPS");
    request.DRANOVEX_SITE = env.Get("DRANOVEX_SITE");

    // The first step that refuses a bad value, an empty one included. SCRIPT_NAME and AdminText,
    // which the error page prints, are already set by now.
    request.SERVER_PORT = ParsePort(env.Get("SERVER_PORT"));

    request.HTTP_ACCEPT = env.Get("HTTP_ACCEPT");
    request.DOCUMENT_ROOT = env.Get("DOCUMENT_ROOT");

    ReplaceSlashes(request.DOCUMENT_ROOT);
    ReplaceSlashes(request.SCRIPT_PATH);
    ReplaceSlashes(request.PATH_TRANSLATED);
    if (!request.DOCUMENT_ROOT.empty() && request.DOCUMENT_ROOT.back() == '\\')
        request.DOCUMENT_ROOT.pop_back();

    if (IsPost(request)) {
        const std::int64_t length = LeadingWholeNumber(request.CONTENT_LENGTH);
        if (length < 1) throw CgiFailure(kSubscriptOutOfRange);
        // Checked before the buffer is allocated, so a declared length alone cannot claim more
        // than kMaxPostBody bytes.
        if (length > kMaxPostBody) throw CgiFailure(kOutOfMemory);
        request.InputHandle = &input;
        // A pipe delivers the body in pieces: read until it is all there or the input ends.
        std::string body(static_cast<std::size_t>(length), '\0');
        std::size_t got = 0;
        while (got < body.size()) {
            std::ptrdiff_t n = input.Read(body.data() + got, body.size() - got);
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        // A body shorter than declared is accepted; the cut removes the zero bytes that were never
        // filled.
        body.resize(got);
        request.PostBody = std::move(body);
        SplitPairs(request.PostBody, request.FormFields, '&', '=', 1, request.FormFieldCount, 255);
        input.Close();
    } else if (const std::int64_t declared = LeadingWholeNumber(request.CONTENT_LENGTH);
               declared > 0) {
        // A body sent with another method is read and set aside, up to the POST limit, so that
        // the server handing it over is not left holding it; nothing of it is used.
        std::int64_t left = std::min(declared, kMaxPostBody);
        char discard[16384];
        while (left > 0) {
            const std::ptrdiff_t n = input.Read(
                discard, static_cast<std::size_t>(std::min<std::int64_t>(left, sizeof discard)));
            if (n <= 0) break;
            left -= n;
        }
        input.Close();
    }
    // Runs for every method and goes on from the current FormFieldCount, so body fields come first
    // and share the 255 places: a body that fills them leaves none for the query string.
    SplitPairs(request.QUERY_STRING, request.FormFields, '&', '=', 1, request.FormFieldCount, 255);
    SplitPairs(request.HTTP_COOKIE, request.Cookies, ';', '=', 2, request.CookieCount, 255);
}

bool IsPost(const CgiRequest& request) {
    return EqualsIgnoreCase(request.REQUEST_METHOD, "POST");
}

void LogLine(const CgiRequest& request, std::string_view text) {
    if (!request.LogHandle) return;
    std::string line = "dranovexs: ";
    line += text;
    // One line whatever the text holds, so that the log stays one entry per failure.
    for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';
    line += '\n';
    request.LogHandle->Write(line.data(), line.size());
}

void SendText(CgiRequest& request, std::string_view text) {
    if (!request.HeaderSent) {
        // The header goes out before the empty-text check, so an empty first text still starts the
        // answer, and the error page that follows does not repeat the header.
        if (request.OutputHandle)
            request.OutputHandle->Write(kHeaderBlock.data(), kHeaderBlock.size());
        request.HeaderSent = true;
    }
    if (text.empty()) throw CgiFailure(kSubscriptOutOfRange);
    if (request.OutputHandle) request.OutputHandle->Write(text.data(), text.size());
}

// ErrorText must be set before the call. If part of a page has already been sent, this page is
// simply added after it, without a second header.
void SendErrorPage(CgiRequest& request) {
    const std::string& name = request.SCRIPT_NAME;
    std::string page;
    if (!request.HeaderSent) page += kHeaderBlock;
    request.HeaderSent = true;
    auto line = [&page](std::initializer_list<std::string_view> parts) {
        for (std::string_view p : parts) page += p;
        page += kCrLf;
    };
    line({"<HTML><HEAD>"});
    line({"<TITLE>Error in ", name, "</TITLE>"});
    line({"</HEAD><BODY>"});
    line({"<H1>Error in ", name, "</H1>"});
    line({"An internal Visual Basic error has occurred in ", name, "."});
    line({"<PRE>", request.ErrorText, "</PRE>"});
    line({"<I>Please</I> note what you were doing when this problem occurred,"});
    line({"so we can identify and correct it. Write down the Web page you were using,"});
    line({"any data you may have entered into a form or search box, and"});
    line({"anything else that may help us duplicate the problem. Then contact the"});
    line({"administrator of this service: "});
    line({"<A HREF=\"mailto:", request.AdminText, "\">"});
    line({"<ADDRESS>&lt;", request.AdminText, "&gt;</ADDRESS>"});
    page += "</A></BODY></HTML>";
    if (request.OutputHandle) request.OutputHandle->Write(page.data(), page.size());
}

namespace {

std::string_view TrimBlanks(std::string_view text) {
    std::size_t b = text.find_first_not_of(' ');
    if (b == std::string_view::npos) return {};
    return text.substr(b, text.find_last_not_of(' ') - b + 1);
}

// The text is composed first because both the log line and the page show it: failure 9 reads
// "Subscript out of range (error #9)".
void Fail(CgiRequest& request, int number) {
    request.ErrorText = FailureDescription(number) + " (error #" + Decimal(number) + ")";
    LogLine(request, "error page: " + request.ErrorText);
    SendErrorPage(request);
}

}  // namespace

RunOutcome RunRequest(const Environment& env, ByteSource& input, ByteSink& output,
                      ByteSink& messages, IndexSource& index, const ScanOptions& options) {
    // A web server running a CGI program sets REQUEST_METHOD, so a missing or blank one is taken
    // as a start by hand. Nothing is written to `output` in that case.
    if (TrimBlanks(env.Get("REQUEST_METHOD")).empty()) {
        static constexpr std::string_view kMessage =
            "CGI Fettlewick Module 1.1c\n"
            "This CGI program doesn't have user interface in this mode,\r\n"
            "Please install it under HTTP server, and run it by your browser.\n";
        messages.Write(kMessage.data(), kMessage.size());
        return RunOutcome::NoWebServer;
    }
    // Kept on the heap because the record holds two lists of 256 pairs, and created outside the
    // try block so that the handlers can still use what was captured.
    auto request = std::make_unique<CgiRequest>();
    request->OutputHandle = &output;
    // Set before ReadRequest, which assigns only the input and output handles; a capture failure
    // would otherwise leave no log line.
    request->LogHandle = &messages;
    try {
        ReadRequest(*request, env, input, output);
        // The comparison is exact, so "/words/" or "/Words" goes to the results page.
        if (request->PATH_INFO == "/words")
            SendWordsPage(*request, index, options);
        else
            SendResultsPage(*request, index, options);
    } catch (const CgiFailure& failure) {
        Fail(*request, failure.Number());
    } catch (const std::bad_alloc&) {
        Fail(*request, kOutOfMemory);
    }
    return RunOutcome::Answered;
}

void CgiMain() {
    // A visitor who goes away must not end the program half-way through a write.
    ::signal(SIGPIPE, SIG_IGN);
    Environment env = Environment::FromProcess();
    FdSource input(STDIN_FILENO);
    FileIndexSource index("porvik.txt");
    {
        // The inner block is needed because std::exit does not destroy the local objects of this
        // function: the sinks must reach their destructors here, or the buffered answer would be
        // lost.
        FdSink output(STDOUT_FILENO);
        FdSink messages(STDERR_FILENO);
        RunRequest(env, input, output, messages, index, ScanOptions{});
    }
    std::exit(0);
}

}  // namespace dranovex
