// Test support for the tests every store runs: a fresh empty database on the SQLite file or on
// the private PostgreSQL server that the test run started, opened by its name as the program
// opens it. The server cases are skipped, saying why, when no server was started.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "directory/DirectoryCursor.h"
#include "directory/OpenStore.h"
#include "tests/support/TempFolder.h"

namespace porvik::test {

enum class StoreKind { File, Server };

inline std::string StoreKindName(const ::testing::TestParamInfo<StoreKind>& info) {
    return info.param == StoreKind::File ? "File" : "Server";
}

/// The socket folder of the test run's server (PORVIK_TEST_PGHOST); empty when none runs.
inline std::string TestServerSocket() {
    const char* host = std::getenv("PORVIK_TEST_PGHOST");
    if (!host || !*host) return "";
    std::error_code ec;
    return std::filesystem::exists(std::string(host) + "/.s.PGSQL.5432", ec) ? host : "";
}

/// Runs `sql` on the test server's database `db` through psql; false when it failed.
inline bool ServerSql(const std::string& db, const std::string& sql) {
    const std::string command = "psql -X -q -v ON_ERROR_STOP=1 -h '" + TestServerSocket() +
                                "' -d '" + db + "' -c \"" + sql + "\" >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

/// The lines psql prints for `sql` on the test server's database `db` (unaligned, one row a
/// line, columns split by "|"); empty on a failure.
inline std::vector<std::string> ServerRows(const std::string& db, const std::string& sql,
                                           const std::string& host = TestServerSocket()) {
    const std::string command = "psql -X -q -At -v ON_ERROR_STOP=1 -h '" + host + "' -d '" + db +
                                "' -c \"" + sql + "\" 2>/dev/null";
    std::vector<std::string> rows;
    FILE* out = popen(command.c_str(), "r");
    if (!out) return rows;
    std::string line;
    for (int c; (c = std::fgetc(out)) != EOF;) {
        if (c != '\n') {
            line += static_cast<char>(c);
            continue;
        }
        rows.push_back(line);
        line.clear();
    }
    pclose(out);
    return rows;
}

/// A fresh empty database of one kind. A file: a new folder with no file yet. A server: a new
/// database on the test server, dropped when the object goes.
class FreshDatabase {
  public:
    explicit FreshDatabase(StoreKind kind) : kind_(kind) {
        if (kind == StoreKind::File) {
            name_ = (folder_ / "porvik.db").string();
            return;
        }
        static std::atomic<int> counter{0};
        db_ = "porvik_test_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
        if (!ServerSql("postgres", "CREATE DATABASE " + db_))
            throw std::runtime_error("the test server does not create " + db_);
        name_ = "postgresql:///" + db_ + "?host=" + TestServerSocket();
    }
    ~FreshDatabase() {
        if (!db_.empty()) ServerSql("postgres", "DROP DATABASE IF EXISTS " + db_ + " WITH (FORCE)");
    }
    FreshDatabase(const FreshDatabase&) = delete;
    FreshDatabase& operator=(const FreshDatabase&) = delete;

    /// The name the program is given (--database).
    const std::string& name() const { return name_; }
    StoreKind kind() const { return kind_; }
    /// The server database's own name (for psql); empty for a file.
    const std::string& serverDb() const { return db_; }
    /// A folder beside the database for the files a test writes.
    const TempFolder& folder() const { return folder_; }

    std::unique_ptr<DirectoryCursor> Open() const {
        return std::make_unique<DirectoryCursor>(OpenStore(name_));
    }
    /// Appends the listings through a cursor of its own.
    void Add(const std::vector<Listing>& listings) const {
        auto c = Open();
        for (const Listing& l : listings) {
            c->AddNew();
            for (int i = 0; i < kFieldCount; ++i) c->SetField(i, l[i]);
            c->Update();
        }
    }
    /// Every listing in table order, read through a cursor of its own.
    std::vector<Listing> All() const {
        auto c = Open();
        std::vector<Listing> all;
        if (c->RecordCount() == 0) return all;
        for (c->MoveFirst(); c->HasCurrent(); c->MoveNext()) all.push_back(c->Current());
        return all;
    }

  private:
    StoreKind kind_;
    TempFolder folder_;
    std::string name_;
    std::string db_;
};

/// A test run on each store: `db` is a fresh empty database of the parameter's kind.
class StoreTest : public ::testing::TestWithParam<StoreKind> {
  protected:
    void SetUp() override {
        if (GetParam() == StoreKind::Server && TestServerSocket().empty())
            GTEST_SKIP() << "no test server (PORVIK_TEST_PGHOST) was started";
        db = std::make_unique<FreshDatabase>(GetParam());
    }
    std::unique_ptr<FreshDatabase> db;
};

#define PORVIK_ON_EVERY_STORE(suite)                                                           \
    INSTANTIATE_TEST_SUITE_P(                                                                  \
        Stores, suite,                                                                         \
        ::testing::Values(::porvik::test::StoreKind::File, ::porvik::test::StoreKind::Server), \
        ::porvik::test::StoreKindName)

}  // namespace porvik::test
