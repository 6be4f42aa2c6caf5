// What a load found beside its result, for the person who asked for the file: why the last
// call that failed on this thread failed (as GetLastError keeps a code, this keeps the words),
// and the warnings and texture attempts of the load a caller is watching.
//
//   host::LoadReport report;
//   {
//       host::LoadReportScope watching(report);
//       if (!scene.LoadIwf(path, limit)) reason = host::LastFailureReason();
//   }
//   for (const std::string& warning : report.warnings) ...
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace host
{

// One texture a load asked for: the name as the file gave it, the path it resolved to, and
// why it did not load.
struct TextureAttempt
{
    std::string name;
    std::string path;
    bool loaded = false;
    std::string reason;
};

struct LoadReport
{
    // Defaults used in place of file data, files named but not found, images not decoded.
    std::vector<std::string> warnings;
    // Every texture asked for, once per path, in the order first asked.
    std::vector<TextureAttempt> textures;
};

// While it lives, the loaders on this thread write their warnings and texture attempts to the
// report; the report watched before comes back when it ends.
class LoadReportScope
{
public:
    explicit LoadReportScope(LoadReport& report);
    ~LoadReportScope();
    LoadReportScope(const LoadReportScope&) = delete;
    LoadReportScope& operator=(const LoadReportScope&) = delete;

private:
    LoadReport* previous;
};

// The report watched on this thread, or none.
LoadReport* WatchedLoadReport();

// A warning for the watched report (none: nothing); the same text is kept once.
void ReportLoadWarning(std::string warning);
// A texture attempt for the watched report; a later attempt at the same path replaces it.
void ReportTextureAttempt(TextureAttempt attempt);

// Why the last call that failed on this thread failed (a loader, the Direct3D object), set
// where the fault was found and read by the caller straight after the failed call. Callers
// that add context set it again.
void SetFailureReason(std::string reason);
const std::string& LastFailureReason();
void ClearFailureReason();

// Reads up to size bytes from the start of the regular file at the host path into bytes (got:
// how many) through the safe opening; "" when that worked, else the opening's reason ("not
// found", "permission denied", "not a regular file (a FIFO)", "empty (0 bytes)", ...).
std::string ReadFileStart(const char* path, std::uint8_t* bytes, std::size_t size,
                          std::size_t& got);

// For reasons: a code as 0x%08X, and bytes as text with anything unprintable as \xNN.
std::string HexCode(std::uint32_t code);
std::string PrintableBytes(const std::uint8_t* bytes, std::size_t count);

} // namespace host
