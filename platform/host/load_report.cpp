// The thread's last load failure and the report its loaders write to.
#include "platform/host/load_report.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace host
{
namespace
{

thread_local LoadReport* watched = nullptr;
thread_local std::string lastFailure;

} // namespace

LoadReportScope::LoadReportScope(LoadReport& report) : previous(watched)
{
    watched = &report;
}

LoadReportScope::~LoadReportScope()
{
    watched = previous;
}

LoadReport* WatchedLoadReport()
{
    return watched;
}

void ReportLoadWarning(std::string warning)
{
    if (!watched) return;
    std::vector<std::string>& warnings = watched->warnings;
    if (std::find(warnings.begin(), warnings.end(), warning) == warnings.end())
        warnings.push_back(std::move(warning));
}

void ReportTextureAttempt(TextureAttempt attempt)
{
    if (!watched) return;
    for (TextureAttempt& earlier : watched->textures)
    {
        if (earlier.path == attempt.path)
        {
            earlier = std::move(attempt);
            return;
        }
    }
    watched->textures.push_back(std::move(attempt));
}

void SetLoadFailure(std::string reason)
{
    lastFailure = std::move(reason);
}

const std::string& LastLoadFailure()
{
    return lastFailure;
}

void ClearLoadFailure()
{
    lastFailure.clear();
}

std::string ReadFileStart(const char* path, std::uint8_t* bytes, std::size_t size, std::size_t& got)
{
    got = 0;
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? "not found"
               : errno == EACCES                   ? "permission denied"
                                                   : std::strerror(errno);
    struct stat info = {};
    const bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    const ssize_t read = regular ? ::read(fd, bytes, size) : -1;
    close(fd);
    if (!regular)
        return S_ISDIR(info.st_mode) ? "not a regular file (a directory)" : "not a regular file";
    if (read < 0) return "cannot be read";
    if (read == 0) return "empty";
    got = static_cast<std::size_t>(read);
    return "";
}

std::string HexCode(std::uint32_t code)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", code);
    return text;
}

std::string PrintableBytes(const std::uint8_t* bytes, std::size_t count)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
    {
        if (bytes[i] >= 0x20 && bytes[i] < 0x7F && bytes[i] != '\\' && bytes[i] != '"')
            text += char(bytes[i]);
        else
            text += std::string("\\x") + digits[bytes[i] >> 4] + digits[bytes[i] & 15];
    }
    return text;
}

} // namespace host
