// Helpers of the tests that run the viewer under Xvfb: child processes, command output, and
// xwd screenshots read into pixels.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace x_session
{

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::uint8_t kBackground = 0x79;

struct Colour
{
    std::uint8_t r, g, b;
    bool operator==(const Colour&) const = default;
};

// A screenshot read from xwd's format: a big-endian header, the window name, the colour map,
// then rows of 32-bit pixels.
struct Image
{
    int width = 0;
    int height = 0;
    std::vector<Colour> pixels;

    Colour At(int x, int y) const { return pixels[std::size_t(y) * width + x]; }
    bool IsBackground(int x, int y) const
    {
        return At(x, y) == Colour{kBackground, kBackground, kBackground};
    }
    int ForegroundIn(int x0, int y0, int x1, int y1) const
    {
        int count = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (!IsBackground(x, y)) ++count;
        return count;
    }
    // Pixels darker than mid-grey (text on the light widgets).
    int DarkIn(int x0, int y0, int x1, int y1) const
    {
        int count = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
            {
                const Colour c = At(x, y);
                if (c.r < 90 && c.g < 90 && c.b < 90) ++count;
            }
        return count;
    }
};

inline std::uint32_t BigEndian(const std::vector<std::uint8_t>& bytes, std::size_t offset)
{
    return std::uint32_t(bytes[offset]) << 24 | std::uint32_t(bytes[offset + 1]) << 16 |
           std::uint32_t(bytes[offset + 2]) << 8 | bytes[offset + 3];
}

inline std::optional<Image> ReadXwd(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), {});
    if (bytes.size() < 100) return std::nullopt;
    const std::uint32_t headerSize = BigEndian(bytes, 0);
    const std::uint32_t width = BigEndian(bytes, 16);
    const std::uint32_t height = BigEndian(bytes, 20);
    const std::uint32_t byteOrder = BigEndian(bytes, 28);
    const std::uint32_t bitsPerPixel = BigEndian(bytes, 44);
    const std::uint32_t bytesPerLine = BigEndian(bytes, 48);
    const std::uint32_t redMask = BigEndian(bytes, 56);
    const std::uint32_t colours = BigEndian(bytes, 76);
    const std::size_t data = std::size_t(headerSize) + std::size_t(colours) * 12;
    if (bitsPerPixel != 32 || width == 0 || width > 8192 || height > 8192 ||
        data + std::size_t(bytesPerLine) * height > bytes.size() || bytesPerLine < width * 4)
        return std::nullopt;
    Image image;
    image.width = int(width);
    image.height = int(height);
    image.pixels.reserve(std::size_t(width) * height);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x)
        {
            const std::uint8_t* p = &bytes[data + std::size_t(y) * bytesPerLine + x * 4];
            const std::uint32_t value =
                byteOrder == 0 ? std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 |
                                     std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24
                               : BigEndian(bytes, data + std::size_t(y) * bytesPerLine + x * 4);
            const bool redHigh = redMask == 0xFF0000;
            const std::uint8_t a = std::uint8_t(value >> 16), b = std::uint8_t(value);
            image.pixels.push_back(
                Colour{redHigh ? a : b, std::uint8_t(value >> 8), redHigh ? b : a});
        }
    return image;
}

// A command's standard output, trimmed.
inline std::string Output(const std::string& command)
{
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r"))
    {
        char buffer[256];
        while (fgets(buffer, sizeof(buffer), pipe))
            text += buffer;
        pclose(pipe);
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

inline bool Have(const char* program)
{
    return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

// A child process in its own working directory with extra environment.
inline pid_t Spawn(const std::vector<std::string>& arguments, const fs::path& directory,
                   const std::vector<std::string>& environment, const fs::path& output)
{
    const pid_t pid = fork();
    if (pid != 0) return pid;
    if (!directory.empty() && chdir(directory.c_str()) != 0) _exit(127);
    for (const std::string& variable : environment)
        putenv(const_cast<char*>(variable.c_str()));
    std::freopen(output.c_str(), "w", stdout);
    std::freopen(output.c_str(), "a", stderr);
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
}

// The exit status of the child once it ends, or none if it is still running after the wait.
inline std::optional<int> WaitForExit(pid_t pid, std::chrono::milliseconds wait)
{
    // asked at least once, so a wait of 0 tells whether it has already ended
    const auto end = std::chrono::steady_clock::now() + wait;
    for (;;)
    {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (std::chrono::steady_clock::now() >= end) return std::nullopt;
        std::this_thread::sleep_for(50ms);
    }
}

// Why a viewer did not come up, for the failure message: whether it still runs (an ended one is
// reaped, and its pid cleared), the end of its output, and the windows on the display.
inline std::string DescribeViewer(pid_t& viewer, const fs::path& log)
{
    std::string text;
    if (const std::optional<int> status = WaitForExit(viewer, 0ms))
    {
        text += "the viewer ended with status " + std::to_string(*status) + "\n";
        viewer = -1;
    }
    else
        text += "the viewer still runs\n";
    text += "its output:\n" + Output("tail -n 20 '" + log.string() + "'") + "\n";
    text += "the windows:\n" + Output("xwininfo -root -tree 2>&1 | head -n 40");
    return text;
}

} // namespace x_session
