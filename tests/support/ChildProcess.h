#pragma once
// Helpers for the servers that test fixtures start as child processes, and
// for tests that watch whole programs from outside.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// In a freshly forked child, before exec: the child is killed when the test
// process ends, however it ends (so no server outlives a crashed test and
// holds the test runner's output open), and its standard streams go to
// /dev/null (keepStderr leaves standard error alone).
void prepareChild(bool keepStderr = false);

// A child's environment, made before the fork (setenv allocates, and the
// child of a process with threads may not): this process's, with each
// "NAME=value" of changes set and each bare "NAME" removed. Handed to
// execle/execve through ChildEnvironment::get().
struct ChildEnvironment {
    explicit ChildEnvironment(const std::vector<std::string>& changes);
    char* const* get() { return pointers.data(); }
    std::vector<std::string> entries;
    std::vector<char*> pointers;  // entries', then a null
};

// Runs this test program again as a child that runs only the tests of
// gtestFilter, with env (prepareChild(keepStderr) first); waits up to limit
// for it to end, then kills it. Its wait status, -1 when it did not end in
// time or could not start.
int runTestChild(const std::string& gtestFilter, ChildEnvironment& env, bool keepStderr,
                 std::chrono::seconds limit = std::chrono::seconds(120));

// True (and pid cleared) when the child has ended; never blocks.
bool childEnded(int& pid);
// Asks a child to end (SIGTERM), waits up to graceMs, then kills it;
// pid is 0 afterwards. Nothing happens for pid <= 0.
void stopChild(int& pid, int graceMs);

// What a program (args[0], looked up on PATH) writes to standard output: ""
// when it cannot run, and when it has not ended after maxMs (then it is
// killed, and that is said on stderr).
std::string programOutput(const std::vector<std::string>& args, int maxMs);
// What a shell command writes to standard output ("" when it cannot run).
std::string commandOutput(const std::string& command);
// The running processes whose executable is exactly path, by id.
std::vector<int> processesOf(const std::string& path);

// Kills every process still running the program at path when it goes: a
// test that starts a program from outside leaves none behind, however it
// ends.
struct ProcessReaper {
    std::string path;
    ~ProcessReaper();
};

// Polls cond every 100 ms until it holds or limit passes (no event loop: for
// watching other processes); the last answer of cond.
template <class Cond>
bool waitFor(Cond cond, std::chrono::seconds limit = std::chrono::seconds(60))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (cond())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return cond();
}

}  // namespace testsupport
