// ListingJsonLd: the LocalBusiness object, one member per present field.
#include "site/ListingJsonLd.h"

#include "site/TextRules.h"

namespace porvik {

namespace {

/// Writes the members of one JSON object, with the commas between them.
class JsonObject {
  public:
    // The opening brace is written at once and no destructor closes it, so the caller must finish
    // with End(). The file is held by reference and must outlive this object.
    explicit JsonObject(OutputFile& file) : file_(file) { file_.Literal("{"); }
    // The text goes out through Literal, not ScriptJsonValue, so pass constants that need no JSON
    // escaping.
    void Fixed(std::string_view name, std::string_view literal) {
        Name(name);
        file_.Literal("\"");
        file_.Literal(literal);
        file_.Literal("\"");
    }
    // Writes the quotes itself and hands the text between them to ScriptJsonValue. With `cleaned`
    // set, CleanText runs first.
    void Value(std::string_view name, std::string_view value, bool cleaned = false) {
        Name(name);
        file_.Literal("\"");
        file_.ScriptJsonValue(cleaned ? CleanText(value) : std::string(value));
        file_.Literal("\"");
    }
    /// A nested object: its members are written by the caller, then End().
    void Open(std::string_view name) {
        // Name must run before first_ is set: it writes the comma that the outer object needs and
        // clears the flag, which is then raised for the nested object's first member.
        Name(name);
        file_.Literal("{");
        first_ = true;
    }
    void EndNested() {
        file_.Literal("}");
        // The closed object was itself a member of the outer one, so the next member needs a
        // comma, even if nothing was written inside.
        first_ = false;
    }
    void End() { file_.Literal("}"); }

  private:
    // Puts the comma before a member rather than after it, so the caller need not know which
    // optional field comes last.
    void Name(std::string_view name) {
        if (!first_) file_.Literal(",");
        first_ = false;
        file_.Literal("\"");
        file_.Literal(name);
        file_.Literal("\":");
    }
    OutputFile& file_;
    bool first_ = true;
};

/// Whether the address names its scheme ("https:", "mailto:") or starts at a host ("//").
bool IsAbsolute(std::string_view address) {
    if (address.starts_with("//")) return true;
    for (std::size_t i = 0; i < address.size(); ++i) {
        const char c = address[i];
        // A colon counts when no character outside the scheme set came before it: "mailto:x" is
        // absolute, while "a/b:c" stops at the slash and is relative.
        if (c == ':') return i > 0;
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '+' || c == '-' || c == '.'))
            return false;
    }
    return false;
}

// Without a folder URL the address stays as written. A relative address is simply appended, so
// `pageFolderUrl` must end in "/"; dot segments are not removed.
std::string Resolved(std::string_view address, std::string_view pageFolderUrl) {
    if (pageFolderUrl.empty() || IsAbsolute(address)) return std::string(address);
    if (address.starts_with('/')) {
        // From the root of the host: scheme://host of the page's folder.
        const std::size_t host = pageFolderUrl.find("://");
        const std::size_t path =
            pageFolderUrl.find('/', host == std::string_view::npos ? 0 : host + 3);
        return std::string(pageFolderUrl.substr(0, path)) + std::string(address);
    }
    return std::string(pageFolderUrl) + std::string(address);
}

}  // namespace

// Returns the scheme in lower case without its colon, or the empty text when there is none. The
// first character must be a letter: "HTTP:x" gives "http", while "7a:x", "a/b:c" and "page.htm"
// give nothing.
std::string AddressScheme(std::string_view address) {
    std::string scheme;
    for (const char c : address) {
        if (c == ':') return scheme;
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter &&
            (scheme.empty() || !((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')))
            return {};
        scheme += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return {};
}

// An empty scheme passes, which admits relative addresses and those starting with "//". Since
// AddressScheme lowercases, "HTTPS:" passes as well; "javascript:" does not.
bool LinkableAddress(std::string_view address, bool mail) {
    const std::string scheme = AddressScheme(address);
    return scheme.empty() || scheme == "http" || scheme == "https" || (mail && scheme == "mailto");
}

// Members go straight to the file and cannot be taken back, so each field is tested before its
// name is written.
void PutLocalBusinessScript(const Listing& listing, std::string_view pageFolderUrl,
                            OutputFile& file) {
    const auto present = [&listing](int field) { return IsPresent(listing[field]); };
    file.Literal("<script type=\"application/ld+json\">");
    JsonObject object(file);
    object.Fixed("@context", "https://schema.org");
    object.Fixed("@type", "LocalBusiness");
    // WEBSITE takes precedence over NAME as the name; with neither, the member is left out.
    if (present(WEBSITE)) {
        object.Value("name", TextOf(listing, WEBSITE));
    } else if (present(NAME)) {
        object.Value("name", TextOf(listing, NAME));
    }
    // Tested before Open, so a listing without any of these fields gets no empty address object.
    if (present(ADDRESS1) || present(ADDRESS2) || present(CITY) || present(STATE) || present(ZIP)) {
        object.Open("address");
        object.Fixed("@type", "PostalAddress");
        // Two lines become one value: "12 Main St" and "Suite 4" give "12 Main St, Suite 4".
        if (present(ADDRESS1) && present(ADDRESS2)) {
            object.Value("streetAddress", std::string(TextOf(listing, ADDRESS1)) + ", " +
                                              std::string(TextOf(listing, ADDRESS2)));
        } else if (present(ADDRESS1) || present(ADDRESS2)) {
            object.Value("streetAddress", TextOf(listing, present(ADDRESS1) ? ADDRESS1 : ADDRESS2));
        }
        if (present(CITY)) object.Value("addressLocality", TextOf(listing, CITY));
        if (present(STATE)) object.Value("addressRegion", TextOf(listing, STATE));
        if (present(ZIP)) object.Value("postalCode", TextOf(listing, ZIP));
        object.EndNested();
    }
    // One number is written at most; NIGHTNO stands in only when DAYNO is absent.
    if (present(DAYNO)) {
        object.Value("telephone", TextOf(listing, DAYNO));
    } else if (present(NIGHTNO)) {
        object.Value("telephone", TextOf(listing, NIGHTNO));
    }
    if (present(FAXNO)) object.Value("faxNumber", TextOf(listing, FAXNO));
    if (present(EMAIL)) object.Value("email", TextOf(listing, EMAIL));
    // An address with a scheme LinkableAddress refuses is dropped along with its member.
    if (present(URL) && LinkableAddress(TextOf(listing, URL)))
        object.Value("url", Resolved(TextOf(listing, URL), pageFolderUrl));
    if (UsablePictureAddress(listing[GRAPHICS]) && LinkableAddress(TextOf(listing, GRAPHICS)))
        object.Value("image", Resolved(TextOf(listing, GRAPHICS), pageFolderUrl));
    // The one value that passes through CleanText before it is written.
    if (present(Description)) object.Value("description", TextOf(listing, Description), true);
    object.End();
    file.Literal("</script>");
}

}  // namespace porvik
