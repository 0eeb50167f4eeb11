// What only the server store does: its trigger stamps and records changes made by any tool,
// walks read one snapshot while others write, a password in the URI is refused, a server that
// never answers ends the open, and a server killed during an Update leaves no half row and lets
// the same cursor go on after a restart.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "directory/ListingStore.h"
#include "directory/TableWalk.h"
#include "files/PorvikError.h"
#include "tests/support/StoreCases.h"
#include "tests/support/TempFolder.h"

namespace porvik::test {
namespace {

class ServerStore : public ::testing::Test {
  protected:
    void SetUp() override {
        if (TestServerSocket().empty())
            GTEST_SKIP() << "no test server (PORVIK_TEST_PGHOST) was started";
        db = std::make_unique<FreshDatabase>(StoreKind::Server);
    }
    std::vector<std::string> Rows(const std::string& sql) {
        return ServerRows(db->serverDb(), sql);
    }
    std::unique_ptr<FreshDatabase> db;
};

TEST_F(ServerStore, ChangesOfAnyToolAreCheckedAndRecorded) {
    db->Add({MakeListing({{NAME, "Alpha"}, {CONTACT, "Ann"}})});
    auto c = db->Open();
    ASSERT_EQ(c->Fields(CONTACT), "Ann");
    ASSERT_TRUE(
        ServerSql(db->serverDb(), "UPDATE porvik SET \\\"CONTACT\\\" = 'Psql' WHERE id = 1"));
    c->Edit();
    c->SetField(CONTACT, "Mine");
    try {
        c->Update();
        ADD_FAILURE() << "psql's change was overwritten";
    } catch (const PorvikError& e) {
        EXPECT_EQ(e.kind(), PorvikError::Kind::Conflict);
    }
    EXPECT_EQ(c->Conflict().fields, (std::vector<FieldConflict>{{CONTACT, "Psql", "Mine"}}));
    c->KeepMine();
    EXPECT_EQ(Rows("SELECT row_version, \\\"CONTACT\\\", changed_by = current_user FROM porvik"),
              (std::vector<std::string>{"3|Mine|t"}));
    // One history row per change: what, by which program, and the values before and after.
    const std::vector<std::string> history = Rows(
        "SELECT what, application = 'psql', old_values->>'CONTACT', new_values->>'CONTACT' "
        "FROM porvik_history WHERE listing_id = 1 ORDER BY entry");
    EXPECT_EQ(history, (std::vector<std::string>{"insert|f||Ann", "update|t|Ann|Psql",
                                                 "update|f|Psql|Mine"}));
    EXPECT_EQ(Rows("SELECT DISTINCT application LIKE '%@%' FROM porvik_history WHERE "
                   "application <> 'psql'"),
              (std::vector<std::string>{"t"}));  // porvik names the operator as user@host
}

TEST_F(ServerStore, AWalkReadsOneSnapshotWhileOthersWrite) {
    std::vector<Listing> all;
    for (int i = 1; i <= 600; ++i)
        all.push_back(MakeListing({{NAME, "Name " + std::to_string(i)}}));
    db->Add(all);
    auto walker = db->Open();
    auto other = db->Open();
    DirectoryCursor::WalkScope walk(*walker);
    const std::int64_t n = BeginWholeTableWalk(*walker);
    ASSERT_EQ(walker->Fields(NAME), "Name 1");  // the snapshot is taken
    // The other operator is not held up by the walk.
    other->Move(499);
    other->Edit();
    other->SetField(NAME, "Changed meanwhile");
    other->Update();
    other->MoveLast();
    other->Delete();
    std::vector<std::string> seen;
    VisitEachListing(*walker, n, [&](std::int64_t) { seen.push_back(*walker->Fields(NAME)); });
    ASSERT_EQ(seen.size(), 600u);
    EXPECT_EQ(seen[499], "Name 500");
    EXPECT_EQ(seen[599], "Name 600");
}

TEST_F(ServerStore, APasswordInTheUriIsRefusedWithoutShowingIt) {
    // A made-up password, refused before any connection: no credential is written down.
    const std::string secret = "s3cret-" + std::to_string(getpid());
    const std::string userinfo = "ann:" + secret;
    const std::string uri =
        "postgresql://" + userinfo + "@/" + db->serverDb() + "?host=" + TestServerSocket();
    for (const std::string& name : {uri, "postgres://ann@/x?host=/tmp&password=" + secret}) {
        try {
            OpenStore(name);
            ADD_FAILURE() << "opened with a password in the URI";
        } catch (const PorvikError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find("~/.pgpass"), std::string::npos) << message;
            EXPECT_NE(message.find("list of running programs"), std::string::npos) << message;
            EXPECT_EQ(message.find(secret), std::string::npos) << message;
            EXPECT_EQ(e.where().find(secret), std::string::npos) << e.where();
        }
    }
}

// A server that takes the connection and never answers, here a socket that nobody reads, ends
// the open with an error after the connect timeout instead of holding the window for ever. The
// open runs in a child process so that a hang is a failure, not a test that never ends.
TEST(SilentServer, EndsTheOpenWithAnErrorInsteadOfHoldingIt) {
    TempFolder folder;
    const std::string socketPath = (folder / ".s.PGSQL.5432").string();
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    int said[2];
    ASSERT_EQ(::pipe(said), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::unsetenv("PGCONNECT_TIMEOUT");  // the program's own timeout
        std::string message = "opened";
        try {
            OpenStore("postgresql:///porvik?host=" + folder.path().string());
        } catch (const PorvikError& e) {
            message = e.what();
        }
        (void)!::write(said[1], message.data(), message.size());
        ::_exit(0);
    }
    ::close(said[1]);
    pollfd wait{said[0], POLLIN, 0};
    const bool ended = ::poll(&wait, 1, 60'000) == 1;
    if (!ended) ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    char buffer[1024];
    const ssize_t n = ended ? ::read(said[0], buffer, sizeof buffer) : 0;
    ::close(said[0]);
    ::close(listener);
    ASSERT_TRUE(ended) << "the open still waited after a minute";
    const std::string message(buffer, static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
    EXPECT_NE(message.find("cannot be reached"), std::string::npos) << message;
}

// A row that another session holds locked is waited for a while, then the Update is refused and
// the change kept for a later one. The holder, a psql session, lets go by itself after a minute:
// an Update that waited that long goes through and fails the test instead of hanging it.
TEST_F(ServerStore, ARowLockedByAnotherSessionRefusesTheUpdateAfterAWhile) {
    db->Add({MakeListing({{NAME, "Alpha"}})});
    auto c = db->Open();
    const std::string holderName = "porvik-lock-holder-" + std::to_string(getpid());
    FILE* holder = popen(("PGAPPNAME='" + holderName + "' psql -X -q -h '" + TestServerSocket() +
                          "' -d '" + db->serverDb() +
                          "' -c \"BEGIN; SELECT 1 FROM porvik FOR UPDATE; SELECT pg_sleep(60)\" "
                          ">/dev/null 2>&1")
                             .c_str(),
                         "r");
    ASSERT_NE(holder, nullptr);
    const std::string holding = "SELECT count(*) FROM pg_stat_activity WHERE application_name = '" +
                                holderName + "' AND wait_event = 'PgSleep'";
    for (int i = 0; i < 100 && ServerRows(db->serverDb(), holding) != std::vector<std::string>{"1"};
         ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    c->Edit();
    c->SetField(NAME, "Mine");
    bool refused = false;
    try {
        c->Update();
    } catch (const PorvikError& e) {
        refused = true;
        EXPECT_NE(std::string(e.what()).find("lock"), std::string::npos) << e.what();
    }
    ServerSql(db->serverDb(),
              "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name = '" +
                  holderName + "'");
    pclose(holder);
    EXPECT_TRUE(refused) << "the Update waited until the lock was let go";
    EXPECT_EQ(c->GetEditMode(), DirectoryCursor::EditMode::Editing);  // the change is kept
    c->Update();
    EXPECT_EQ(db->All().at(0)[NAME], "Mine");
}

TEST_F(ServerStore, TablesAreMadeOnlyWhenAsked) {
    FreshDatabase bare(StoreKind::Server);
    try {
        OpenStore(bare.name(), false);
        ADD_FAILURE() << "opened a database without the tables";
    } catch (const PorvikError& e) {
        EXPECT_NE(std::string(e.what()).find("has no table porvik yet"), std::string::npos);
    }
    EXPECT_EQ(ServerRows(bare.serverDb(), "SELECT to_regclass('porvik') IS NULL"),
              (std::vector<std::string>{"t"}));
    OpenStore(bare.name(), true);
    EXPECT_EQ(ServerRows(bare.serverDb(),
                         "SELECT count(*) FROM pg_tables WHERE tablename IN ('porvik', "
                         "'porvik_deleted', 'porvik_history')"),
              (std::vector<std::string>{"3"}));
}

TEST_F(ServerStore, PresenceIsSeenByOthersAndEndsWithAKilledProgram) {
    db->Add({MakeListing({{NAME, "Alpha"}}), MakeListing({{NAME, "Beta"}})});
    auto watcher = db->Open();
    const auto first = watcher->GetBookmark();
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t desk = fork();
    if (desk == 0) {  // another desk: starts changing the first listing, then hangs there
        auto mine = std::make_unique<DirectoryCursor>(OpenStore(db->name()));
        mine->Store().StartEditing(mine->GetBookmark());
        (void)!write(ready[1], "x", 1);
        pause();
        _exit(0);
    }
    // The desk ends with the test, however it ends.
    struct Reaper {
        pid_t pid;
        ~Reaper() {
            if (pid > 0 && kill(pid, SIGKILL) == 0) waitpid(pid, nullptr, 0);
        }
    } reaper{desk};
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    const std::vector<ListingEditor> editors = watcher->Store().Editors(first);
    ASSERT_EQ(editors.size(), 1u);
    EXPECT_NE(editors[0].who.find('@'), std::string::npos) << editors[0].who;  // user@host
    EXPECT_EQ(editors[0].since.size(), std::string("2027-01-03T00:44:19Z").size());
    watcher->MoveNext();
    EXPECT_TRUE(watcher->Store().Editors(watcher->GetBookmark()).empty());  // only that one
    // Its own editing is not reported to itself.
    watcher->Store().StartEditing(watcher->GetBookmark());
    EXPECT_TRUE(watcher->Store().Editors(watcher->GetBookmark()).empty());
    kill(desk, SIGKILL);  // a crashed desk leaves nothing behind
    waitpid(desk, nullptr, 0);
    reaper.pid = 0;
    bool gone = false;
    for (int i = 0; i < 100 && !gone; ++i) {
        gone = watcher->Store().Editors(first).empty();
        if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(gone) << "the killed desk's presence stayed";
    close(ready[0]);
    close(ready[1]);
}

TEST_F(ServerStore, ChangesOfOthersAreAnnouncedWithinASecond) {
    db->Add({MakeListing({{NAME, "Alpha"}})});
    auto listener = db->Open();
    const int socket = listener->Store().ChangeSocket();
    ASSERT_GE(socket, 0);
    auto other = db->Open();
    other->Edit();
    other->SetField(NAME, "Changed");
    other->Update();
    other->AddNew();
    other->SetField(NAME, "Added");
    other->Update();
    std::vector<StoreChange> changes;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (changes.size() < 2 && std::chrono::steady_clock::now() < deadline) {
        pollfd p{socket, POLLIN, 0};
        poll(&p, 1, 100);
        for (const StoreChange& c : listener->Store().TakeChanges()) changes.push_back(c);
    }
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].what, "update");
    EXPECT_EQ(changes[0].id, listener->GetBookmark());
    EXPECT_EQ(changes[1].what, "insert");
    EXPECT_GT(changes[1].id, changes[0].id);
}

TEST_F(ServerStore, MovesOfAListeningCursorSeeAnnouncedChanges) {
    std::vector<Listing> all;
    for (int i = 1; i <= 40; ++i) all.push_back(MakeListing({{NAME, "Name " + std::to_string(i)}}));
    db->Add(all);
    auto window = db->Open();
    const int socket = window->Store().ChangeSocket();  // listening, as the window does
    ASSERT_EQ(window->Fields(NAME), "Name 1");          // the block ahead is read
    auto other = db->Open();
    other->MoveNext();
    other->Edit();
    other->SetField(NAME, "Changed elsewhere");
    other->Update();
    other->MoveLast();
    other->Delete();
    pollfd p{socket, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 1000), 1);  // announced
    window->MoveNext();
    EXPECT_EQ(window->Fields(NAME), "Changed elsewhere");
    window->MoveLast();
    EXPECT_THROW(window->Fields(NAME), PorvikError);  // the deleted one is gone
    // A change the window saves itself is read back as saved.
    window->MoveFirst();
    window->Edit();
    window->SetField(CITY, "Oslo");
    window->Update();
    window->MoveNext();
    window->MovePrevious();
    EXPECT_EQ(window->Fields(CITY), "Oslo");
    // Every announcement is still handed over; the window's own arrives when the server sends
    // it, so it is waited for (a second at most) as the window's watching would.
    std::vector<StoreChange> changes = window->Store().TakeChanges();
    for (int waits = 0; changes.size() < 3 && waits < 20; ++waits) {
        pollfd ready{window->Store().ChangeSocket(), POLLIN, 0};
        poll(&ready, 1, 50);
        for (const StoreChange& c : window->Store().TakeChanges()) changes.push_back(c);
    }
    EXPECT_GE(changes.size(), 3u);
}

TEST(FileStore, DoesNoneOfTheWorkingTogether) {
    FreshDatabase db(StoreKind::File);
    db.Add({MakeListing({{NAME, "Alpha"}})});
    auto c = db.Open();
    c->Store().StartEditing(c->GetBookmark());
    EXPECT_TRUE(c->Store().Editors(c->GetBookmark()).empty());
    EXPECT_EQ(c->Store().ChangeSocket(), -1);
    EXPECT_TRUE(c->Store().TakeChanges().empty());
}

/// A server of its own, to be killed: the shared one serves the other tests meanwhile.
class KilledServer : public ::testing::Test {
  protected:
    void SetUp() override {
        if (TestServerSocket().empty())
            GTEST_SKIP() << "no test server (PORVIK_TEST_PGHOST) was started";
        // Directly in /tmp: the server's system user must reach it.
        dir = "/tmp/porvik-pg-killed-" + std::to_string(getpid());
        ASSERT_EQ(Cluster("start"), 0);
        uri = "postgresql:///postgres?host=" + dir;
    }
    void TearDown() override {
        if (!dir.empty()) Cluster("stop");
    }
    int Cluster(const std::string& action) {
        const std::string command = std::string("bash '") + PORVIK_TEST_PG_CLUSTER + "' " + action +
                                    " '" + dir + "' >/dev/null 2>&1";
        return std::system(command.c_str());
    }
    /// The one listing both tests start from: NAME Alpha, CONTACT Ann.
    void SeedOneListing() {
        DirectoryCursor seed(OpenStore(uri));
        seed.AddNew();
        seed.SetField(NAME, "Alpha");
        seed.SetField(CONTACT, "Ann");
        seed.Update();
    }
    std::string dir, uri;
};

TEST_F(KilledServer, DuringAnUpdateLeavesNoHalfRowAndTheCursorGoesOnAfterARestart) {
    SeedOneListing();
    DirectoryCursor c(OpenStore(uri));
    ASSERT_EQ(c.Fields(NAME), "Alpha");
    // Another session holds the row, so the Update waits on the server until it is killed.
    FILE* holder = popen(("psql -X -q -h '" + dir + "' -d postgres -c \"BEGIN; SELECT 1 FROM " +
                          "porvik FOR UPDATE; SELECT pg_sleep(30)\" >/dev/null 2>&1")
                             .c_str(),
                         "r");
    ASSERT_NE(holder, nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::thread killer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        Cluster("kill");
    });
    c.Edit();
    c.SetField(NAME, "Half");
    c.SetField(CONTACT, "Written");
    try {
        c.Update();
        ADD_FAILURE() << "the Update succeeded on a killed server";
    } catch (const PorvikError& e) {
        // libpq's reason, told as one sentence of one line (the window shows it in a box).
        const std::string message = e.what();
        EXPECT_NE(message.find("server"), std::string::npos) << message;
        EXPECT_EQ(message.find_first_of("\n\t"), std::string::npos) << message;
        EXPECT_EQ(message.find(".."), std::string::npos) << message;
    }
    killer.join();
    pclose(holder);
    EXPECT_EQ(c.GetEditMode(), DirectoryCursor::EditMode::Editing);  // the change is kept
    ASSERT_EQ(Cluster("resume"), 0);
    EXPECT_EQ(ServerRows("postgres", "SELECT \\\"NAME\\\", \\\"CONTACT\\\" FROM porvik", dir),
              (std::vector<std::string>{"Alpha|Ann"}));
    c.Update();  // the same cursor connects again and saves it
    EXPECT_EQ(ServerRows("postgres", "SELECT \\\"NAME\\\", \\\"CONTACT\\\" FROM porvik", dir),
              (std::vector<std::string>{"Half|Written"}));
}

TEST_F(KilledServer, ARestartWhileTheCursorIsIdleIsMetByItsNextCommand) {
    SeedOneListing();
    DirectoryCursor c(OpenStore(uri));
    ASSERT_EQ(c.Fields(NAME), "Alpha");
    ASSERT_EQ(Cluster("kill"), 0);
    ASSERT_EQ(Cluster("resume"), 0);
    // The first command after the restart connects again; it does not fail once first.
    c.Edit();
    c.SetField(CONTACT, "Bo");
    c.Update();
    EXPECT_EQ(ServerRows("postgres", "SELECT \\\"NAME\\\", \\\"CONTACT\\\" FROM porvik", dir),
              (std::vector<std::string>{"Alpha|Bo"}));
    c.MoveFirst();
    EXPECT_EQ(c.Fields(CONTACT), "Bo");
}

}  // namespace
}  // namespace porvik::test
