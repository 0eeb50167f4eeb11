// Test support for the imports and the export: listings printed in failures, and files written
// from bytes (the table is read back with ReadAll of tests/support/TempFolder.h).
#pragma once

#include <fstream>
#include <ostream>
#include <string>

#include "directory/DirectoryCursor.h"
#include "tests/support/RecordingOperator.h"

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
