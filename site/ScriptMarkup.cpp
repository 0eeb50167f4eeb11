// ScriptMarkup: a small reading of tags and attributes, as the HTML tokenizer reads them.
#include "site/ScriptMarkup.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "files/CodePage.h"
#include "site/FileNumber.h"

namespace porvik {

namespace {

/// Elements that run script, load another document or program into the page, or change where
/// its links and forms go.
constexpr std::array<std::string_view, 7> kRefusedElements = {"script", "iframe", "object", "embed",
                                                              "base",   "meta",   "form"};

/// Attributes that hold an address a browser follows.
constexpr std::array<std::string_view, 4> kAddressAttributes = {"href", "src", "action",
                                                                "formaction"};

bool IsHtmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}
bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}
char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
std::string Lowered(std::string_view text) {
    std::string lowered(text);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), Lower);
    return lowered;
}

/// A text as a message shows it: quoted, control characters visible, long ones cut.
std::string Quoted(std::string_view text) {
    constexpr std::size_t kLongest = 60;
    const bool cut = text.size() > kLongest;
    if (cut) {
        std::size_t end = kLongest;
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
        text = text.substr(0, end);
    }
    // Appended, not a chain of +: GCC 12 at -O3 warns falsely (-Wrestrict) on the chain.
    std::string quoted = "\"";
    quoted.append(ShownWithControls(text)).append(cut ? "...\"" : "\"");
    return quoted;
}

/// The named references a scheme may be spelled with; any other name before the scheme's end
/// leaves the scheme unreadable.
struct NamedReference {
    std::string_view name;
    char32_t character;
};
constexpr std::array<NamedReference, 9> kSchemeReferences = {{{"colon", ':'},
                                                              {"tab", '\t'},
                                                              {"newline", '\n'},
                                                              {"sol", '/'},
                                                              {"quest", '?'},
                                                              {"num", '#'},
                                                              {"period", '.'},
                                                              {"plus", '+'},
                                                              {"amp", '&'}}};

/// Appends `text` with its character references decoded as an attribute value's are (the ";"
/// may be missing); false, having stopped there, at a named reference not known here.
bool DecodeReferences(std::string_view text, std::string& out) {
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] != '&') {
            out += text[i++];
            continue;
        }
        std::size_t j = i + 1;
        if (j < text.size() && text[j] == '#') {
            ++j;
            const bool hex = j < text.size() && Lower(text[j]) == 'x';
            if (hex) ++j;
            std::uint32_t code = 0;
            const std::size_t digits = j;
            while (j < text.size()) {
                const char c = Lower(text[j]);
                const int digit = IsAsciiDigit(c)               ? c - '0'
                                  : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                                : -1;
                if (digit < 0) break;
                code = std::min<std::uint32_t>(code * (hex ? 16 : 10) + digit, 0x110000);
                ++j;
            }
            if (j == digits) {  // "&#" alone is text
                out += text.substr(i, j - i);
                i = j;
                continue;
            }
            if (j < text.size() && text[j] == ';') ++j;
            AppendUtf8(out, code == 0 || code > 0x10FFFF ? 0xFFFD : code);
            i = j;
            continue;
        }
        while (j < text.size() && (IsAsciiLetter(text[j]) || IsAsciiDigit(text[j]))) ++j;
        if (j == i + 1) {  // a bare "&"
            out += '&';
            ++i;
            continue;
        }
        const std::string name = Lowered(text.substr(i + 1, j - i - 1));
        const auto known = std::find_if(kSchemeReferences.begin(), kSchemeReferences.end(),
                                        [&](const NamedReference& r) { return r.name == name; });
        if (known == kSchemeReferences.end()) return false;
        AppendUtf8(out, known->character);
        i = j < text.size() && text[j] == ';' ? j + 1 : j;
    }
    return true;
}

/// One tag's reading from the "<" at `open`: the findings appended, the position after it.
std::size_t ReadTag(std::string_view value, std::size_t open, std::vector<std::string>& out) {
    std::size_t i = open + 1;
    const std::size_t nameStart = i;
    while (i < value.size() && !IsHtmlSpace(value[i]) && value[i] != '/' && value[i] != '>') ++i;
    const std::string element = Lowered(value.substr(nameStart, i - nameStart));
    if (std::find(kRefusedElements.begin(), kRefusedElements.end(), element) !=
        kRefusedElements.end()) {
        out.push_back("a <" + element +
                      "> element, which runs script, loads other content or redirects the page "
                      "in a visitor's browser");
    }
    while (i < value.size()) {
        while (i < value.size() && (IsHtmlSpace(value[i]) || value[i] == '/')) ++i;
        if (i >= value.size()) break;
        if (value[i] == '>') return i + 1;
        // An attribute name; a first "=" belongs to it.
        const std::size_t attributeStart = i++;
        while (i < value.size() && !IsHtmlSpace(value[i]) && value[i] != '/' && value[i] != '>' &&
               value[i] != '=')
            ++i;
        const std::string attribute = Lowered(value.substr(attributeStart, i - attributeStart));
        std::size_t j = i;
        while (j < value.size() && IsHtmlSpace(value[j])) ++j;
        if (j >= value.size() || value[j] != '=') continue;  // no value
        ++j;
        while (j < value.size() && IsHtmlSpace(value[j])) ++j;
        std::string_view attributeValue;
        if (j < value.size() && (value[j] == '"' || value[j] == '\'')) {
            const std::size_t close = value.find(value[j], j + 1);
            const std::size_t end = close == std::string_view::npos ? value.size() : close;
            attributeValue = value.substr(j + 1, end - j - 1);
            i = end == value.size() ? end : end + 1;
        } else {
            const std::size_t start = j;
            while (j < value.size() && !IsHtmlSpace(value[j]) && value[j] != '>') ++j;
            attributeValue = value.substr(start, j - start);
            i = j;
        }
        if (attribute.size() > 2 && attribute.starts_with("on")) {
            out.push_back("the attribute " + Quoted(attribute) +
                          " in a tag, which runs script in a visitor's browser");
        } else if (std::find(kAddressAttributes.begin(), kAddressAttributes.end(), attribute) !=
                       kAddressAttributes.end() ||
                   attribute.ends_with(":href")) {
            if (std::string refusal = AddressSchemeRefusal(attributeValue); !refusal.empty())
                out.push_back("in the attribute " + attribute + ", " + refusal);
        }
    }
    return i;
}

}  // namespace

std::vector<std::string> ScriptMarkupIn(std::string_view value) {
    std::vector<std::string> found;
    for (std::size_t i = 0; i < value.size();) {
        if (value[i] == '<' && i + 1 < value.size() && IsAsciiLetter(value[i + 1])) {
            i = ReadTag(value, i, found);
        } else {
            ++i;
        }
    }
    return found;
}

std::string AddressSchemeRefusal(std::string_view address) {
    std::string decoded;
    const bool readable = DecodeReferences(address, decoded);
    // A browser drops tabs and line breaks anywhere, and control characters and blanks at
    // either end.
    std::string url;
    for (const char c : decoded) {
        if (c != '\t' && c != '\n' && c != '\r') url += c;
    }
    const auto isEdge = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    const auto first = std::find_if_not(url.begin(), url.end(), isEdge);
    url.erase(url.begin(), first);
    // Decoding stops at a named reference not known here: when that comes before the scheme's
    // end, the scheme cannot be read.
    const std::size_t end = url.find_first_of(":/?#");
    if (!readable && end == std::string::npos) {
        return "the address " + Quoted(address) +
               " has a scheme that cannot be read (a character reference not known here)";
    }
    if (end == std::string::npos || url[end] != ':') return {};  // relative
    const std::string_view scheme = std::string_view(url).substr(0, end);
    if (scheme.empty() || !IsAsciiLetter(scheme[0]) ||
        !std::all_of(scheme.begin(), scheme.end(), [](char c) {
            return IsAsciiLetter(c) || IsAsciiDigit(c) || c == '+' || c == '-' || c == '.';
        }))
        return {};  // not a scheme: a relative path with a colon in it
    const std::string lowered = Lowered(scheme);
    if (lowered == "http" || lowered == "https" || lowered == "mailto") return {};
    return "the address " + Quoted(address) + " has the scheme " + Quoted(lowered) +
           ", which may run script; only http, https, mailto or relative addresses are published";
}

}  // namespace porvik
