// Whole-process runs for the benchmarks: one program started, waited for and measured from
// outside (wall time from before the start to after the exit, peak resident memory).
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace bench
{

struct ProcessRun
{
    bool exited = false;  // exited by itself with status 0
    bool crashed = false; // ended by a signal
    double seconds = 0;   // wall time of the whole process
    double peakMiB = 0;   // its peak resident memory
    std::string output;   // what it wrote on its standard output
};

// Runs `argv` with `environment` added, standard error thrown away; its standard output is kept.
inline ProcessRun
RunProcess(const std::vector<std::string>& argv,
           const std::vector<std::pair<std::string, std::string>>& environment = {})
{
    ProcessRun run;
    int channel[2];
    if (pipe(channel) != 0) return run;
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0)
    {
        close(channel[0]);
        dup2(channel[1], 1);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, 2);
        for (const auto& [name, value] : environment)
            setenv(name.c_str(), value.c_str(), 1);
        std::vector<char*> args;
        for (const std::string& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    close(channel[1]);
    char buffer[4096];
    ssize_t got;
    while ((got = read(channel[0], buffer, sizeof buffer)) > 0)
        run.output.append(buffer, std::size_t(got));
    close(channel[0]);
    int status = 0;
    rusage usage = {};
    if (child < 0 || wait4(child, &status, 0, &usage) != child) return run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peakMiB = double(usage.ru_maxrss) / 1024.0;
    run.exited = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.crashed = WIFSIGNALED(status);
    return run;
}

inline double Median(std::vector<double> values)
{
    if (values.empty()) return std::nan("");
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

inline double GeometricMean(const std::vector<double>& values)
{
    if (values.empty()) return std::nan("");
    double logs = 0;
    for (double v : values)
        logs += std::log(v);
    return std::exp(logs / double(values.size()));
}

// This program's own path, and the directory the project's programs were built into.
inline std::string SelfPath()
{
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, std::size_t(length)) : std::string();
}
inline std::string BinDir()
{
    const std::string self = SelfPath();
    return self.substr(0, self.rfind('/'));
}

// A target line: the ratio against its goal, met or missed; NaN prints as unmeasured.
inline void PrintTarget(const std::string& name, double ratio, const char* relation, double goal,
                        const std::string& note = "")
{
    const bool atMost = std::string(relation) == "<=";
    const bool met = !std::isnan(ratio) && (atMost ? ratio <= goal : ratio >= goal);
    if (std::isnan(ratio))
        std::printf("target %s: unmeasured%s%s (goal %s %.2f) missed\n", name.c_str(),
                    note.empty() ? "" : ", ", note.c_str(), relation, goal);
    else
        std::printf("target %s: %.2f (goal %s %.2f) %s\n", name.c_str(), ratio, relation, goal,
                    met ? "met" : "missed");
}

} // namespace bench
