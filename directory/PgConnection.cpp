// PgConnection: libpq's connection with the program's rules: no password in the URI, the
// operator named as user@host in application_name, UTF-8, and errors in the program's words.
#include "directory/PgConnection.h"

#include <poll.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

#include "files/PorvikError.h"

namespace porvik::pg {

namespace {

/// How long a connection attempt waits for the server, in seconds (libpq's connect_timeout).
constexpr const char* kConnectSeconds = "10";

[[noreturn]] void Refuse(const std::string& message, const std::string& where) {
    throw PorvikError(PorvikError::Kind::Data, message, where);
}

/// libpq's message as one line for a sentence that ends in a period of its own: its line
/// breaks and the tabs that indent its next lines become one blank, its closing period goes.
std::string Trimmed(const char* message) {
    std::string s;
    for (const char* p = message ? message : ""; *p; ++p) {
        if (*p != '\n') {
            s += *p;
            continue;
        }
        while (p[1] == '\t' || p[1] == ' ') ++p;
        s += ' ';
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '.')) s.pop_back();
    return s;
}

/// user@host of this operator, shown to others as the connection's application name.
std::string OperatorName() {
    std::string user;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_name) user = pw->pw_name;
    std::array<char, 256> host{};
    if (gethostname(host.data(), host.size() - 1) != 0) host[0] = '\0';
    // The server keeps at most 63 bytes of it.
    return (user + "@" + host.data()).substr(0, 63);
}

}  // namespace

void CheckUri(const std::string& uri) {
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(uri.c_str(), &error);
    if (!options) {
        const std::string reason = Trimmed(error);
        PQfreemem(error);
        // libpq's reason quotes no part of the URI, so no secret is shown.
        Refuse("The database URI cannot be read: " + reason + ".", "--database");
    }
    bool hasPassword = false;
    for (PQconninfoOption* o = options; o->keyword; ++o)
        if (std::string(o->keyword) == "password" && o->val && *o->val) hasPassword = true;
    PQconninfoFree(options);
    if (hasPassword)
        Refuse(
            "The database URI holds a password, which every user of this computer could read "
            "in the list of running programs. Remove it from the URI and put it in ~/.pgpass "
            "(mode 0600; or the file PGPASSFILE names, or a service file with ?service=NAME).",
            "--database");
}

std::int64_t Result::Int(int row, int col) const {
    return std::strtoll(PQgetvalue(r_, row, col), nullptr, 10);
}

std::string Result::Text(int row, int col) const {
    return std::string(PQgetvalue(r_, row, col), static_cast<size_t>(PQgetlength(r_, row, col)));
}

void Result::Into(int row, int col, FieldValue& out) const {
    if (PQgetisnull(r_, row, col)) {
        out.reset();
        return;
    }
    if (!out) out.emplace();
    out->assign(PQgetvalue(r_, row, col), static_cast<size_t>(PQgetlength(r_, row, col)));
}

Connection::Connection(std::string uri, PasswordPrompt prompt)
    : uri_(std::move(uri)), prompt_(std::move(prompt)) {
    CheckUri(uri_);
    try {
        Connect();
    } catch (...) {
        PQfinish(conn_);  // a refused connection leaves nothing open
        conn_ = nullptr;
        throw;
    }
}

Connection::~Connection() {
    PQfinish(conn_);
    std::fill(password_.begin(), password_.end(), '\0');
}

void Connection::Connect() {
    const std::string app = OperatorName();
    for (;;) {
        // The URI is expanded as the dbname: it overrides the keywords before it, and those
        // after it override what it sets. A server that does not answer ends the attempt after
        // kConnectSeconds instead of holding the window or the command for as long as the
        // network does; the URI's connect_timeout, or PGCONNECT_TIMEOUT, chooses another.
        std::vector<const char*> keys, values;
        const auto add = [&](const char* key, const char* value) {
            keys.push_back(key);
            values.push_back(value);
        };
        if (!std::getenv("PGCONNECT_TIMEOUT")) add("connect_timeout", kConnectSeconds);
        add("dbname", uri_.c_str());
        add("application_name", app.c_str());
        add("client_encoding", "UTF8");
        if (!password_.empty()) add("password", password_.c_str());
        add(nullptr, nullptr);
        PQfinish(conn_);
        conn_ = PQconnectdbParams(keys.data(), values.data(), 1);
        if (conn_ && PQstatus(conn_) == CONNECTION_OK) {
            PQsetNoticeProcessor(
                conn_, [](void*, const char*) {}, nullptr);  // no chatter
            // A row that another session holds locked (a psql transaction left open) is waited
            // for as long as the file's busy timeout, then the change is refused and kept, not
            // waited for with the window frozen; a lock_timeout that the role, the database or
            // the URI's options set is kept.
            PQclear(PQexec(conn_,
                           "SELECT set_config('lock_timeout', '5s', false) "
                           "WHERE current_setting('lock_timeout') = '0'"));
            ++generation_;
            return;
        }
        const bool needsPassword = conn_ && PQconnectionNeedsPassword(conn_);
        if (needsPassword && prompt_) {
            if (std::optional<std::string> given = prompt_(uri_)) {
                password_ = std::move(*given);
                continue;
            }
            Refuse("No password was given for the database " + uri_ + ".", uri_);
        }
        if (needsPassword)
            Refuse("The database server " + uri_ +
                       " asks for a password, and none was found for it. Put it in ~/.pgpass "
                       "(mode 0600; or the file PGPASSFILE names, or a service file).",
                   uri_);
        Refuse("The database server " + uri_ + " cannot be reached: " +
                   Trimmed(conn_ ? PQerrorMessage(conn_) : "no memory") + ".",
               uri_);
    }
}

bool Connection::StillThere() {
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK) return false;
    // Inside a transaction a lost connection must fail its statement, never be replaced.
    if (PQtransactionStatus(conn_) != PQTRANS_IDLE) return true;
    // An idle connection has nothing to read unless the server said goodbye (its last message,
    // then the end of the stream) or sent a notice; a few reads see the end when it is there.
    for (int reads = 0; reads < 4 && PQstatus(conn_) == CONNECTION_OK; ++reads) {
        pollfd ready{PQsocket(conn_), POLLIN, 0};
        if (poll(&ready, 1, 0) != 1) break;
        PQconsumeInput(conn_);
    }
    return PQstatus(conn_) == CONNECTION_OK;
}

void Connection::Ensure() {
    if (!StillThere()) Connect();
}

void Connection::Fail(const std::string& where) const {
    Refuse("The database server failed: " + Trimmed(PQerrorMessage(conn_)) + ".", where);
}

namespace {

/// The rows or the refusal of a statement's result.
Result Checked(Result r, PGconn* conn, const std::string& sql) {
    const ExecStatusType status = r.get() ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        std::string reason = r.get() ? Trimmed(PQresultErrorMessage(r.get())) : "";
        if (reason.empty()) reason = Trimmed(PQerrorMessage(conn));
        Refuse("The database server failed: " + reason + ".", sql);
    }
    return r;
}

}  // namespace

Result Connection::Exec(const std::string& sql, const std::vector<Param>& params) {
    Ensure();
    std::vector<const char*> values;
    values.reserve(params.size());
    for (const Param& p : params) values.push_back(p ? p->c_str() : nullptr);
    return Checked(Result(PQexecParams(conn_, sql.c_str(), static_cast<int>(values.size()), nullptr,
                                       values.data(), nullptr, nullptr, 0)),
                   conn_, sql);
}

Result Connection::ExecPrepared(const char* name, const std::string& sql,
                                const std::vector<Param>& params) {
    Ensure();
    if (preparedGeneration_ != generation_) {  // a new connection knows none of them
        prepared_.clear();
        preparedGeneration_ = generation_;
    }
    if (std::find(prepared_.begin(), prepared_.end(), name) == prepared_.end()) {
        Checked(
            Result(PQprepare(conn_, name, sql.c_str(), static_cast<int>(params.size()), nullptr)),
            conn_, sql);
        prepared_.emplace_back(name);
    }
    std::vector<const char*> values;
    values.reserve(params.size());
    for (const Param& p : params) values.push_back(p ? p->c_str() : nullptr);
    return Checked(Result(PQexecPrepared(conn_, name, static_cast<int>(values.size()),
                                         values.data(), nullptr, nullptr, 0)),
                   conn_, sql);
}

bool Connection::TryExec(const char* sql) noexcept {
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK) return false;
    PGresult* r = PQexec(conn_, sql);
    const bool ok = r && PQresultStatus(r) == PGRES_COMMAND_OK;
    PQclear(r);
    return ok;
}

}  // namespace porvik::pg
