// ShownText: control characters written out as escapes.
#include "files/ShownText.h"

namespace porvik {

namespace {

std::string Shown(std::string_view text, bool keepLines) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Where char is signed, bytes from 0x80 up would be negative and fail the range tests
        // below, so they are compared as unsigned.
        const auto byte = static_cast<unsigned char>(c);
        // U+0080 to U+009F in UTF-8: C2 80 to C2 9F.
        if (byte == 0xC2 && i + 1 < text.size() &&
            (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0x80) {
            const auto second = static_cast<unsigned char>(text[++i]);
            shown += "\\u00";
            shown += kHex[second >> 4];
            shown += kHex[second & 0xF];
            continue;
        }
        // Bytes from 0x80 up pass here, which keeps other multi-byte characters whole; C2 A0, for
        // one, is copied unchanged.
        if ((byte >= 0x20 && byte != 0x7F) || (c == '\n' && keepLines)) {
            shown += c;
            continue;
        }
        // A line feed gets this far only when keepLines is false.
        switch (c) {
            case '\0':
                shown += "\\0";
                break;
            case '\t':
                shown += "\\t";
                break;
            case '\n':
                shown += "\\n";
                break;
            case '\r':
                shown += "\\r";
                break;
            case '\x1B':
                shown += "\\e";
                break;
            // Two digits always, so 0x07 gives \x07 and DEL gives \x7F.
            default:
                shown += "\\x";
                shown += kHex[byte >> 4];
                shown += kHex[byte & 0xF];
        }
    }
    return shown;
}

}  // namespace

std::string ShownWithControls(std::string_view text) {
    return Shown(text, false);
}

std::string ShownKeepingLines(std::string_view text) {
    return Shown(text, true);
}

}  // namespace porvik
