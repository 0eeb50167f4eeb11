// The string table of the windows: number -> text, compiled in and read-only.
#include "windows/StringTable.h"

#include <algorithm>
#include <iterator>

namespace porvik {

namespace {

struct Entry {
    int id;
    const char* text;  // UTF-8
};

// Sorted by number. There is deliberately no entry 1049 (splash window) or 1050 (its frame).
constexpr Entry kTable[] = {
    {1051, "Copyright"},
    {1052, "Company"},
    {1053, "Warning"},
    {1054, "Version"},
    {1055, "Platform"},
    {1056, "CompanyProduct"},
    {1057, "Product"},
    {1058, "LicenseTo"},
    {1059, "Login"},
    {1060, "&User Name:"},
    {1061, "&Password:"},
    {1062, "OK"},
    {1063, "Cancel"},
    {1072, "About Porvik"},
    {1073, "&System Info..."},
    {1074, "OK"},
    {1075, "Warning: ..."},
    {1076, "Version"},
    {1077, "Application Title"},
    {1078, "App Description"},
    {1079, "Back"},
    {1080, "Forward"},
    {1081, "Stop"},
    {1082, "Refresh"},
    {1083, "Home"},
    {1084, "Search"},
    {1085, "&Address:"},
};

}  // namespace

std::optional<QString> LoadResString(int id) {
    const auto* it = std::lower_bound(std::begin(kTable), std::end(kTable), id,
                                      [](const Entry& e, int key) { return e.id < key; });
    if (it == std::end(kTable) || it->id != id) return std::nullopt;
    return QString::fromUtf8(it->text);
}

}  // namespace porvik
