// TempFiles: the names of the temporary files that replace whole files, and the removal of those
// that an earlier, interrupted run left behind.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace porvik {

/// A fresh temporary name for `target`, in its folder: "." + the target's file name + ".tmp-" +
/// process id + "-" + a counter of this process + "-" + `attempt`. A file name longer than 100
/// bytes is cut to 80 and marked with a hash of the whole name, so that two targets never share
/// the start of their temporary names and the name stays within the system's limit.
std::string TempNameFor(const std::filesystem::path& target, unsigned attempt);

/// Creates a fresh temporary file for `target` in its folder (under a TempNameFor name, created
/// exclusively, with `mode` less the umask), open read-write and locked so that the clean-up of
/// another run leaves it alone while it lives. Returns the descriptor and sets `temp` to the
/// file's path; returns -1 with errno set (and `temp` untouched) when none can be created.
int CreateTempFileFor(const std::filesystem::path& target, mode_t mode,
                      std::filesystem::path& temp);

/// Removes the temporary files of `target` that a process no longer running left: files in its
/// folder named as TempNameFor names them whose process id is not a running process and whose
/// lock (held by a writer while it lives) is free. Anything else, the temporary file of a run
/// still going included, is left alone; nothing is reported (the write that follows reports any
/// trouble with the folder). The folder is read once per process every few seconds.
void RemoveLeftTempFiles(const std::filesystem::path& target);

}  // namespace porvik
