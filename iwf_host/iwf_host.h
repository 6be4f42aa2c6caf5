// The IWF library on the host: files opened through the host's safe opening (a FIFO, device,
// directory, empty or giant file is refused with its reason before anything is read) and the
// bytes read reported to the load progress watched on the thread, which may cancel the read.
//
//   IwfFileReader reader;
//   reader.Load(path);             // throws IwfError, as IwfReader does
//   reader.OpenStatus().reason();  // why a file was refused: "not a regular file (a FIFO)"
#pragma once

#include "iwf/iwf_chunk_stream.h"
#include "iwf/iwf_reader.h"
#include "iwf/iwf_source.h"
#include "platform/host/input_file.h"

// An IWF file opened through host::InputFile and checked against the IWF signature.
class IwfHostSource final : public IwfSource
{
public:
    static const host::FileSignature signature;
    // True when the file opens and starts with the signature and an accepted version.
    static bool IsIwfFile(const char* path);

    FileStatus Open(const char* path) override;
    void Close() override { file.Close(); }
    bool IsOpen() const override { return file.IsOpen(); }
    uint64_t Size() const override { return file.Size(); }
    size_t ReadAt(uint64_t offset, void* destination, size_t count) override
    {
        return file.ReadAt(offset, destination, count);
    }

private:
    host::InputFile file;
};

// Makes the stream read its files through IwfHostSource and report to the host's load progress.
void ReadThroughHost(IwfChunkStream& stream);

// A stream or reader that reads through the host from its construction.
template <typename Stream> class IwfHostStream : public Stream
{
public:
    IwfHostStream() { ReadThroughHost(*this); }
};
using IwfFileStream = IwfHostStream<IwfChunkStream>;
using IwfFileReader = IwfHostStream<IwfReader>;
