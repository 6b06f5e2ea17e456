// The main of the unit tests on Windows, in place of GoogleTest's own.
//
// On Windows, GoogleTest starts a watcher thread for each thread that first
// uses one of its thread-local values (SCOPED_TRACE does), to free them once
// that thread ends. Under Wine 8, a process that ends while another of its
// threads is still starting dies with SIGSEGV: the signal that ends the thread
// finds it half set up. A loaded machine leaves the watcher unstarted for long
// enough that a test which passed then failed at exit, about once in a few
// hundred runs. So the tests run on a thread of their own, and the process
// ends only once that thread and the watchers it caused have ended.

#include <gtest/gtest.h>

#include <windows.h>

#include <tlhelp32.h>

#include <thread>
#include <vector>

namespace {

// Every thread of this process but the calling one, opened to wait for.
std::vector<HANDLE> OpenOtherThreads()
{
    std::vector<HANDLE> threads;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return threads;
    THREADENTRY32 entry {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != GetCurrentProcessId() || entry.th32ThreadID == GetCurrentThreadId())
            continue;
        if (HANDLE thread = OpenThread(SYNCHRONIZE, FALSE, entry.th32ThreadID))
            threads.push_back(thread);
    }
    CloseHandle(snapshot);
    return threads;
}

// Waits for the other threads to end. A thread still there after ten seconds
// has long finished starting, so ending the process beside it is safe.
void WaitForTheOtherThreads()
{
    std::vector<HANDLE> threads = OpenOtherThreads();
    if (!threads.empty()) {
        WaitForMultipleObjects(DWORD(threads.size()), threads.data(), TRUE, 10'000);
        for (HANDLE thread : threads)
            CloseHandle(thread);
    }
}

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    int result = 1;
    std::thread tests([&result] { result = RUN_ALL_TESTS(); });
    tests.join();
    WaitForTheOtherThreads();
    return result;
}
