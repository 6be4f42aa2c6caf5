// Which loader's reason stands when a file loads as neither kind: the one the file's first
// bytes say it is for, else what the file itself lacks.
#include "scene/scene_file.h"

#include "iwf/iwf_bytes.h"
#include "iwf/iwf_chunk_stream.h"
#include "platform/d3dx9/xfile/xfile_reader.h"
#include "platform/host/load_progress.h"
#include "platform/host/load_report.h"
#include "platform/host/path_mapping.h"

namespace
{

enum class FileKind
{
    Unreadable,
    Iwf,
    X,
    Other
};

// The kind of file its first bytes say it is; for an unreadable or unknown one, why.
FileKind Classify(const char* path, std::string& reason)
{
    std::uint8_t bytes[16];
    std::size_t got = 0;
    reason = host::ReadFileStart(host::MapPath(path).c_str(), bytes, sizeof bytes, got);
    if (!reason.empty()) return FileKind::Unreadable;
    // the signature only: an IWF file of an unknown version is still the IWF reader's
    if (got >= 4 && iwf_bytes::U32(bytes) == IwfChunkStream::signature) return FileKind::Iwf;
    if (d3dx::FileSignature.matches(bytes, got)) return FileKind::X;
    reason = "not an IWF or .x file: it starts with \"" + host::PrintableBytes(bytes, got) + "\"";
    return FileKind::Other;
}

// The IWF load first (from the read made before, when there is one), then the .x load.
SceneFileLoad LoadEitherKind(Scene& scene, const char* path, uint32_t lightLimit,
                             IwfSceneRead* read)
{
    SceneFileLoad load;
    if (!path) return load;
    host::ClearFailureReason();
    if (read ? scene.LoadIwf(path, lightLimit, *read) : scene.LoadIwf(path, lightLimit))
    {
        load.loaded = true;
        load.loadedAs = "iwf";
        return load;
    }
    // a stopped load is not tried again as the other kind
    if (host::LoadCancelled())
    {
        load.cancelled = true;
        load.reason = host::kLoadCancelledReason;
        return load;
    }
    const std::string iwfReason = host::LastFailureReason();
    host::ClearFailureReason();
    if (scene.LoadX(path))
    {
        load.loaded = true;
        load.loadedAs = "x";
        return load;
    }
    if (host::LoadCancelled())
    {
        load.cancelled = true;
        load.reason = host::kLoadCancelledReason;
        return load;
    }
    const std::string xReason = host::LastFailureReason();

    std::string fileReason;
    switch (Classify(path, fileReason))
    {
    case FileKind::Iwf:
        load.reason = iwfReason;
        break;
    case FileKind::X:
        load.reason = xReason;
        break;
    default:
        load.reason = fileReason;
    }
    if (load.reason.empty()) load.reason = "not loaded";
    return load;
}

} // namespace

SceneFileLoad LoadSceneFile(Scene& scene, const char* path, uint32_t lightLimit)
{
    return LoadEitherKind(scene, path, lightLimit, nullptr);
}

SceneFileLoad LoadSceneFile(Scene& scene, const char* path, uint32_t lightLimit, IwfSceneRead& read)
{
    return LoadEitherKind(scene, path, lightLimit, &read);
}
