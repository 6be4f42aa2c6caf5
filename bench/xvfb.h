// An Xvfb server of the benchmark's own, on a free display, with a black root window.
#pragma once

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace bench
{

// An Xvfb server on a free display; its pid and display, or -1 when Xvfb is missing.
inline pid_t StartXvfb(std::string* display)
{
    if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) return -1;
    display->clear();
    for (int n = 250; n < 350 && display->empty(); ++n)
        if (!std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n)) &&
            !std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock"))
            *display = ":" + std::to_string(n);
    if (display->empty()) return -1;
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0)
    {
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        execlp("Xvfb", "Xvfb", display->c_str(), "-screen", "0", "1024x768x24", "-br", "-nolisten",
               "tcp", "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    // ready once its socket is there
    const std::string socket = "/tmp/.X11-unix/X" + display->substr(1);
    for (int i = 0; i < 100 && !std::filesystem::exists(socket); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    if (!std::filesystem::exists(socket))
    {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        return -1;
    }
    return pid;
}

inline void StopXvfb(pid_t pid)
{
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

} // namespace bench
