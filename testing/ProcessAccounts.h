#pragma once

// What the kernel tells about a running process, from /proc: its CPU time, its
// context switches and its memory.

#include <chrono>
#include <cstdint>
#include <map>
#include <string>

struct ProcessAccount {
    int64_t CpuNs { 0 }; // all threads, from the scheduler
    double StatSeconds { 0 }; // utime + stime from /proc/PID/stat, in whole clock ticks
    long Switches { 0 }; // voluntary and involuntary, all threads
};

// Nanoseconds of CPU time the process's threads have had, from the scheduler.
int64_t CpuNs(int pid);

ProcessAccount ReadAccount(int pid);

// The CPU time of a process and of every process under it, in seconds, by
// process: a browser's, say, whose pages run in processes of their own. From
// each process's stat, which keeps the time of its threads that have ended
// (whole clock ticks). Compare two readings by the processes in both: others
// come and go.
std::map<int, double> TreeCpuSeconds(int pid);

// A figure in kB from /proc/PID/status (VmRSS, VmHWM), -1 when it cannot be read.
long StatusKb(int pid, const std::string& field);

// Waits until the process has used no CPU time at all for `quiet`; false when
// it was still busy after the timeout.
bool WaitUntilIdle(int pid, std::chrono::milliseconds quiet, std::chrono::seconds timeout);
