#include "iwf_host/iwf_host.h"

#include <new>

#include "platform/host/load_progress.h"

namespace
{

bool ReportToHost(void*, uint64_t done, uint64_t total, const char* what)
{
    return host::ReportLoadProgress(done, total, what);
}

} // namespace

const host::FileSignature IwfHostSource::signature = {"an IWF", 16,
                                                      IwfChunkStream::HasIwfSignature};

FileStatus IwfHostSource::Open(const char* path)
{
    // refuse what is not a regular file, then a wrong signature, before reading further
    FileStatus status = file.Open(path);
    if (status) status = file.CheckSignature(signature);
    if (!status) file.Close();
    return status;
}

bool IwfHostSource::IsIwfFile(const char* path)
{
    IwfHostSource source;
    return bool(source.Open(path));
}

void ReadThroughHost(IwfChunkStream& stream)
{
    // without a source every open is refused with a reason, so nothing throws here
    stream.SetSource(std::unique_ptr<IwfSource>(new (std::nothrow) IwfHostSource));
    stream.SetProgress({ReportToHost, nullptr});
}
