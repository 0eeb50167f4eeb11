// Test support for the imports and the export: the whole table read back, and files written
// from bytes.
#pragma once

#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "directory/DirectoryCursor.h"
#include "tests/site/RecordingOperator.h"

namespace porvik::test {

/// Every listing of the table in order (Null and "" kept apart).
inline std::vector<Listing> ReadTable(const std::filesystem::path& database) {
    DirectoryCursor cursor(database);
    std::vector<Listing> all;
    if (cursor.RecordCount() == 0) return all;
    for (cursor.MoveFirst(); cursor.HasCurrent(); cursor.MoveNext())
        all.push_back(cursor.Current());
    return all;
}

}  // namespace porvik::test

namespace porvik {
/// Listings in test failures: the fields that hold something, Null shown as such.
inline void PrintTo(const Listing& l, std::ostream* os) {
    *os << "{";
    for (int i = 0; i < kFieldCount; ++i) {
        if (l[i]) *os << " " << FieldName(i) << "=\"" << *l[i] << "\"";
    }
    *os << " }";
}
}  // namespace porvik

namespace porvik::test {

inline void WriteBytes(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary);
    out << bytes;
}

}  // namespace porvik::test
