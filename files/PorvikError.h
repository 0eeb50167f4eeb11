// PorvikError: the one error type of the engine; it carries the message to show and the file
// or SQL statement it concerns.
#pragma once

#include <stdexcept>
#include <string>

namespace porvik {

class PorvikError : public std::runtime_error {
  public:
    /// Data: the directory engine refused an operation or the database failed.
    /// File: a file could not be created, written or replaced.
    /// Usage: a command was given a bad argument (batch commands).
    /// Conflict: an Update was refused because another program changed or deleted the listing
    /// meanwhile; the cursor's Conflict() tells what, and the change stays pending.
    enum class Kind { Data, File, Usage, Conflict };

    /// `message` is the complete text shown to the operator (what()); `where` names the file
    /// or the statement involved, for logs and tests.
    PorvikError(Kind kind, std::string message, std::string where = {});

    Kind kind() const { return kind_; }
    const std::string& where() const { return where_; }

  private:
    Kind kind_;
    std::string where_;
};

}  // namespace porvik
