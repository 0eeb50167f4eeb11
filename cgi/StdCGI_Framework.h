// The CGI request frame of dranovexs: the request record, its capture, field decoding, output
// and the error page.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <unordered_map>

namespace dranovex {

class IndexSource;
struct ScanOptions;

/// Failure numbers of the program; each has a fixed description.
enum FailureNumber : int {
    kInvalidArgument = 5,  ///< invalid procedure call or argument
    kOverflow = 6,
    kOutOfMemory = 7,
    kSubscriptOutOfRange = 9,
    kTypeMismatch = 13,
    kFileNotFound = 53,
    kInputPastEnd = 62,
};

/// The one failure type of the program: a number and its description.
class CgiFailure : public std::exception {
  public:
    explicit CgiFailure(int number);
    int Number() const { return number_; }
    const std::string& Description() const { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

  private:
    int number_;
    std::string description_;
};

/// The description that goes with a failure number.
std::string FailureDescription(int number);

/// The CGI variables as the process received them; an absent variable reads as empty.
class Environment {
  public:
    /// The variables of this process.
    static Environment FromProcess();
    void Set(std::string name, std::string value) { vars_[std::move(name)] = std::move(value); }
    std::string Get(const std::string& name) const;

  private:
    std::unordered_map<std::string, std::string> vars_;
};

/// Where request bytes come from (standard input for the real program).
class ByteSource {
  public:
    virtual ~ByteSource() = default;
    /// Up to `size` bytes into `buffer`; 0 at the end of the input, negative on a read error.
    virtual std::ptrdiff_t Read(char* buffer, std::size_t size) = 0;
    virtual void Close() {}
};

/// Where answer bytes go (standard output or standard error for the real program).
class ByteSink {
  public:
    virtual ~ByteSink() = default;
    virtual void Write(const char* data, std::size_t size) = 0;
};

/// A name and a value, both empty until set.
struct FieldPair {
    std::string name;
    std::string value;
};

/// Room in each pair list; SplitPairs fills at most 255 of them.
inline constexpr int kPairListSize = 256;
using PairList = std::array<FieldPair, kPairListSize>;

/// The whole request, captured once; nothing after ReadRequest reads the environment.
///
/// The frame captures every field the page code of a CGI program may want, whether or not this
/// program's pages use it, so that a page added later finds the request whole. Nothing reads
/// SERVER_SOFTWARE, SERVER_PROTOCOL, GATEWAY_INTERFACE, PATH_TRANSLATED, SCRIPT_PATH, CGI_URL,
/// CONTENT_TYPE, HTTP_ACCEPT, DOCUMENT_ROOT, Cookies and InputHandle today (the search takes
/// its text from PostBody or QUERY_STRING, the word search from FormFields); they cost a few
/// bytes of a request that lives for a millisecond.
struct CgiRequest {
    std::string SERVER_SOFTWARE;
    std::string SERVER_NAME;
    std::string SERVER_PROTOCOL;
    std::string AdminText;
    std::string GATEWAY_INTERFACE;
    std::string REQUEST_METHOD;
    std::string PATH_INFO;  ///< "/words": the word search; anything else: the search
    /// PATH_TRANSLATED, SCRIPT_PATH and DOCUMENT_ROOT are file paths, held in the Windows form
    /// (every "/" a "\", no "\" at the end of the root) that page code written for this frame
    /// expects of them; as nothing reads them, the form changes no answer.
    std::string PATH_TRANSLATED;
    std::string SCRIPT_NAME;
    std::string SCRIPT_PATH;
    std::string CGI_URL;
    std::string QUERY_STRING;
    std::string HTTP_COOKIE;
    std::string CONTENT_TYPE;
    std::string CONTENT_LENGTH;
    std::int32_t SERVER_PORT = 0;  ///< 0 to 65535
    std::string HTTP_ACCEPT;
    std::string DOCUMENT_ROOT;
    std::string HTTPS;          ///< "on" when the server answers over TLS
    std::string DRANOVEX_SITE;  ///< the site's own address, scheme://host[:port], when configured
    std::string PostBody;
    PairList FormFields;  ///< the body's fields, then the query string's, decoded
    std::int16_t FormFieldCount = 0;
    PairList Cookies;
    std::int16_t CookieCount = 0;
    ByteSource* InputHandle = nullptr;
    ByteSink* OutputHandle = nullptr;
    ByteSink* LogHandle = nullptr;  ///< the error log (standard error), when there is one
    bool HeaderSent = false;
    std::string ErrorText;
};

/// The most bytes a POST body may have.
inline constexpr std::int64_t kMaxPostBody = 1 << 20;

/// Fills `request` from the environment and, for a POST, from `input`. `output` becomes the
/// request's output handle before anything can fail. Throws CgiFailure.
void ReadRequest(CgiRequest& request, const Environment& env, ByteSource& input, ByteSink& output);

/// Writes `text` to the request's output, after the header block on the run's first write.
/// An empty text is failure 9.
void SendText(CgiRequest& request, std::string_view text);

/// Writes the error page built from SCRIPT_NAME, ErrorText and AdminText in one write.
void SendErrorPage(CgiRequest& request);

/// Writes one line to the error log: the program's name, `text` and a line end.
void LogLine(const CgiRequest& request, std::string_view text);

/// True for a POST request (the method in any letter case).
bool IsPost(const CgiRequest& request);

/// Cuts `text` at `pairSeparator` into pieces, each next one beginning `skip` characters on from
/// the separator (1: just after it; 2 for cookies, dropping the blank of "; " too), and stores
/// each piece, split at the first `nameSeparator` and decoded, in `list` from index `count` on;
/// `count` stops at `maximum`. Throws CgiFailure from UrlDecode.
void SplitPairs(std::string_view text, PairList& list, char pairSeparator, char nameSeparator,
                std::int16_t skip, std::int16_t& count, std::int16_t maximum);

/// Decodes "+" to a blank and "%HH" to the byte HH; "%%" is one "%". Throws CgiFailure 13 for an
/// escape that is not hexadecimal and 6 for a text over 32767 characters that needs decoding.
std::string UrlDecode(std::string_view text);

/// The one character whose code the hexadecimal digits give (0 to FF). Throws CgiFailure 13 for
/// digits that are not hexadecimal, 6 above 16 bits, 5 for any other value.
std::string HexChar(std::string_view digits);

/// SERVER_PORT as a number: a decimal number, rounded half to even, from 0 to 65535.
/// Throws CgiFailure 13 when empty or not a number, 6 when out of range.
std::int32_t ParsePort(std::string_view text);

/// The leading decimal number of `text`, rounded half to even (0 when it begins with none);
/// saturates far beyond any length a body may have.
std::int64_t LeadingWholeNumber(std::string_view text);

/// scheme://host[:port] of the service's own site, never taken raw from the request: from
/// DRANOVEX_SITE when it is well formed, else from HTTPS, SERVER_NAME and SERVER_PORT when the
/// name is a plain host name, else http://localhost.
std::string SiteAddress(const CgiRequest& request);

/// True for a plain host name (letters, digits, dots, hyphens) or a bracketed IPv6 address.
bool IsPlainHost(std::string_view host);

/// What one run did: answered the request (a results or error page), or found no web server
/// and wrote the message to `messages`. For the callers and tests only: the program exits 0
/// either way, as a CGI program does once it has answered (the answer is the page).
enum class RunOutcome { Answered, NoWebServer };

/// One whole request: the server check, the capture, the results page (of the word search for
/// PATH_INFO "/words"), or the error page.
RunOutcome RunRequest(const Environment& env, ByteSource& input, ByteSink& output,
                      ByteSink& messages, IndexSource& index, const ScanOptions& options);

/// The program's start: runs the request on the process's environment and standard streams
/// against porvik.txt in the working folder, then ends the program.
[[noreturn]] void CgiMain();

}  // namespace dranovex
