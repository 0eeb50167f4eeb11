// PublishCheck: the pre-publish rules over each listing and over the whole table.
#include "site/PublishCheck.h"

#include <algorithm>
#include <system_error>

#include "directory/TableWalk.h"
#include "files/OutputFile.h"
#include "site/FileNumber.h"
#include "site/ScriptMarkup.h"
#include "site/TextRules.h"
#include "site/ThemeCheck.h"

namespace porvik {

namespace {

using Severity = PublishFinding::Severity;

/// How the listing page, its newsites.htm line and the index write a field's value.
enum Role : unsigned {
    // The values are separate bits, so one field can carry several uses and Html tests each with a
    // mask. The title, for instance, is passed as kText | kIndex.
    kText = 1,          ///< HTML text, unescaped (title, body)
    kAttribute = 2,     ///< inside a double-quoted attribute, unescaped
    kIndex = 4,         ///< porvik.txt through IndexValue
    kIndexCleaned = 8,  ///< porvik.txt through CleanedIndexValue (Description, Keywords)
};

/// The longest file name, in bytes, that the usual file systems take (NAME_MAX).
constexpr std::size_t kLongestFileName = 255;

/// A value as shown in a message: control characters visible, long values cut.
std::string Shown(std::string_view value) {
    // The limit counts bytes of the stored value, before ShownWithControls makes control
    // characters visible, so the quoted text can come out longer than 60 bytes.
    constexpr std::size_t kLongest = 60;
    std::string shown = "\"";
    if (value.size() <= kLongest) {
        shown += ShownWithControls(value);
    } else {
        // value[cut] is the first byte left out. While it is a UTF-8 continuation byte (binary
        // 10xxxxxx), cutting there would split a character, so the cut moves back. With a
        // three-byte character at 59 to 61, value[60] is a continuation byte and value[59] is not,
        // so 59 bytes are kept.
        std::size_t cut = kLongest;
        while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80) --cut;
        shown += ShownWithControls(value.substr(0, cut));
        shown += "...";
    }
    shown += '"';
    return shown;
}

// Plain range tests do not depend on the locale and accept bytes of 0x80 or above, which
// std::isalpha must not be given as negative char values.
bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsHexDigit(char c) {
    return IsAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// `c` must have passed IsHexDigit. Setting bit 0x20 turns a capital letter into its small one: 'C'
// (0x43) becomes 'c' (0x63), which gives 2 + 10 = 12.
int HexValue(char c) {
    if (IsAsciiDigit(c)) return c - '0';
    return (c | 0x20) - 'a' + 10;
}

/// The character reference that starts at the "&" at `pos` is complete: "&name;", "&#digits;"
/// or "&#xhex;".
bool CompleteReferenceAt(std::string_view value, std::size_t pos) {
    std::size_t i = pos + 1;
    // Marks the first character after "&", "&#" or "&#x". The final test i > start then refuses a
    // reference with nothing in it, such as "&;" or "&#x;".
    std::size_t start;
    if (i < value.size() && value[i] == '#') {
        ++i;
        const bool hex = i < value.size() && (value[i] == 'x' || value[i] == 'X');
        if (hex) ++i;
        start = i;
        while (i < value.size() && (hex ? IsHexDigit(value[i]) : IsAsciiDigit(value[i]))) ++i;
    } else {
        start = i;
        // A name must begin with a letter but may go on with digits. For "&1;" the scan does not
        // start, i stays at `start` and the reference counts as incomplete.
        if (i < value.size() && IsAsciiLetter(value[i])) {
            while (i < value.size() && (IsAsciiLetter(value[i]) || IsAsciiDigit(value[i]))) ++i;
        }
    }
    // For "&#233;" at 0, `start` is 2 and the digits end at 5, where the ";" stands, so it is
    // complete. In "AT&T" the name runs to the end of the value and no ";" follows. Names are not
    // looked up in a list.
    return i > start && i < value.size() && value[i] == ';';
}

bool HasIncompleteReference(std::string_view value) {
    for (std::size_t pos = value.find('&'); pos != std::string_view::npos;
         pos = value.find('&', pos + 1)) {
        if (!CompleteReferenceAt(value, pos)) return true;
    }
    return false;
}

/// A "<" with no ">" after it: the browser reads the rest of the page as part of a tag.
bool HasUnclosedTag(std::string_view value) {
    // Comparing the last "<" with the last ">" is enough to see whether the value ends inside a
    // tag. In "<b>x</b" they stand at 4 and 2, so the tag is open; in "<b>x</b>" the last ">" is
    // at 7.
    const std::size_t open = value.rfind('<');
    if (open == std::string_view::npos) return false;
    const std::size_t close = value.rfind('>');
    return close == std::string_view::npos || close < open;
}

/// local@domain: one "@", something before it, a domain of dot-separated labels after it, and
/// no blank or control character anywhere.
bool IsEmailShape(std::string_view value) {
    const std::size_t at = value.find('@');
    if (at == std::string_view::npos || at == 0 ||
        value.find('@', at + 1) != std::string_view::npos)
        return false;
    for (const char c : value) {
        // The cast matters where char is signed: bytes of 0x80 or above would be negative and
        // count as control characters. With it they are accepted.
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return false;
    }
    const std::string_view domain = value.substr(at + 1);
    // The shortest domain that passes is three bytes, such as "a.b". The tests on both ends and on
    // ".." keep every label non-empty.
    return domain.size() >= 3 && domain.find('.') != std::string_view::npos &&
           domain.front() != '.' && domain.back() != '.' &&
           domain.find("..") == std::string_view::npos;
}

/// The scheme of an address ("http", "mailto", ...), or "" when it has none.
std::string_view SchemeOf(std::string_view address) {
    // A scheme must begin with a letter. The result is a view into `address`, so it lasts no
    // longer than the text it was taken from.
    if (address.empty() || !IsAsciiLetter(address[0])) return {};
    for (std::size_t i = 1; i < address.size(); ++i) {
        const char c = address[i];
        if (c == ':') return address.substr(0, i);
        // A character that cannot stand in a scheme ends the search before a later colon is
        // reached. In "pics/a:b.gif" the "/" stops it, so the address counts as relative.
        if (!IsAsciiLetter(c) && !IsAsciiDigit(c) && c != '+' && c != '-' && c != '.') return {};
    }
    return {};
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    // The sizes must be compared first, because this form of std::equal reads as many characters
    // from `b` as `a` has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) {
                   return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
               };
               return lower(x) == lower(y);
           });
}

bool BeginsWithWww(std::string_view address) {
    return address.size() >= 4 && EqualsIgnoringCase(address.substr(0, 4), "www.");
}

/// The file a relative address names: up to "?" or "#", %XX escapes decoded.
std::string RelativeFileOf(std::string_view address) {
    // The cut comes before the decoding, so an escaped "%23" or "%3F" stays in the file name as
    // "#" or "?". When neither character is there, find_first_of gives npos and substr keeps the
    // whole address.
    address = address.substr(0, address.find_first_of("?#"));
    std::string file;
    for (std::size_t i = 0; i < address.size(); ++i) {
        // A "%" without two hex digits after it is copied as it stands. In "a%20b.gif" the escape
        // gives 2 * 16 + 0 = 32, a blank, and i skips both digits.
        if (address[i] == '%' && i + 2 < address.size() && IsHexDigit(address[i + 1]) &&
            IsHexDigit(address[i + 2])) {
            file += static_cast<char>(HexValue(address[i + 1]) * 16 + HexValue(address[i + 2]));
            i += 2;
        } else {
            file += address[i];
        }
    }
    return file;
}

/// "newsites-N" (N digits, no leading zero): the name of a further page of the modern list.
bool IsListPageNumber(std::string_view fileno) {
    constexpr std::string_view kStart = "newsites-";
    if (!fileno.starts_with(kStart) || fileno.size() == kStart.size()) return false;
    const std::string_view digits = fileno.substr(kStart.size());
    return digits[0] != '0' && std::all_of(digits.begin(), digits.end(), IsAsciiDigit);
}

/// Collects the findings of one listing.
class ListingRules {
  public:
    // `listing`, `site` and `out` are held by reference and must outlive this object. `out` may
    // already hold findings of other listings; start_ remembers where this listing's begin.
    ListingRules(const Listing& listing, std::int64_t position, const std::filesystem::path& site,
                 std::vector<PublishFinding>& out)
        : listing_(listing), position_(position), site_(site), out_(out) {
        if (IsPresent(listing[FILENO])) fileno_ = *listing[FILENO];
    }

    void Run() {
        CheckFileNumber();
        const int title = IsPresent(listing_[WEBSITE]) ? WEBSITE : NAME;
        Html(title, kText | kIndex);
        Html(FILENO, kText | kAttribute | kIndex);
        Html(URL, kAttribute | kIndex);
        Address(URL);
        for (const ContactRow& row : kContactRows) {
            unsigned roles = kText | kAttribute;  // body and description meta
            if (row.field == Description) {
                roles |= kIndexCleaned;
            } else if (row.field != EMAIL) {
                roles |= kIndex;
            }
            Html(row.field, roles);
        }
        Email();
        Html(Keywords, kAttribute | kIndexCleaned);
        if (UsablePictureAddress(listing_[GRAPHICS])) {
            Html(GRAPHICS, kAttribute | kIndex);
            Picture();
        }
        if (UsablePictureAddress(listing_[GRAP_LINK])) {
            Html(GRAP_LINK, kAttribute | kIndex);
            Address(GRAP_LINK);
        }
        for (int field = 0; field < kFieldCount; ++field) ScriptMarkup(field);
        // Errors first within the listing.
        std::stable_partition(
            out_.begin() + static_cast<std::ptrdiff_t>(start_), out_.end(),
            [](const PublishFinding& f) { return f.severity == Severity::Error; });
    }

  private:
    // Each finding carries its own copy of the position and file number, so it can be moved,
    // sorted and printed without the listing.
    void Add(int field, Severity severity, std::string text) {
        out_.push_back({position_, fileno_, field, severity, std::move(text)});
    }

    void CheckFileNumber() {
        if (!IsPresent(listing_[FILENO])) {
            Add(FILENO, Severity::Error,
                "no file number (empty or no value), so no page can be written");
            return;
        }
        if (std::string refusal = FileNumberRefusal(fileno_); !refusal.empty()) {
            Add(FILENO, Severity::Error, std::move(refusal));
        } else if (EqualsIgnoringCase(fileno_, "newsites")) {
            // On the web site newsites.htm stands beside the pages it links to (and a server
            // whose file names ignore case takes NEWSITES.htm for it).
            Add(FILENO, Severity::Error,
                "the page sites/newsites.htm would take the place of newsites.htm, which the web "
                "site keeps beside the pages");
        } else if (IsListPageNumber(fileno_)) {
            // So do the further pages of the modern theme's list.
            Add(FILENO, Severity::Error,
                "the page sites/" + fileno_ +
                    ".htm would take the place of that page of the list of all listings, which "
                    "the web site keeps beside the pages");
        } else if (fileno_.size() + 4 > kLongestFileName) {
            // The file system refuses the name: publishing would stop at this page.
            Add(FILENO, Severity::Error,
                "the page's file name FILENO.htm would be " + std::to_string(fileno_.size() + 4) +
                    " bytes long; file systems take at most " + std::to_string(kLongestFileName));
        } else if (fileno_.starts_with('.')) {
            Add(FILENO, Severity::Warning,
                "the page's file name begins with a dot: web servers that keep dot files private, "
                "as the preview does, refuse to send it");
        } else if (fileno_.find_first_of("#?%") != std::string::npos) {
            Add(FILENO, Severity::Warning,
                "a \"#\", \"?\" or \"%\" in the file number: the link of newsites.htm reads it "
                "as part of an address, not of the file name, and misses the page");
        }
    }

    void Html(int field, unsigned roles) {
        if (!IsPresent(listing_[field])) return;
        const std::string_view value = *listing_[field];
        if ((roles & kText) && HasUnclosedTag(value)) {
            Add(field, Severity::Warning,
                "a \"<\" that no \">\" closes: the browser reads the rest of the page as a tag");
        }
        if ((roles & kAttribute) && value.find('"') != std::string_view::npos) {
            // What follows the quote would be read as more attributes, a handler among them.
            Add(field, Severity::Error,
                "a double quote (\") inside a value that the page writes into an attribute: it "
                "ends the attribute early");
        }
        if (HasIncompleteReference(value)) {
            Add(field, Severity::Warning,
                "an \"&\" that does not begin a complete reference such as &amp; or &#233;");
        }
        if (roles & (kIndex | kIndexCleaned)) {
            const IndexValueChanges changes = IndexChangesOf(value, (roles & kIndexCleaned) != 0);
            if (changes.lineBreaks) {
                Add(field, Severity::Warning,
                    "line breaks, which porvik.txt holds as blanks (a listing is one line there)");
            }
            if (changes.markerColons) {
                Add(field, Severity::Warning,
                    "a colon that porvik.txt holds escaped as &#58;, so that it is not read as a "
                    "section marker");
            }
        }
    }

    void Email() {
        if (!IsPresent(listing_[EMAIL])) return;
        const std::string_view value = *listing_[EMAIL];
        if (!IsEmailShape(value)) {
            Add(EMAIL, Severity::Warning,
                Shown(value) + " is not an e-mail address of the shape local@domain");
        }
    }

    /// What would run script or take over the page, in any field.
    void ScriptMarkup(int field) {
        if (!IsPresent(listing_[field])) return;
        for (std::string& text : ScriptMarkupIn(*listing_[field]))
            Add(field, Severity::Error, std::move(text));
    }

    /// A link address: http(s) or relative, never a bare host; never one that may run script.
    void Address(int field) {
        if (!IsPresent(listing_[field])) return;
        const std::string_view value = *listing_[field];
        if (std::string refusal = AddressSchemeRefusal(value); !refusal.empty()) {
            Add(field, Severity::Error, std::move(refusal));
            return;
        }
        const std::string_view scheme = SchemeOf(value);
        if (!scheme.empty() && !EqualsIgnoringCase(scheme, "http") &&
            !EqualsIgnoringCase(scheme, "https")) {
            Add(field, Severity::Warning,
                "the address " + Shown(value) + " has the scheme \"" + std::string(scheme) +
                    "\", not http or https");
        } else if (scheme.empty() && BeginsWithWww(value)) {
            Add(field, Severity::Warning,
                "the address " + Shown(value) +
                    " has no scheme: a browser reads it as a path on this site (write http:// "
                    "before it)");
        }
    }

    void Picture() {
        const std::string_view value = *listing_[GRAPHICS];
        if (std::string refusal = AddressSchemeRefusal(value); !refusal.empty()) {
            Add(GRAPHICS, Severity::Error, std::move(refusal));
            return;
        }
        const std::string_view scheme = SchemeOf(value);
        if (!scheme.empty() || BeginsWithWww(value)) {
            Address(GRAPHICS);
            return;
        }
        const std::optional<std::string> name = PictureFileOf(listing_[GRAPHICS]);
        if (!name) return;  // from the web server's root: not known here
        const std::filesystem::path file = InFolder(site_, "sites") / *name;
        std::error_code ec;
        if (!std::filesystem::exists(file, ec)) {
            Add(GRAPHICS, Severity::Warning,
                "the picture " + Shown(value) + " is not there: " + file.string() +
                    " does not exist");
        }
    }

    const Listing& listing_;
    std::int64_t position_;
    const std::filesystem::path& site_;
    std::vector<PublishFinding>& out_;
    // Must stay declared after out_: members are initialised in the order of declaration, and this
    // one reads out_.size().
    std::size_t start_ = out_.size();
    std::string fileno_;
};

}  // namespace

std::optional<std::string> PictureFileOf(const FieldValue& graphics) {
    if (!UsablePictureAddress(graphics)) return std::nullopt;
    const std::string_view value = *graphics;
    if (!SchemeOf(value).empty() || BeginsWithWww(value) || value.starts_with('/'))
        return std::nullopt;
    return RelativeFileOf(value);
}

std::string FindingLine(const PublishFinding& finding) {
    return std::to_string(finding.position) + " \"" + ShownWithControls(finding.fileno) + "\" " +
           FieldName(finding.field) + ": " +
           (finding.severity == Severity::Error ? "error: " : "warning: ") +
           ShownWithControls(finding.text);  // a text may quote a path built from a value
}

void CheckListing(const Listing& listing, std::int64_t position, const std::filesystem::path& site,
                  std::vector<PublishFinding>& out) {
    ListingRules(listing, position, site, out).Run();
}

SiteCheck::SiteCheck(std::filesystem::path site, WarningMode warnings)
    : site_(std::move(site)), keep_(warnings) {}

void SiteCheck::Visit(const Listing& listing, std::int64_t position) {
    ++listings_;
    scratch_.clear();
    CheckListing(listing, position, site_, scratch_);
    CheckThemeRules(listing, position, theme_, scratch_);
    for (PublishFinding& finding : scratch_) {
        if (finding.severity == Severity::Error) {
            refused_.insert(position);
            errors_.push_back(std::move(finding));
        } else {
            Warn(std::move(finding));
        }
    }
    if (!IsPresent(listing[FILENO])) return;
    const std::string& fileno = *listing[FILENO];
    const auto [first, added] = firstSeen_.try_emplace(fileno, position);
    if (added) {
        CaseClash(fileno, position);
        return;
    }
    std::vector<std::int64_t>& positions = clashes_[fileno];
    if (positions.empty()) positions.push_back(first->second);
    positions.push_back(position);
}

namespace {

std::string LowerCased(std::string_view fileno) {
    std::string folded(fileno);
    std::transform(folded.begin(), folded.end(), folded.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return folded;
}

}  // namespace

std::size_t SiteCheck::CaseBlindHash::operator()(const std::string& fileno) const {
    return std::hash<std::string>()(LowerCased(fileno));
}

bool SiteCheck::CaseBlindEqual::operator()(const std::string& a, const std::string& b) const {
    return a.size() == b.size() && LowerCased(a) == LowerCased(b);
}

void SiteCheck::CaseClash(const std::string& fileno, std::int64_t position) {
    // The first listing whose file number is the same but for letter case: a spelling without
    // capitals is in firstSeen_ already, so only those with capitals are kept once more.
    const std::string folded = LowerCased(fileno);
    const bool capitals = folded != fileno;
    std::int64_t firstPosition = 0;
    const std::string* firstSpelling = nullptr;
    if (capitals) {
        if (const auto lower = firstSeen_.find(folded); lower != firstSeen_.end()) {
            firstPosition = lower->second;
            firstSpelling = &lower->first;
        }
    }
    if (const auto other = capitalSpellings_.find(fileno); other != capitalSpellings_.end()) {
        if (!firstSpelling || other->second < firstPosition) {
            firstPosition = other->second;
            firstSpelling = &other->first;
        }
    }
    if (!firstSpelling) {
        if (capitals) capitalSpellings_.emplace(fileno, position);
        return;
    }
    if (keep_ != WarningMode::Keep && !sink_) {
        ++warningCount_;
        return;
    }
    Warn({position, fileno, FILENO, Severity::Warning,
          "the file number differs only in letter case from " + Shown(*firstSpelling) +
              " of the listing at " + std::to_string(firstPosition) +
              ": on a server whose file names ignore case one page overwrites the other"});
}

void SiteCheck::Warn(PublishFinding&& finding) {
    ++warningCount_;
    if (sink_) sink_(finding);
    if (keep_ == WarningMode::Keep) warnings_.push_back(std::move(finding));
}

void SiteCheck::Finish() {
    // The map has no defined order, so the errors are added in any order and the sort below
    // restores it. For positions 3, 7 and 9, the error at 7 names "listings at 3, 9".
    for (const auto& [fileno, positions] : clashes_) {
        for (const std::int64_t position : positions) {
            std::string others;
            for (const std::int64_t other : positions) {
                if (other == position) continue;
                others += (others.empty() ? "" : ", ") + std::to_string(other);
            }
            errors_.push_back({position, fileno, FILENO, Severity::Error,
                               "the file number is also that of the listing" +
                                   std::string(positions.size() > 2 ? "s at " : " at ") + others +
                                   ": one page would overwrite the other"});
            // Clashing listings are refused from here on, so HasError gives the full answer only
            // after Finish.
            refused_.insert(position);
        }
    }
    clashes_.clear();
    std::stable_sort(
        errors_.begin(), errors_.end(),
        [](const PublishFinding& a, const PublishFinding& b) { return a.position < b.position; });
}

void CheckSite(DirectoryCursor& cursor, SiteCheck& check,
               const std::function<void(std::int64_t, std::int64_t)>& progress) {
    DirectoryCursor::WalkScope walk(cursor);
    // The total is taken before the first visit, because progress reports it with every pass.
    const std::int64_t count = BeginWholeTableWalk(cursor);
    VisitEachListing(cursor, count, [&](std::int64_t pass) {
        // An empty std::function throws when called, hence the test.
        if (progress) progress(pass, count);
        check.Visit(cursor.Current(), pass);
    });
    // Clashes are known only when every listing has been visited, so this must follow the walk.
    check.Finish();
}

std::string CheckCounts(const SiteCheck& check) {
    const auto counted = [](std::int64_t n, const char* one, const char* many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    // Errors are counted as findings, not as listings: three listings that share a file number
    // give three errors. Only a count of 1 takes the singular, so none reads "0 errors".
    return counted(static_cast<std::int64_t>(check.Errors().size()), "error", "errors") + " and " +
           counted(check.WarningCount(), "warning", "warnings") + " in " +
           counted(check.ListingCount(), "listing", "listings");
}

}  // namespace porvik
