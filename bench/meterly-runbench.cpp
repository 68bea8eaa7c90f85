// Whole-process timing of a command, as users feel it: the wall time from before the start to
// after the exit, the CPU time of all its threads, and its peak resident memory (read from the
// process itself just before it exits, so the benchmark's own memory never counts).
//
//   meterly-runbench [--runs N] [--warmup N] [--name TEXT] [--env NAME=VALUE ...] [--clear-env]
//                    -- PROGRAM [ARGUMENT ...]
//
// Prints one JSON line: the median, lowest and highest of each figure over the runs. The
// program's output goes to /dev/null; a run that does not exit with status 0, 1 or 2 is reported.

#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

// Result of one measured run; status stays -1 only if no run filled it, and otherwise holds the
// exit code or 128 plus the killing signal.
struct Run {
  double wallMs = 0;
  double cpuMs = 0;
  double peakMiB = 0;
  int status = -1;
};

// Reads the VmHWM line of the process's status file, given in KiB, and turns it into MiB (20480 kB
// gives 20.0); it gives 0 when the line or the file is gone.
double peakOf(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

// The wall time starts before fork, so process creation counts; the child sends all three standard
// streams to /dev/null, asks to be traced and stops itself until the parent has set its tracing
// options.
Run runOnce(const std::vector<char*>& argv, const std::vector<char*>& envp) {
  Run run;
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    // Tracing lets the parent stop the program at its exit event, while its memory figures can
    // still be read.
    ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    raise(SIGSTOP);  // lets the parent set the options before the program starts
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);  // the SIGSTOP
  // EXITKILL kills the program if this process dies; with TRACEEXEC the stop after execve comes as
  // an event instead of a plain SIGTRAP.
  ptrace(PTRACE_SETOPTIONS, pid, nullptr,
         reinterpret_cast<void*>(PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL | PTRACE_O_TRACEEXEC));
  ptrace(PTRACE_CONT, pid, nullptr, nullptr);
  rusage usage{};
  while (true) {
    // The loop ends on exit or death, so the usage kept is the one reported with the final status,
    // covering all the program's threads.
    if (wait4(pid, &status, 0, &usage) < 0) break;
    if (WIFEXITED(status) || WIFSIGNALED(status)) break;
    if (!WIFSTOPPED(status)) continue;
    // The ptrace event number sits in the bits above 16; it is 0 for an ordinary signal stop.
    const int event = status >> 16;
    int deliver = 0;
    // At this stop the process has not yet been torn down, so its status file still holds the peak
    // resident memory.
    if (event == PTRACE_EVENT_EXIT) {
      run.peakMiB = peakOf(pid);
    } else if (event == 0 && WSTOPSIG(status) != SIGTRAP) {
      deliver = WSTOPSIG(status);
    }
    ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(deliver)));
  }
  run.wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
  run.cpuMs = ms(usage.ru_utime) + ms(usage.ru_stime);
  // A program killed by SIGKILL (9) is reported as 137.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

struct Stats {
  double median, low, high;
};

// Sorts its own copy; with an even count the median is the mean of the middle two ({3, 1, 4, 2}
// gives 2.5). It needs at least one value, which runs of at least 1 ensure.
Stats statsOf(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  return {median, values.front(), values.back()};
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 10;
  int warmup = 1;
  std::string name;
  std::vector<std::string> env;
  bool clearEnv = false;
  // `i` outlives the loop: afterwards it points at the program named after "--", or equals argc if
  // none was given.
  int i = 1;
  for (; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--") {
      ++i;
      break;
    }
    if (a == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--warmup" && i + 1 < argc) {
      warmup = std::max(0, std::atoi(argv[++i]));
    } else if (a == "--name" && i + 1 < argc) {
      name = argv[++i];
    } else if (a == "--env" && i + 1 < argc) {
      env.emplace_back(argv[++i]);
    } else if (a == "--clear-env") {
      clearEnv = true;
    } else {
      std::fprintf(stderr, "unknown option %s\n", a.c_str());
      return 2;
    }
  }
  if (i >= argc) {
    std::fprintf(stderr,
                 "usage: %s [--runs N] [--warmup N] [--name TEXT] [--env NAME=VALUE ...] "
                 "[--clear-env] -- PROGRAM [ARGUMENT ...]\n",
                 argv[0]);
    return 2;
  }
  // The program path goes to execve as written, with no search of PATH.
  std::vector<char*> programArgs(argv + i, argv + argc);
  programArgs.push_back(nullptr);
  std::vector<std::string> environment;
  if (!clearEnv) {
    for (char** e = environ; *e != nullptr; ++e) environment.emplace_back(*e);
  }
  for (const auto& entry : env) {
    const auto eq = entry.find('=');
    // The key keeps its '=', so "HOME=/tmp" removes "HOME=..." but not "HOMEDIR=...".
    const std::string key = entry.substr(0, eq + 1);
    environment.erase(std::remove_if(environment.begin(), environment.end(),
                                     [&](const std::string& e) { return e.rfind(key, 0) == 0; }),
                      environment.end());
    environment.push_back(entry);
  }
  std::vector<char*> envp;
  // These pointers point into `environment`, which must not change while they are used.
  for (auto& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);

  // Warm-up runs fill caches and are thrown away.
  for (int w = 0; w < warmup; ++w) (void)runOnce(programArgs, envp);
  std::vector<double> wall, cpu, peak;
  std::vector<int> statuses;
  for (int r = 0; r < runs; ++r) {
    const Run run = runOnce(programArgs, envp);
    wall.push_back(run.wallMs);
    cpu.push_back(run.cpuMs);
    peak.push_back(run.peakMiB);
    statuses.push_back(run.status);
  }
  const Stats w = statsOf(wall), c = statsOf(cpu), p = statsOf(peak);
  std::string command;
  for (int k = i; k < argc; ++k) command += std::string(k > i ? " " : "") + argv[k];
  bool odd = false;
  // Any status above 2, a signal death included, marks the output; only the last run's status is
  // printed.
  for (int s : statuses) odd = odd || s > 2;
  std::printf("{\"name\": \"%s\", \"command\": \"%s\", \"runs\": %d, \"wallMs\": [%.1f, %.1f, %.1f], "
              "\"cpuMs\": [%.1f, %.1f, %.1f], \"peakMiB\": [%.1f, %.1f, %.1f], \"status\": %d%s}\n",
              name.c_str(), command.c_str(), runs, w.median, w.low, w.high, c.median, c.low, c.high,
              p.median, p.low, p.high, statuses.back(), odd ? ", \"unexpectedStatus\": true" : "");
  return 0;
}
