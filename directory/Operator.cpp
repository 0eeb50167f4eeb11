// Operator: the progress text that the window and the terminal show alike.
#include "directory/Operator.h"

#include <charconv>

namespace porvik {

void ProgressCaption(std::string& caption, std::int64_t pass) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, pass).ptr;
    caption.assign("Working on ");
    if (pass >= 0) caption += ' ';  // the sign place of a positive number
    caption.append(digits, end);
}

}  // namespace porvik
