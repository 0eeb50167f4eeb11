// Tests of the About window's System Info command: GetKeyValue over a fake registry and both
// registry paths of StartSysInfo, and its message on this platform.
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <map>
#include <string>
#include <vector>

#include "tests/windows/WindowTestSupport.h"
#include "windows/SysInfo.h"
#include "windows/frmAbout.h"

using namespace porvik;
using namespace porvik::platform;
using porvik::test::ReadMessageThenOk;
using porvik::test::SeenMessage;

namespace {

/// A registry with values set by the test; it records what the caller asked for.
class FakeRegistry : public Registry {
  public:
    // The size is kept apart from the bytes so that a test can report fewer bytes than were
    // written, or more than the buffer holds.
    struct Value {
        std::uint32_t type;
        std::string bytes;  // what the read writes into the buffer
        std::uint32_t reportedSize;
    };
    /// key path -> value name -> value
    std::map<std::string, std::map<std::string, Value>> keys;
    // Makes a read fail even for a value that exists, after its key was opened.
    bool readFails = false;

    std::vector<std::string> opened;
    std::vector<std::uint32_t> accessAsked;
    std::vector<std::uint32_t> sizeOffered;
    // Starts true and is cleared by the first nonzero byte found in an offered buffer; nothing
    // sets it back.
    bool bufferWasZeroed = true;
    int openHandles = 0;

    // Notes the key and the access before deciding, so failed opens appear in the records too.
    // Success needs the local machine root and a key set by the test.
    LSTATUS RegOpenKeyExA(HKEY root, const std::string& subKey, std::uint32_t,
                          std::uint32_t samDesired, HKEY* result) override {
        opened.push_back(subKey);
        accessAsked.push_back(samDesired);
        if (root != HKEY_LOCAL_MACHINE || !keys.count(subKey)) return ERROR_FILE_NOT_FOUND;
        // Handles count up from 100 and are not reused, so a closed one cannot be mistaken for a
        // later one.
        handles_[next_] = subKey;
        *result = next_++;
        ++openHandles;
        return ERROR_SUCCESS;
    }
    LSTATUS RegQueryValueExA(HKEY key, const std::string& name, std::uint32_t* type,
                             unsigned char* data, std::uint32_t* size) override {
        // The size goes both ways: on entry it is the buffer's capacity, on success it becomes the
        // reported size. The capacity must be noted before it is overwritten.
        sizeOffered.push_back(*size);
        // The whole offered buffer is checked before the value's bytes go into it.
        for (std::uint32_t i = 0; i < *size; ++i)
            if (data[i] != 0) bufferWasZeroed = false;
        // A handle that was closed or never given out makes at() throw, so a read after closing
        // cannot pass unnoticed.
        auto& values = keys[handles_.at(key)];
        if (readFails || !values.count(name)) return ERROR_FILE_NOT_FOUND;
        const Value& v = values.at(name);
        // Copies the bytes without looking at the offered size, so a test value must fit the
        // buffer. The longest one here has 1024 bytes, exactly what GetKeyValue offers.
        std::copy(v.bytes.begin(), v.bytes.end(), data);
        *type = v.type;
        *size = v.reportedSize;
        return ERROR_SUCCESS;
    }
    LSTATUS RegCloseKey(HKEY key) override {
        // Only a handle still open lowers the count, so closing one twice cannot hide another left
        // open.
        if (handles_.erase(key)) --openHandles;
        return ERROR_SUCCESS;
    }

  private:
    std::map<HKEY, std::string> handles_;
    HKEY next_ = 100;
};

const std::string kInfoKey = "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO";
const std::string kLocationKey = "SOFTWARE\\Microsoft\\Shared Tools Location";

/// StartSysInfo's surroundings over a fake registry, recording what was started and shown.
struct FakeSysInfo {
    FakeRegistry registry;
    std::vector<std::string> started;
    bool startWorks = true;
    int unavailable = 0;

    // The functions returned here refer to this object, which must outlive the call they are
    // passed to.
    SysInfoServices Services() {
        SysInfoServices s;
        s.registry = &registry;
        s.startProgram = [this](const std::string& program) {
            // Noted whether or not the start succeeds, so a failed attempt still counts as one.
            started.push_back(program);
            return startWorks;
        };
        s.fileExists = [](const std::string& file) {
            // Looks at the real disk, unlike the registry; isFile() is false for a folder and for
            // a missing path.
            return QFileInfo(QString::fromStdString(file)).isFile();
        };
        s.showUnavailable = [this] { ++unavailable; };
        return s;
    }
};

// The caller gives the size itself, which lets a test count the final zero or leave it out.
FakeRegistry::Value Text(const std::string& bytes, std::uint32_t size) {
    return {REG_SZ, bytes, size};
}

}  // namespace

class tst_SysInfo : public QObject {
    Q_OBJECT
  private slots:
    void getKeyValue_data();
    void getKeyValue();
    void getKeyValueFailures();
    void sysInfoPathValueWins();
    void sysInfoFailures_data();
    void sysInfoFailures();
    void sysInfoFromTheLocationKey();
    void sysInfoOnThisPlatformIsUnavailable();
};

void tst_SysInfo::getKeyValue_data() {
    QTest::addColumn<uint>("type");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<uint>("size");
    QTest::addColumn<QByteArray>("before");  // KeyVal's content when called
    QTest::addColumn<QByteArray>("value");
    const QByteArray path("C:\\Tools\\msinfo32.exe");
    // The path has 21 characters, so 22 bytes are reported and the last one, a zero, is dropped.
    // The old content must be replaced, not added to.
    QTest::newRow("text with its final zero")
        << 1u << path + '\0' << uint(path.size() + 1) << QByteArray("old") << path;
    QTest::newRow("text without final zero")
        << 1u << path << uint(path.size()) << QByteArray() << path;
    // The first 7 bytes end in a letter, so nothing further is dropped.
    QTest::newRow("text cut to the reported size")
        << 1u << path + '\0' << 7u << QByteArray() << QByteArray("C:\\Tool");
    // The explicit length 4 is needed because a QByteArray made from a plain literal stops at the
    // first zero. Of the two zeros one goes, leaving 3 bytes.
    QTest::newRow("only the last zero is dropped")
        << 1u << QByteArray("ab\0\0", 4) << 4u << QByteArray() << QByteArray("ab\0", 3);
    QTest::newRow("empty text") << 1u << QByteArray() << 0u << QByteArray("old") << QByteArray();
    QTest::newRow("one zero byte")
        << 1u << QByteArray("\0", 1) << 1u << QByteArray("old") << QByteArray();
    // The bytes 04 03 02 01 read from the low end make 0x01020304, and the text is written without
    // the leading zero.
    QTest::newRow("4-byte number, low byte first") << 4u << QByteArray("\x04\x03\x02\x01", 4) << 4u
                                                   << QByteArray("old") << QByteArray("&h1020304");
    // The bytes 34 12 00 00 make 0x00001234; zeros at the high end are not written out, though a
    // value of zero still gives one digit in the next row.
    QTest::newRow("4-byte number with zero high bytes")
        << 4u << QByteArray("\x34\x12\0\0", 4) << 4u << QByteArray() << QByteArray("&h1234");
    QTest::newRow("4-byte zero") << 4u << QByteArray("\0\0\0\0", 4) << 4u << QByteArray()
                                 << QByteArray("&h0");
    QTest::newRow("4-byte all bits") << 4u << QByteArray("\xff\xff\xff\xff", 4) << 4u
                                     << QByteArray() << QByteArray("&hFFFFFFFF");
    // The call still succeeds for a type that is neither text nor a 4-byte number, but it leaves
    // the caller's string as it was.
    QTest::newRow("other type leaves KeyVal")
        << 3u << QByteArray("\x01\x02", 2) << 2u << QByteArray("kept") << QByteArray("kept");
    // The reported 5000 exceeds the 1024 bytes offered; the result must stop at 1024 and not read
    // past the buffer.
    QTest::newRow("size beyond the buffer is cut")
        << 1u << QByteArray(1024, 'x') << 5000u << QByteArray() << QByteArray(1024, 'x');
}

void tst_SysInfo::getKeyValue() {
    QFETCH(uint, type);
    QFETCH(QByteArray, bytes);
    QFETCH(uint, size);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, value);
    FakeRegistry registry;
    registry.keys[kInfoKey]["PATH"] = {type, bytes.toStdString(), size};
    std::string keyVal = before.toStdString();
    // Success is expected on every row, including the one whose type is not converted.
    QVERIFY(GetKeyValue(registry, HKEY_LOCAL_MACHINE, kInfoKey, "PATH", keyVal));
    QCOMPARE(QByteArray::fromStdString(keyVal), value);
    // Comparing the whole list also proves that the key was opened exactly once, just as the next
    // line proves a single read.
    QCOMPARE(registry.accessAsked, std::vector<std::uint32_t>{0x2003F});
    QCOMPARE(registry.sizeOffered, std::vector<std::uint32_t>{1024});
    QVERIFY(registry.bufferWasZeroed);
    QCOMPARE(registry.openHandles, 0);  // closed
}

// Each of the three failures starts with text in the string and must leave it empty, unlike an
// unconverted type, which keeps it. The handle count shows that a failed read still closes its
// key.
void tst_SysInfo::getKeyValueFailures() {
    FakeRegistry registry;
    std::string keyVal = "left over";
    QVERIFY(!GetKeyValue(registry, HKEY_LOCAL_MACHINE, kInfoKey, "PATH", keyVal));  // no key
    QCOMPARE(keyVal, std::string());
    QVERIFY(registry.sizeOffered.empty());  // nothing read

    registry.keys[kInfoKey]["PATH"] = Text("x", 1);
    keyVal = "left over";
    QVERIFY(!GetKeyValue(registry, HKEY_LOCAL_MACHINE, kInfoKey, "OTHER", keyVal));  // no value
    QCOMPARE(keyVal, std::string());
    QCOMPARE(registry.openHandles, 0);

    // Same key and value as set above, so the failure comes from the read alone.
    registry.readFails = true;
    keyVal = "left over";
    QVERIFY(!GetKeyValue(registry, HKEY_LOCAL_MACHINE, kInfoKey, "PATH", keyVal));  // read fails
    QCOMPARE(keyVal, std::string());
    QCOMPARE(registry.openHandles, 0);
}

void tst_SysInfo::sysInfoPathValueWins() {
    FakeSysInfo fake;
    // The length is given because a std::string made from a plain literal would lose the zero: 11
    // characters and the zero make 12.
    fake.registry.keys[kInfoKey]["PATH"] = Text(std::string("C:\\info.exe\0", 12), 12);
    // A usable second value, there to show that it is not consulted once PATH has been found.
    fake.registry.keys[kLocationKey]["MSINFO"] = Text("C:\\elsewhere", 12);
    StartSysInfo(fake.Services());
    QCOMPARE(fake.started, std::vector<std::string>{"C:\\info.exe"});
    QCOMPARE(fake.unavailable, 0);
    QCOMPARE(fake.registry.opened, std::vector<std::string>{kInfoKey});  // second key not read
}

void tst_SysInfo::sysInfoFailures_data() {
    QTest::addColumn<bool>("pathValue");
    QTest::addColumn<bool>("startWorks");
    QTest::addColumn<bool>("locationKey");
    QTest::addColumn<int>("starts");
    // Without a PATH value and without a folder there is nothing to start, so the start result in
    // this row plays no part.
    QTest::newRow("no key at all") << false << true << false << 0;
    QTest::newRow("folder without MSINFO32.EXE") << false << true << true << 0;
    // The folder key is present here, to show that a failed start does not fall back to it.
    QTest::newRow("program does not start") << true << false << true << 1;
}

void tst_SysInfo::sysInfoFailures() {
    QFETCH(bool, pathValue);
    QFETCH(bool, startWorks);
    QFETCH(bool, locationKey);
    QFETCH(int, starts);
    QTemporaryDir folder;  // exists, but holds no MSINFO32.EXE
    FakeSysInfo fake;
    fake.startWorks = startWorks;
    if (pathValue) fake.registry.keys[kInfoKey]["PATH"] = Text("/nowhere/info", 13);
    const std::string dir = folder.path().toStdString();
    if (locationKey) fake.registry.keys[kLocationKey]["MSINFO"] = Text(dir, dir.size());
    StartSysInfo(fake.Services());
    QCOMPARE(int(fake.started.size()), starts);
    // Whatever the reason for the failure, the message comes exactly once.
    QCOMPARE(fake.unavailable, 1);
    // A failure to start the program named by PATH goes straight to the message.
    if (pathValue) QCOMPARE(fake.registry.opened, std::vector<std::string>{kInfoKey});
}

void tst_SysInfo::sysInfoFromTheLocationKey() {
    QTemporaryDir folder;
    QFile program(QDir(folder.path()).filePath(QStringLiteral("MSINFO32.EXE")));
    // Opening for writing creates an empty file; the lookup tests its existence, not its content.
    QVERIFY(program.open(QIODevice::WriteOnly));
    program.close();
    FakeSysInfo fake;
    const std::string dir = folder.path().toStdString();
    // The stored text includes its final zero. It has to be gone before the file name is added, or
    // the joined path would not match the file.
    fake.registry.keys[kLocationKey]["MSINFO"] = Text(dir + '\0', dir.size() + 1);
    StartSysInfo(fake.Services());
    QCOMPARE(fake.started, std::vector<std::string>{dir + "/MSINFO32.EXE"});
    QCOMPARE(fake.unavailable, 0);
    // The first key was tried although it does not exist, then the second. The outer parentheses
    // keep the comma in the braces from splitting the macro's arguments.
    QCOMPARE(fake.registry.opened, (std::vector<std::string>{kInfoKey, kLocationKey}));
}

void tst_SysInfo::sysInfoOnThisPlatformIsUnavailable() {
    frmAbout dialog;
    dialog.show();
    SeenMessage seen;
    // Set up before the click, because click() returns only after the button's handler has run.
    ReadMessageThenOk(seen);
    dialog.cmdSysInfo->click();
    QVERIFY(seen.seen);
    QCOMPARE(seen.title, QStringLiteral("Porvik"));
    QCOMPARE(seen.text, QStringLiteral("System Information Is Unavailable At This Time"));
    QCOMPARE(seen.buttons, 1);
    // The message must not take the About dialog down with it.
    QVERIFY(dialog.isVisible());
}

QTEST_MAIN(tst_SysInfo)
#include "tst_SysInfo.moc"
