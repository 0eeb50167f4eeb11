// PgLibrary: libpq loaded when the first server database is named, not at start. Linked
// directly, libpq and what it stands on (TLS, Kerberos, LDAP: 22 more libraries) are mapped and
// relocated by every run, about 6 MB of resident memory even for a run over a SQLite file. These
// are the libpq functions the program calls, each passing the call on to the loaded library.
#include <dlfcn.h>
#include <libpq-fe.h>

#include <string>

#include "files/PorvikError.h"

namespace {

// clang-format off
#define PORVIK_LIBPQ_FUNCTIONS(X)                                                              \
    X(PQbackendPID) X(PQclear) X(PQconnectdbParams) X(PQconnectionNeedsPassword)               \
    X(PQconninfoFree) X(PQconninfoParse) X(PQconsumeInput) X(PQerrorMessage) X(PQexec)         \
    X(PQexecParams) X(PQexecPrepared) X(PQfinish) X(PQfreemem) X(PQgetResult) X(PQgetisnull)   \
    X(PQgetlength) X(PQgetvalue) X(PQnotifies) X(PQntuples) X(PQprepare) X(PQputCopyData)      \
    X(PQputCopyEnd) X(PQresultErrorMessage) X(PQresultStatus) X(PQsetNoticeProcessor)         \
    X(PQsocket) X(PQstatus) X(PQtransactionStatus)
// clang-format on

/// The library's handle and its functions, resolved once; the handle is never closed.
struct Libpq {
#define PORVIK_LIBPQ_POINTER(name) decltype(&::name) name = nullptr;
    PORVIK_LIBPQ_FUNCTIONS(PORVIK_LIBPQ_POINTER)
#undef PORVIK_LIBPQ_POINTER

    Libpq() {
        // The soname of the Debian package libpq5 (the package depends on it).
        void* handle = dlopen("libpq.so.5", RTLD_NOW | RTLD_LOCAL);
        if (!handle) Refuse(dlerror());
#define PORVIK_LIBPQ_RESOLVE(name)                                    \
    name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name)); \
    if (!name) Refuse(std::string(#name) + " is missing");
        PORVIK_LIBPQ_FUNCTIONS(PORVIK_LIBPQ_RESOLVE)
#undef PORVIK_LIBPQ_RESOLVE
    }

    [[noreturn]] static void Refuse(const std::string& reason) {
        throw porvik::PorvikError(
            porvik::PorvikError::Kind::Data,
            "A server database needs the PostgreSQL client library libpq.so.5 (package libpq5), "
            "which could not be loaded: " +
                reason,
            "libpq.so.5");
    }
};

const Libpq& Loaded() {
    static const Libpq libpq;  // a failed load throws, and the next call tries again
    return libpq;
}

}  // namespace

extern "C" {

int PQbackendPID(const PGconn* conn) {
    return Loaded().PQbackendPID(conn);
}
void PQclear(PGresult* res) {
    Loaded().PQclear(res);
}
PGconn* PQconnectdbParams(const char* const* keywords, const char* const* values,
                          int expand_dbname) {
    return Loaded().PQconnectdbParams(keywords, values, expand_dbname);
}
int PQconnectionNeedsPassword(const PGconn* conn) {
    return Loaded().PQconnectionNeedsPassword(conn);
}
void PQconninfoFree(PQconninfoOption* connOptions) {
    Loaded().PQconninfoFree(connOptions);
}
PQconninfoOption* PQconninfoParse(const char* conninfo, char** errmsg) {
    return Loaded().PQconninfoParse(conninfo, errmsg);
}
int PQconsumeInput(PGconn* conn) {
    return Loaded().PQconsumeInput(conn);
}
char* PQerrorMessage(const PGconn* conn) {
    return Loaded().PQerrorMessage(conn);
}
PGresult* PQexec(PGconn* conn, const char* query) {
    return Loaded().PQexec(conn, query);
}
PGresult* PQexecParams(PGconn* conn, const char* command, int nParams, const Oid* paramTypes,
                       const char* const* paramValues, const int* paramLengths,
                       const int* paramFormats, int resultFormat) {
    return Loaded().PQexecParams(conn, command, nParams, paramTypes, paramValues, paramLengths,
                                 paramFormats, resultFormat);
}
PGresult* PQexecPrepared(PGconn* conn, const char* stmtName, int nParams,
                         const char* const* paramValues, const int* paramLengths,
                         const int* paramFormats, int resultFormat) {
    return Loaded().PQexecPrepared(conn, stmtName, nParams, paramValues, paramLengths, paramFormats,
                                   resultFormat);
}
void PQfinish(PGconn* conn) {
    Loaded().PQfinish(conn);
}
void PQfreemem(void* ptr) {
    Loaded().PQfreemem(ptr);
}
PGresult* PQgetResult(PGconn* conn) {
    return Loaded().PQgetResult(conn);
}
int PQgetisnull(const PGresult* res, int tup_num, int field_num) {
    return Loaded().PQgetisnull(res, tup_num, field_num);
}
int PQgetlength(const PGresult* res, int tup_num, int field_num) {
    return Loaded().PQgetlength(res, tup_num, field_num);
}
char* PQgetvalue(const PGresult* res, int tup_num, int field_num) {
    return Loaded().PQgetvalue(res, tup_num, field_num);
}
PGnotify* PQnotifies(PGconn* conn) {
    return Loaded().PQnotifies(conn);
}
int PQntuples(const PGresult* res) {
    return Loaded().PQntuples(res);
}
PGresult* PQprepare(PGconn* conn, const char* stmtName, const char* query, int nParams,
                    const Oid* paramTypes) {
    return Loaded().PQprepare(conn, stmtName, query, nParams, paramTypes);
}
int PQputCopyData(PGconn* conn, const char* buffer, int nbytes) {
    return Loaded().PQputCopyData(conn, buffer, nbytes);
}
int PQputCopyEnd(PGconn* conn, const char* errormsg) {
    return Loaded().PQputCopyEnd(conn, errormsg);
}
char* PQresultErrorMessage(const PGresult* res) {
    return Loaded().PQresultErrorMessage(res);
}
ExecStatusType PQresultStatus(const PGresult* res) {
    return Loaded().PQresultStatus(res);
}
PQnoticeProcessor PQsetNoticeProcessor(PGconn* conn, PQnoticeProcessor proc, void* arg) {
    return Loaded().PQsetNoticeProcessor(conn, proc, arg);
}
int PQsocket(const PGconn* conn) {
    return Loaded().PQsocket(conn);
}
ConnStatusType PQstatus(const PGconn* conn) {
    return Loaded().PQstatus(conn);
}
PGTransactionStatusType PQtransactionStatus(const PGconn* conn) {
    return Loaded().PQtransactionStatus(conn);
}

}  // extern "C"
