// WriteBack: the write-back of a replaced file started every few MiB.
#include "files/WriteBack.h"

#include <fcntl.h>

namespace porvik {

bool WriteBack::Wrote(int fd, off_t total) {
    if (total - asked_ < every_) return false;
    (void)sync_file_range(fd, asked_, total - asked_, SYNC_FILE_RANGE_WRITE);
    asked_ = total;
    return true;
}

}  // namespace porvik
