// MdbImport: libmdb walks the table row by row; each mapped column's value is turned into text
// by the rules of the directory (not libmdb's own date and number formats).
#include "tools/MdbImport.h"

// glib.h first: mdbtools.h includes it inside extern "C", which C++ refuses.
#include <glib.h>
#include <mdbtools.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <system_error>
#include <vector>

#include "files/PorvikError.h"
#include "files/ShownText.h"
#include "tools/ChildReader.h"

namespace porvik {

namespace fs = std::filesystem;

namespace {

/// Bytes a bound column receives at most (long memo values included). libmdb cuts a longer
/// value at this size, so a value that reaches it is refused rather than imported cut.
constexpr std::size_t kBindSize = 1 << 20;
/// Memory the reading child may take beyond what it starts with: the bound columns' buffers
/// (21 MiB at most) and libmdb's pages, many times over.
constexpr std::uint64_t kReaderMemory = std::uint64_t{256} << 20;

/// Days from 1970-01-01 to the civil date (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

std::string MdbError(const fs::path& mdb, const std::string& what) {
    return "The Access database " + mdb.string() + " " + what;
}

struct MdbCloser {
    void operator()(MdbHandle* h) const { mdb_close(h); }
};
struct TableCloser {
    void operator()(MdbTableDef* t) const { mdb_free_tabledef(t); }
};

/// The names of the user tables of the file.
std::vector<std::string> TableNames(MdbHandle* mdb) {
    std::vector<std::string> names;
    for (unsigned i = 0; i < mdb->num_catalog; ++i) {
        auto* e = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        if (e->object_type == MDB_TABLE && !mdb_is_system_table(e)) names.push_back(e->object_name);
    }
    return names;
}

bool IsBinary(int type) {
    return type == MDB_OLE || type == MDB_BINARY || type == MDB_COMPLEX;
}

const char* TypeName(int type) {
    switch (type) {
        case MDB_OLE:
            return "OLE object";
        case MDB_BINARY:
            return "binary";
        default:
            return "attachment";
    }
}

/// The flag of a column's definition that makes a memo column a hyperlink column (libmdb reads
/// the definition but keeps this flag to itself).
constexpr unsigned char kHyperlinkFlag = 0x80;
/// Pages a table definition may span, read no further (a damaged chain could loop).
constexpr int kDefinitionPages = 64;

/// Per column of `t` (in libmdb's order): whether it is a hyperlink column, read off the table
/// definition's column entries. A definition that does not read as expected gives none.
std::vector<bool> HyperlinkColumns(MdbHandle* h, MdbTableDef* t) {
    std::vector<bool> links(t->num_cols, false);
    const MdbFormatConstants& fmt = *h->fmt;
    const auto pageSize = static_cast<std::size_t>(fmt.pg_size);
    if (pageSize < 8 || pageSize > MDB_PGSIZE) return links;
    std::vector<unsigned char> definition;
    unsigned long page = t->entry->table_pg;
    for (int n = 0; page != 0 && n < kDefinitionPages; ++n) {
        if (mdb_read_pg(h, page) != static_cast<ssize_t>(pageSize)) return links;
        const unsigned char* p = h->pg_buf;
        definition.insert(definition.end(), p + (n == 0 ? 0 : 8), p + pageSize);
        page = p[4] | p[5] << 8 | p[6] << 16 | static_cast<unsigned long>(p[7]) << 24;
    }
    const std::size_t start =
        fmt.tab_cols_start_offset + std::size_t{t->num_real_idxs} * fmt.tab_ridx_entry_size;
    const std::size_t entry = fmt.tab_col_entry_size;
    if (entry <= fmt.col_flags_offset || entry < fmt.col_num_offset + 2u ||
        start + entry * t->num_cols > definition.size())
        return links;
    for (unsigned i = 0; i < t->num_cols; ++i) {
        const unsigned char* e = definition.data() + start + i * entry;
        if (e[0] != MDB_MEMO || !(e[fmt.col_flags_offset] & kHyperlinkFlag)) continue;
        const int number = e[fmt.col_num_offset] | e[fmt.col_num_offset + 1] << 8;
        for (unsigned c = 0; c < t->num_cols; ++c)
            if (static_cast<MdbColumn*>(g_ptr_array_index(t->columns, c))->col_num == number)
                links[c] = true;
    }
    return links;
}

/// One column being read: its buffer, and how its value becomes text.
struct BoundColumn {
    MdbColumn* column = nullptr;
    int type = 0;
    std::unique_ptr<char[]> buffer;  ///< not zero-filled: only what a value uses is touched
    int length = 0;
};

/// The value of a bound column of the row just fetched.
FieldValue ColumnText(MdbHandle* mdb, BoundColumn& b) {
    MdbColumn* c = b.column;
    if (b.type == MDB_BOOL) return std::string(c->cur_value_len ? "No" : "Yes");
    if (IsBinary(b.type)) return std::nullopt;
    if (c->cur_value_len == 0 && b.length == 0) return std::nullopt;  // Null
    switch (b.type) {
        case MDB_DATETIME:
            return AccessDateText(mdb_pg_get_double(mdb, c->cur_value_start));
        case MDB_DOUBLE:
            return PlainDecimal(mdb_pg_get_double(mdb, c->cur_value_start));
        case MDB_FLOAT: {
            // The float's own shortest digits: 1.1f is "1.1", not the double 1.100000023841858.
            const float f = mdb_pg_get_single(mdb, c->cur_value_start);
            char buf[64];
            const auto r = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::fixed);
            return TrimmedDecimal(std::string(buf, r.ptr));
        }
        case MDB_MONEY:
        case MDB_NUMERIC:
            return TrimmedDecimal(std::string(b.buffer.get(), static_cast<std::size_t>(b.length)));
        default:
            return std::string(b.buffer.get(), static_cast<std::size_t>(b.length));
    }
}

}  // namespace

std::string AccessDateText(double days) {
    // Far outside the years 100 to 9999 the value is no date the file can hold; it is kept as
    // the number it is rather than turned into a made-up date.
    if (!std::isfinite(days) || std::fabs(days) > 1e7) return PlainDecimal(days);
    double whole = std::trunc(days);
    auto seconds = static_cast<std::int64_t>(std::llround(std::fabs(days - whole) * 86400.0));
    if (seconds >= 86400) {  // rounds up to the next midnight
        seconds = 0;
        whole += 1;
    }
    const std::int64_t epoch = DaysFromCivil(1899, 12, 30);
    std::int64_t y;
    unsigned m, d;
    CivilFromDays(epoch + static_cast<std::int64_t>(whole), y, m, d);
    char buf[48];
    int n = std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u", static_cast<long long>(y), m, d);
    if (seconds)
        n += std::snprintf(buf + n, sizeof buf - static_cast<std::size_t>(n), " %02d:%02d:%02d",
                           static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
                           static_cast<int>(seconds % 60));
    return std::string(buf, static_cast<std::size_t>(n));
}

std::string PlainDecimal(double value) {
    if (value == 0) return "0";  // also -0
    char buf[512];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    if (r.ec != std::errc()) return std::to_string(value);
    return std::string(buf, r.ptr);
}

std::string TrimmedDecimal(std::string text) {
    const std::size_t point = text.find('.');
    if (point != std::string::npos) {
        std::size_t end = text.find_last_not_of('0');
        if (end == point) --end;
        text.erase(end + 1);
    }
    if (text == "-0") text = "0";
    return text;
}

namespace {

using MdbFile = std::unique_ptr<MdbHandle, MdbCloser>;

/// An empty file is no database (libmdb would take it for one with no tables).
void CheckNotEmpty(const fs::path& mdb) {
    std::error_code ec;
    if (fs::file_size(mdb, ec) == 0 && !ec)
        throw PorvikError(PorvikError::Kind::File,
                          MdbError(mdb, "is an empty file (0 bytes), not an Access database."),
                          mdb.string());
}

/// The file opened with its catalog read; throws PorvikError (File) when it cannot be.
MdbFile OpenMdb(const fs::path& mdb) {
    std::error_code ec;
    if (!fs::is_regular_file(mdb, ec))
        throw PorvikError(PorvikError::Kind::File,
                          MdbError(mdb, fs::exists(mdb, ec) ? "is not a file." : "does not exist."),
                          mdb.string());
    CheckNotEmpty(mdb);
    MdbFile handle(mdb_open(mdb.c_str(), MDB_NOFLAGS));
    if (!handle)
        throw PorvikError(PorvikError::Kind::File,
                          MdbError(mdb, "cannot be read (not an Access database, or damaged)."),
                          mdb.string());
    mdb_set_bind_size(handle.get(), kBindSize);
    if (!mdb_read_catalog(handle.get(), MDB_TABLE))
        throw PorvikError(PorvikError::Kind::File, MdbError(mdb, "has no readable table list."),
                          mdb.string());
    return handle;
}

bool SameIgnoringCase(const std::string& a, const std::string& b) {
    return g_ascii_strcasecmp(a.c_str(), b.c_str()) == 0;
}

}  // namespace

namespace {

// Frames of the child that reads the file.
constexpr char kTables = 'T';   ///< the table names
constexpr char kColumns = 'C';  ///< the row count the table gives, then its column names
constexpr char kNote = 'N';     ///< a line for the report
constexpr char kRow = 'R';      ///< one listing: its 21 values

/// libmdb trusts the file: a damaged one can make it crash, allocate without end or loop. It
/// therefore reads in a child process, and only what it sends comes over.
ChildReader ReadInChild(const fs::path& mdb, const std::function<void(ChildSink&)>& work) {
    return ChildReader(work, "The Access database " + mdb.string(), mdb.string(),
                       std::chrono::minutes(1), kReaderMemory);
}

/// The child's part of ImportMdb: the table's rows, each as the listing it gives.
void SendTable(const fs::path& mdb, const std::string& table, const std::string& source,
               const ImportOptions& options, ChildSink& out) {
    const MdbFile handle = OpenMdb(mdb);
    MdbHandle* h = handle.get();
    const std::vector<std::string> tables = TableNames(h);
    // The name as written, or else in other letter case (Access itself ignores case).
    std::string wanted;
    for (const std::string& name : tables)
        if (name == table) wanted = name;
    for (const std::string& name : tables)
        if (wanted.empty() && SameIgnoringCase(name, table)) wanted = name;
    std::unique_ptr<MdbTableDef, TableCloser> def;
    if (!wanted.empty()) {
        def.reset(mdb_read_table_by_name(h, wanted.data(), MDB_TABLE));
        if (!def)
            throw PorvikError(PorvikError::Kind::File,
                              MdbError(mdb, "lists the table " + wanted +
                                                ", but its definition cannot be read; the file "
                                                "is damaged or cut short."),
                              mdb.string());
    }
    if (!def) {
        std::string list;
        for (const std::string& name : tables) list += (list.empty() ? "" : ", ") + name;
        throw PorvikError(PorvikError::Kind::Data,
                          MdbError(mdb, "has no table " + table + "; its tables are: " +
                                            (list.empty() ? "none" : list) + "."),
                          mdb.string());
    }
    MdbTableDef* t = def.get();
    // A damaged definition can leave the table without its list of columns.
    if (!mdb_read_columns(t) || !t->columns || t->columns->len < t->num_cols)
        throw PorvikError(PorvikError::Kind::File,
                          MdbError(mdb, "lists the table " + wanted +
                                            ", but its columns cannot be read; the file is "
                                            "damaged or cut short."),
                          mdb.string());
    const std::vector<bool> hyperlinks = HyperlinkColumns(h, t);
    mdb_rewind_table(t);

    std::vector<std::string> names;
    std::string columns;
    PutText(columns, std::to_string(t->num_rows));
    for (unsigned i = 0; i < t->num_cols; ++i) {
        names.emplace_back(static_cast<MdbColumn*>(g_ptr_array_index(t->columns, i))->name);
        PutText(columns, names.back());
    }
    out.Send(kColumns, columns);
    std::string linkNames;
    for (unsigned i = 0; i < t->num_cols; ++i)
        if (hyperlinks[i])
            linkNames += (linkNames.empty() ? "" : ", ") + ShownWithControls(names[i]);
    if (!linkNames.empty())
        out.Send(kNote, "Hyperlink columns: " + linkNames +
                            (options.storedHyperlinks
                                 ? " (imported as stored: text#address#sub-address#tip)"
                                 : " (each value imported as the address it leads to)"));
    const ColumnMapping mapping =
        MapColumns(std::move(names), options.maps, source, options.mapByName);

    // Only the mapped columns are bound; the others are not converted at all.
    std::vector<BoundColumn> bound(t->num_cols);
    for (int f = 0; f < kFieldCount; ++f) {
        const int c = mapping.source[static_cast<std::size_t>(f)];
        if (c < 0 || bound[static_cast<std::size_t>(c)].column) continue;
        BoundColumn& b = bound[static_cast<std::size_t>(c)];
        b.column = static_cast<MdbColumn*>(g_ptr_array_index(t->columns, static_cast<unsigned>(c)));
        b.type = b.column->col_type;
        b.buffer.reset(new char[kBindSize + 1]);
        mdb_bind_column(t, c + 1, b.buffer.get(), &b.length);
        if (IsBinary(b.type))
            out.Send(kNote, "Column " + std::string(b.column->name) + " holds " + TypeName(b.type) +
                                " data, not text: " + FieldName(f) + " stays Null.");
    }

    std::vector<FieldValue> values(t->num_cols);
    Listing listing;
    std::string row;
    std::uint64_t rows = 0;
    const auto damaged = [&](std::uint64_t read) {
        return PorvikError(PorvikError::Kind::File,
                           source + ": the table counts " + std::to_string(t->num_rows) +
                               " rows, but " + std::to_string(read) +
                               " were read; the file is damaged or cut short.",
                           mdb.string());
    };
    while (mdb_fetch_row(t)) {
        if (++rows > t->num_rows) throw damaged(rows);
        for (BoundColumn& b : bound) {
            if (!b.column) continue;
            if (static_cast<std::size_t>(b.length) + 1 >= kBindSize)
                throw PorvikError(PorvikError::Kind::Data,
                                  source + ", row " + std::to_string(rows) + ": the value of " +
                                      b.column->name + " is longer than " +
                                      std::to_string(kBindSize >> 20) +
                                      " MiB, more than the import can read whole.",
                                  mdb.string());
            const auto c = static_cast<std::size_t>(&b - bound.data());
            values[c] = ColumnText(h, b);
            if (hyperlinks[c] && !options.storedHyperlinks && values[c])
                values[c] = HyperlinkAddress(*values[c]);
        }
        FillListing(mapping, values, listing);
        row.clear();
        for (int f = 0; f < kFieldCount; ++f) PutValue(row, listing[f]);
        out.Send(kRow, row);
    }
    if (rows != t->num_rows) throw damaged(rows);
}

}  // namespace

std::vector<std::string> MdbTableNames(const fs::path& mdb) {
    ChildReader reader = ReadInChild(mdb, [&](ChildSink& out) {
        const MdbFile handle = OpenMdb(mdb);
        std::string names;
        for (const std::string& name : TableNames(handle.get())) PutText(names, name);
        out.Send(kTables, names);
    });
    std::vector<std::string> names;
    ChildFrame frame;
    while (reader.Next(frame)) {
        std::string_view in = frame.payload;
        while (frame.tag == kTables && !in.empty()) names.push_back(TakeText(in));
    }
    return names;
}

ImportSummary ImportMdb(const fs::path& mdb, const std::string& table, const fs::path& database,
                        const ImportOptions& options, Operator& op) {
    ImportSummary summary;
    summary.source = mdb.string() + ", table " + table;  // the name as asked
    ChildReader reader = ReadInChild(
        mdb, [&](ChildSink& out) { SendTable(mdb, table, summary.source, options, out); });
    ChildFrame frame;
    if (!reader.Next(frame) || frame.tag != kColumns)
        throw PorvikError(PorvikError::Kind::File, MdbError(mdb, "gave no columns."), mdb.string());
    std::string_view in = frame.payload;
    const std::int64_t total = std::stoll(TakeText(in));
    std::vector<std::string> names;
    while (!in.empty()) names.push_back(TakeText(in));
    summary.mapping = MapColumns(std::move(names), options.maps, summary.source, options.mapByName);

    ImportTarget target(database, options, total, op, summary);
    Listing listing;
    while (reader.Next(frame)) {
        if (frame.tag == kNote) {
            summary.notes.push_back(frame.payload);
        } else if (frame.tag == kRow) {
            std::string_view values = frame.payload;
            for (int f = 0; f < kFieldCount; ++f) listing[f] = TakeValue(values);
            target.Add(listing);
        }
    }
    target.Finish();
    return summary;
}

}  // namespace porvik
