// IwfChunkStream: the framing of IWF files (file header, chunk headers and footers, nesting)
// and the dispatch of each chunk to the handler registered for its type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "iwf/iwf_buffered_input.h"
#include "iwf/iwf_data.h"
#include "iwf/iwf_error.h"
#include "iwf/iwf_progress.h"
#include "iwf/iwf_source.h"

// The in-memory form of one chunk header.
struct IwfChunkHeader
{
    uint16_t type = 0;
    uint32_t contentLength = 0; // own data plus children
    uint32_t dataLength = 0;    // own data
    uint8_t authorIdLength = 0;
    uint8_t authorId[255] = {};
    int64_t startOffset = 0; // file position of the chunk's "HEAD" marker
};

// The first 16 bytes of a file: signature, version and two reserved words.
struct IwfFileHeader
{
    uint32_t signature = 0;
    uint32_t version = 0;
    uint32_t reserved1 = 0;
    uint32_t reserved2 = 0;
};

enum class IwfStreamMode : uint32_t
{
    Closed = 0,
    Read = 1,
    Write = 2,
};

// Called for a dispatched chunk with the registered user data, the chunk and the context given
// to ProcessChunks. The result is ignored.
using IwfChunkHandler = bool (*)(void* userData, const IwfChunkHeader& chunk, void* context);

// Reads the framing of IWF files: checks the header, walks the tree of chunks from header to
// footer and hands each chunk to the handler registered for its type. Every failure throws an
// IwfError. Reads made by handlers stay inside the current chunk's own data. Files are read from
// the source the stream was given, and the walk reports to its progress hook.
class IwfChunkStream
{
public:
    static constexpr uint32_t signature = 0x46574949;  // "IIWF"
    static constexpr uint32_t headMarker = 0x44414548; // "HEAD", opening each chunk
    static constexpr uint32_t footMarker = 0x544F4F46; // "FOOT", closing each chunk
    static constexpr uint32_t minVersion = 0x02000000;
    static constexpr uint32_t maxVersion = 0x0200FFFF;
    static constexpr int64_t headerSize = 24;
    static constexpr uint16_t lastSibling = 0xF001;
    // Open chunks allowed at once; a deeper file fails with TooDeep.
    static constexpr size_t maxDepth = 64;

    IwfChunkStream() = default;
    IwfChunkStream(const IwfChunkStream&) = delete;
    IwfChunkStream& operator=(const IwfChunkStream&) = delete;
    virtual ~IwfChunkStream();

    // True when the first bytes are the signature and an accepted version (16 bytes or more).
    static bool HasIwfSignature(const uint8_t* bytes, size_t count);

    // Where OpenFile for reading takes the file's bytes from; closes any open file first.
    void SetSource(std::unique_ptr<IwfSource> source);
    // Told the bytes read as the walk goes on; a hook that says stop makes the walk throw
    // Cancelled.
    void SetProgress(const IwfProgress& hook) { progress = hook; }

    // Opens for Read (from the source, which checks the file; fills header when given) or Write
    // (writes the 24-byte header); closes any open file first.
    virtual void OpenFile(const char* path, IwfStreamMode openMode,
                          IwfFileHeader* header = nullptr);
    // Called for a chunk whose type has no handler; skips it with its children.
    virtual void OnUnhandledChunk(const IwfChunkHeader& chunk, void* context);
    // Closes the file, drops every open chunk and empties the author filter. Handlers stay.
    virtual void CloseFile();

    // Chunks whose author id differs from the filter are not dispatched (entity chunks are).
    void SetAuthorFilter(const uint8_t* bytes, size_t length);
    // Adds or replaces the handler of a chunk type; false when it cannot be stored.
    bool RegisterHandler(uint16_t type, IwfChunkHandler handler, void* userData);

    // Enters the next chunk: the first child of the current chunk (descend) or its next sibling.
    // False when there is none. The position is then the start of the chunk's own data.
    bool NextChunk(IwfChunkHeader* header, bool descend);
    // Walks the children of the current chunk (or the top level) and dispatches each one.
    void ProcessChunks(void* context);

    // Reading helpers for handlers, at the current position, inside the current chunk's own
    // data; data that ends early throws Truncated.
    void ReadBytes(void* destination, size_t count);
    void SkipBytes(uint64_t count);
    // A length of lengthWidth (1 or 2) bytes, then that many bytes.
    void ReadString(int lengthWidth, std::string& destination);
    void ReadBlock(IwfDataBlock* block);
    uint8_t ReadU8();
    uint16_t ReadU16();
    uint32_t ReadU32();
    float ReadF32();
    void ReadFloats(float* destination, size_t count);
    // count (<= IwfBufferedInput::bufferSize) contiguous bytes, valid until the next read.
    const uint8_t* ReadSpan(size_t count);
    // Bytes left of the current chunk's own data (of the file at the top level).
    uint64_t RemainingData() const;
    // Throws Truncated unless count bytes are left: checks a count before allocating for it.
    void RequireData(uint64_t count) const;

    IwfStreamMode Mode() const { return mode; }
    // Why the last OpenFile for reading refused the file (ok when it did not): not found, not a
    // regular file, empty, too large, not an IWF file...
    const FileStatus& OpenStatus() const { return openStatus; }
    size_t Depth() const { return openChunks.size(); }
    // Where reading stands, to say where a fault was found: the innermost open chunk (none at
    // the top level) and the file position.
    const IwfChunkHeader* InnermostChunk() const
    {
        return openChunks.empty() ? nullptr : &openChunks.back();
    }
    int64_t Position() const { return input.Tell(); }
    int64_t FileSize() const { return input.Size(); }

protected:
    // The bytes read so far, for whoever watches the read; false when it is to stop.
    bool ReportReading(int64_t done) const
    {
        return progress.Report(uint64_t(done), uint64_t(input.Size()), "reading");
    }

private:
    struct HandlerEntry
    {
        uint16_t type;
        IwfChunkHandler handler;
        void* userData;
    };

    // End of the data readers may touch: the current chunk's own data, within the file.
    int64_t DataLimit() const;
    // Reads a chunk header at the position; false when the marker is not "HEAD".
    bool ReadChunkHeader(IwfChunkHeader& chunk);
    // Bytes from the file, bounded by the file alone (headers and footers).
    void ReadFraming(void* destination, size_t count);
    bool PassesAuthorFilter(const IwfChunkHeader& chunk) const;

    IwfStreamMode mode = IwfStreamMode::Closed;
    IwfBufferedInput input;
    FileStatus openStatus;
    IwfProgress progress;
    std::FILE* output = nullptr;
    std::vector<IwfChunkHeader> openChunks; // innermost last
    uint8_t authorFilter[255] = {};
    uint8_t authorFilterLength = 0;
    std::vector<HandlerEntry> handlers; // newest first
};
