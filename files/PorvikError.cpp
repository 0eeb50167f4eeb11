// PorvikError: the engine's error, a readable message plus the file or statement it concerns.
#include "files/PorvikError.h"

#include <utility>

namespace porvik {

PorvikError::PorvikError(Kind kind, std::string message, std::string where)
    : std::runtime_error(std::move(message)), kind_(kind), where_(std::move(where)) {}

}  // namespace porvik
