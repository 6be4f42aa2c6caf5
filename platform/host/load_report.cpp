// The thread's last load failure and the report its loaders write to.
#include "platform/host/load_report.h"

#include "platform/host/input_file.h"

#include <algorithm>
#include <cstdio>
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
    // An earlier attempt is overwritten where it stands, which keeps the order of first asking;
    // paths are compared exactly, case included.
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

void SetFailureReason(std::string reason)
{
    lastFailure = std::move(reason);
}

const std::string& LastFailureReason()
{
    // The reference is to this thread's own string, so a later set or clear on the thread changes
    // what the caller sees; copy it to keep it.
    return lastFailure;
}

void ClearFailureReason()
{
    lastFailure.clear();
}

std::string ReadFileStart(const char* path, std::uint8_t* bytes, std::size_t size, std::size_t& got)
{
    got = 0;
    InputFile file;
    const FileStatus opened = file.Open(path);
    if (!opened) return opened.reason();
    // The smaller value is picked in 64 bits, so the cast cannot lose anything: a 10-byte file
    // with size 16 gives wanted 10.
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(size, file.Size()));
    const FileStatus read = file.ReadExactlyAt(0, bytes, wanted);
    if (!read) return read.reason();
    // Set only after the full read, so got is 0 on every failure, even if some bytes were already
    // written.
    got = wanted;
    return "";
}

std::string HexCode(std::uint32_t code)
{
    // The text needs 11 chars: the prefix, eight digits and the terminator.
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
        // Backslash and quote are escaped too, so a \x in the result always marks an escaped byte;
        // a newline (0x0A) has halves 0 and 10 and comes out as \x0A.
        if (bytes[i] >= 0x20 && bytes[i] < 0x7F && bytes[i] != '\\' && bytes[i] != '"')
            text += char(bytes[i]);
        else
            text += std::string("\\x") + digits[bytes[i] >> 4] + digits[bytes[i] & 15];
    }
    return text;
}

} // namespace host
