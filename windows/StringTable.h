// The program's string table: the texts of the windows by number, compiled in.
#pragma once

#include <QString>
#include <optional>

namespace porvik {

/// The text with number `id`, or nothing when the table has no entry for it.
std::optional<QString> LoadResString(int id);

}  // namespace porvik
