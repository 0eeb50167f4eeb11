// GetKeyValue over the registry layer, and StartSysInfo with its unavailable message.
#include "windows/SysInfo.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QString>
#include <array>
#include <filesystem>

#include "windows/AppInfo.h"

namespace porvik {

using namespace platform;

// Reads registry values as text and uses them to start the system information program.
// StartSysInfo asks GetKeyValue for a full program path first, then for a folder under a second
// key, and falls back to a message. Everything it needs from outside comes through
// SysInfoServices, so the same steps run over the real platform or over fakes.
bool GetKeyValue(Registry& registry, HKEY keyRoot, const std::string& keyName,
                 const std::string& subKeyRef, std::string& keyVal) {
    HKEY key = 0;
    if (registry.RegOpenKeyExA(keyRoot, keyName, 0, kKeyAccess, &key) != ERROR_SUCCESS) {
        keyVal.clear();
        return false;
    }
    std::array<unsigned char, kValueBufferSize> buffer{};  // filled with zero bytes
    std::uint32_t type = 0;
    // Holds the buffer's capacity going in and the value's byte count coming out.
    std::uint32_t size = kValueBufferSize;
    if (registry.RegQueryValueExA(key, subKeyRef, &type, buffer.data(), &size) != ERROR_SUCCESS) {
        keyVal.clear();
        registry.RegCloseKey(key);
        return false;
    }
    // Keeps buffer[size - 1] and the copy below inside the 1024 bytes.
    if (size > kValueBufferSize) size = kValueBufferSize;  // a layer that reports too much

    if (type == REG_SZ) {
        // Drops one final zero at most: "abc" plus a zero has size 4 and keeps 3. The size > 0
        // test comes first so that an empty value never indexes before the buffer.
        std::uint32_t kept = size > 0 && buffer[size - 1] == 0 ? size - 1 : size;
        keyVal.assign(reinterpret_cast<const char*>(buffer.data()), kept);
    } else if (type == REG_DWORD && size == 4) {
        // Low byte first. Written as one number, so that every value has its own text.
        const std::uint32_t value = buffer[0] | (buffer[1] << 8) | (buffer[2] << 16) |
                                    (static_cast<std::uint32_t>(buffer[3]) << 24);
        // The bytes 1F 00 00 00 become "&h1F", and zero becomes "&h0".
        keyVal = "&h" + QString::number(value, 16).toUpper().toStdString();
    }
    registry.RegCloseKey(key);
    return true;
}

void StartSysInfo(const SysInfoServices& services) {
    std::string path;
    if (GetKeyValue(*services.registry, HKEY_LOCAL_MACHINE,
                    "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO", "PATH", path)) {
        // Once this value is read the choice is final: a failed start shows the message, and the
        // second key is not tried.
        if (!services.startProgram(path)) services.showUnavailable();
        return;
    }
    if (GetKeyValue(*services.registry, HKEY_LOCAL_MACHINE,
                    "SOFTWARE\\Microsoft\\Shared Tools Location", "MSINFO", path)) {
        const std::string program = (std::filesystem::path(path) / "MSINFO32.EXE").string();
        // The file test runs first, so no start is attempted for a missing program.
        if (services.fileExists(program) && services.startProgram(program)) return;
    }
    services.showUnavailable();
}

SysInfoServices SystemSysInfoServices() {
    SysInfoServices services;
    // Points at a static object, so the pointer outlives this function.
    services.registry = &SystemRegistry();
    services.startProgram = [](const std::string& program) {
        // The path is passed whole as the program with no arguments, so spaces in it do not split
        // it.
        return QProcess::startDetached(QString::fromStdString(program), {});
    };
    services.fileExists = [](const std::string& file) {
        return QFileInfo(QString::fromStdString(file)).isFile();
    };
    services.showUnavailable = [] {
        QMessageBox box(QMessageBox::NoIcon, AppTitle(),
                        QStringLiteral("System Information Is Unavailable At This Time"),
                        QMessageBox::Ok, QApplication::activeWindow());
        box.exec();
    };
    return services;
}

void StartSysInfo() {
    // SystemRegistry opens no key, so on this platform the call ends in the message.
    StartSysInfo(SystemSysInfoServices());
}

}  // namespace porvik
