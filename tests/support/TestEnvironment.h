#pragma once

#include <optional>
#include <string>
#include <vector>

namespace meterly::test {

// How the tests change the process environment.
//
// glibc's setenv and unsetenv may move or free the table that getenv walks, so a change made
// while another thread reads a variable can crash that thread. The code under test reads
// variables on its workers, and Qt's threads (the bus connection's, the thread pool's, the
// platform's) read them whenever they like. Hence one rule for every test:
//
//  1. A test changes the environment only while its own thread is the only one that may read
//     it: before it makes anything that starts a thread of the app or of Qt. A fixture lists
//     its TempHome, ScopedTimeZone, EndpointsOverride or ScopedNumericLocale before the store,
//     the notifier or the widgets (a fixture derived from one that starts threads takes them
//     in a base listed first, as DiagnosisEnvironment does). Every helper that changes the
//     environment goes through `changeEnvironment`, which throws instead when other threads
//     run: the test fails, naming them, and nothing is changed.
//  2. The earlier value comes back when the helper goes if the process is that quiet again;
//     otherwise the restore is owed and made at the next quiet change, or never, when the
//     process ends first. Nothing puts a value back under a running thread.
//  3. Each test runs in a process of its own (ctest runs one test per process; TestMain starts
//     one process per test when a program is asked for more), so what one test leaves running
//     never meets the next test's changes.
//  4. Threads the tests start that never read the environment, the loopback server's, carry a
//     name beginning with kEnvironmentFreeThread and do not count.
//  5. A change made any other way by a test program (a raw setenv, unsetenv or putenv in a test
//     or in a library) while other threads run fails the running test as well: test programs
//     check those calls too.

// The name prefix of threads that never read the environment (at most 15 characters in all).
inline constexpr const char* kEnvironmentFreeThread = "noenv-";

// Names the calling thread kEnvironmentFreeThread + `what` (cut to the system's 15 characters);
// threads it starts from then on inherit the name.
void nameThisThreadEnvironmentFree(const std::string& what);

// The threads of this process, other than the caller, that may read the environment, as
// "tid name" each.
std::vector<std::string> threadsThatMayReadTheEnvironment();

// Throws std::logic_error naming `what` and the threads when other threads may read the
// environment.
void requireNoOtherThreads(const std::string& what);

// Sets (`value`) or unsets (absent) `name`, after requireNoOtherThreads; restores owed from
// earlier helpers are made first.
void changeEnvironment(const std::string& name, const std::optional<std::string>& value);

// Puts `name` back to `value` (absent: unset) when no other thread may read the environment;
// otherwise the restore is owed (see rule 2). True when it was made now.
bool restoreEnvironment(const std::string& name, const std::optional<std::string>& value);

// The value `name` goes back to once every helper has gone: the owed value when a restore is
// owed, else the current one.
std::optional<std::string> settledValue(const std::string& name);

// Runs each test that the command line selects in a process of its own (this program again,
// with the same arguments and a filter naming one test), the given number of times, and returns
// the exit status: 0 when every one passed. Absent when the program is to run its tests itself:
// it was asked for one test at most, for the list, or to be a death test's child.
std::optional<int> runEachTestInItsOwnProcess(const std::vector<std::string>& arguments);

}  // namespace meterly::test
