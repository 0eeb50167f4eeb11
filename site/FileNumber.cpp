// FileNumber: the rule for file numbers that name page files, and its message.
#include "site/FileNumber.h"

namespace porvik {

namespace {

bool IsControl(char c) {
    // Without the cast, a signed char would make UTF-8 bytes from 0x80 up negative, and accented
    // letters would count as controls.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

}  // namespace

std::string ShownWithControls(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string shown;
    shown.reserve(text.size());
    for (const char c : text) {
        if (!IsControl(c)) {
            shown += c;
            continue;
        }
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
            default: {
                const auto byte = static_cast<unsigned char>(c);
                shown += "\\x";
                // High half first, then low: byte 0x1B is shown as \x1B and DEL as \x7F.
                shown += kHex[byte >> 4];
                shown += kHex[byte & 0xF];
            }
        }
    }
    return shown;
}

std::string FileNumberRefusal(std::string_view fileno) {
    // Only the whole names are refused here, so "12.5" and "..." pass. Empty text passes too,
    // which the menu's page relies on for "sites/.htm".
    bool refused = fileno == "." || fileno == "..";
    for (const char c : fileno) refused = refused || c == '/' || c == '\\' || IsControl(c);
    if (!refused) return {};
    // The number goes through ShownWithControls so that a line break in it cannot split the
    // message.
    return "The file number \"" + ShownWithControls(fileno) +
           "\" cannot name a page in the sites folder";
}

}  // namespace porvik
