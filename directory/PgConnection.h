// PgConnection: one libpq connection of the server store: opened from a connection URI (a
// password written in it refused), statements run with parameters, errors as PorvikError, and
// a connection that went away opened again at the next use.
#pragma once

#include <libpq-fe.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "directory/Listing.h"
#include "directory/OpenStore.h"

namespace porvik::pg {

/// Refuses (PorvikError) a URI that holds a password, saying why and where to put it instead;
/// and one libpq cannot read, with libpq's reason.
void CheckUri(const std::string& uri);

/// A result, cleared when it goes.
class Result {
  public:
    explicit Result(PGresult* r = nullptr) : r_(r) {}
    ~Result() { PQclear(r_); }
    Result(Result&& o) noexcept : r_(o.r_) { o.r_ = nullptr; }
    Result& operator=(Result&& o) noexcept {
        std::swap(r_, o.r_);
        return *this;
    }
    PGresult* get() const { return r_; }
    int Rows() const { return PQntuples(r_); }
    std::int64_t Int(int row, int col) const;
    std::string Text(int row, int col) const;
    bool IsNull(int row, int col) const { return PQgetisnull(r_, row, col) != 0; }
    /// Column `col` of `row` into `out`: NULL stays no value.
    void Into(int row, int col, FieldValue& out) const;

  private:
    PGresult* r_;
};

/// A parameter of a statement: text, or no value (NULL).
using Param = std::optional<std::string>;

class Connection {
  public:
    /// Connects; the password prompt is asked only when the server wants a password.
    Connection(std::string uri, PasswordPrompt prompt = {});
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    const std::string& Uri() const { return uri_; }
    /// A prompt that gives the password this connection was given, for a second connection.
    PasswordPrompt Prompt() const {
        return [given = password_,
                ask = prompt_](const std::string& uri) -> std::optional<std::string> {
            if (!given.empty()) return given;
            if (ask) return ask(uri);
            return std::nullopt;
        };
    }
    /// Runs `sql` with `params` ($1, ...); a failure throws the server's reason naming `sql`.
    Result Exec(const std::string& sql, const std::vector<Param>& params = {});
    /// As Exec, through a statement prepared once per connection under `name` (the moves'
    /// reads and writes: the server plans them once).
    Result ExecPrepared(const char* name, const std::string& sql, const std::vector<Param>& params);
    /// Runs `sql` and returns whether the server failed, without throwing (ROLLBACK, CLOSE).
    bool TryExec(const char* sql) noexcept;
    /// The raw connection (COPY, notifications); Ensure() first.
    PGconn* get() { return conn_; }
    PGconn* get() const { return conn_; }
    /// Opens the connection again when it went away; throws when it cannot.
    void Ensure();
    /// False when the connection is known to be gone. Outside a transaction it also reads what
    /// the server sent meanwhile: a server that restarted or ended the session since the last
    /// statement is seen now, not by the next statement failing.
    bool StillThere();
    /// Fails with the server's last message (libpq's reason), naming `where`.
    [[noreturn]] void Fail(const std::string& where) const;
    /// Counts each reconnection: a caller's open transaction ended with the old connection.
    std::uint64_t Generation() const { return generation_; }

  private:
    void Connect();

    std::string uri_;
    PasswordPrompt prompt_;
    std::string password_;  ///< given in the password box, for reconnecting; never written out
    PGconn* conn_ = nullptr;
    std::uint64_t generation_ = 0;
    std::vector<std::string> prepared_;  ///< names prepared on this connection
    std::uint64_t preparedGeneration_ = 0;
};

}  // namespace porvik::pg
