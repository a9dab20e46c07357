// What /proc tells about running processes: who holds a file, when a process started, its name,
// program file, arguments and working folder.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace procscan {

// The ids of all running processes, in increasing order.
std::vector<pid_t> ListProcesses();

// The start time of a process as a FILETIME (100 ns since 1601), from its start in clock ticks
// after the boot time; 0 when it cannot be read (the process has ended).
uint64_t StartTime(pid_t pid);

// The processes, other than the caller itself, that have the file open, have it mapped (a
// program or library they run), or run it as their program. Only processes whose /proc entries
// the caller may read are seen (those of the same user, unless privileged). False when the file
// does not exist.
bool FindHolders(const std::string& path, std::vector<pid_t>* holders);

// The process's name (as the kernel keeps it, at most 15 bytes); empty when unknown.
std::string Name(pid_t pid);
// The full path of the process's program file; empty when it cannot be read.
std::string ImagePath(pid_t pid);
// The arguments the process was started with; empty when they cannot be read.
std::vector<std::string> Arguments(pid_t pid);
// The process's working folder; empty when it cannot be read.
std::string WorkingFolder(pid_t pid);
// The real user id of the process; false when it cannot be read.
bool Owner(pid_t pid, uid_t* uid);

}  // namespace procscan
