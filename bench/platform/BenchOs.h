// The operating-system calls the benchmarks make themselves: the bare write(2) floor, the
// process's resident memory, running an outside program, and the scratch files and directories
// the cases work in. BenchOs_posix.cpp holds the form for every POSIX system.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace NBenchOs {

// Opens `path` for writing at its end (O_APPEND), created empty or truncated. -1 on failure.
int OpenForAppend(const std::string& path);
// One write(2) of `size` bytes; the number of bytes written, or -1.
long WriteOnce(int fd, const char* data, std::size_t size);
void CloseFile(int fd);

// Creates an empty file (or truncates one); false on failure.
bool CreateEmptyFile(const std::string& path);
// A new directory with a unique name beginning with `prefix` inside `base`; "" on failure.
std::string MakeUniqueDirectory(const std::string& base, const std::string& prefix);

// The resident set size of this process in kilobytes, read from the system; -1 if unknown.
long ResidentKilobytes();
// The highest resident set size of this process since it started or since the last
// ResetPeakResident, in kilobytes; -1 if unknown.
long PeakResidentKilobytes();
// Starts the peak over from the present resident set size; false where the system cannot.
bool ResetPeakResident();

// Sets the environment variable `name` for this process and the programs it starts.
bool SetEnvironment(const char* name, const std::string& value);

// Runs `argv` (argv[0] looked up in PATH) with its output thrown away and waits for it.
// Its exit status, or -1 when it could not be started or did not exit normally.
int RunSilently(const std::vector<std::string>& argv);

}  // namespace NBenchOs
