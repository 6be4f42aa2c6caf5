/*
 * Walks the tree of chunks in an IWF file, keeping the headers of the open chunks on the stack
 * openChunks. NextChunk pushes a header when it enters a chunk and pops it when it reads the
 * footer; ProcessChunks loops over siblings and calls handlers, which may call it again to go one
 * level down. The read helpers check their counts against the innermost open chunk, so the stack
 * also decides what a handler can read. OpenFile comes first, and since it closes the previous
 * file, an author filter has to be set after it.
 */
#include "iwf/iwf_chunk_stream.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "iwf/iwf_bytes.h"

namespace
{
// 4 + 2 + 4 + 4 + 1 bytes; the author id that follows varies in length and is added separately.
constexpr int64_t chunkHeaderFixed = 15; // marker, type, two lengths, author id length
constexpr int64_t footerSize = 6;        // marker, sibling flag

// A chunk at offset 24 without an author id and with contentLength 10 has its footer at 24 + 15 +
// 0 + 10 = 49, and its next sibling starts at 55.
int64_t FooterOffset(const IwfChunkHeader& chunk)
{
    return chunk.startOffset + chunkHeaderFixed + chunk.authorIdLength + chunk.contentLength;
}
} // namespace

IwfChunkStream::~IwfChunkStream()
{
    handlers.clear();
    // Named with its class because an override in a derived class can no longer run during this
    // destructor.
    IwfChunkStream::CloseFile();
}

bool IwfChunkStream::HasIwfSignature(const uint8_t* bytes, size_t count)
{
    if (count < 16) return false;
    uint32_t version = iwf_bytes::U32(bytes + 4);
    // The bounds fix the high half of the version at 0x0200 and accept any low half.
    return iwf_bytes::U32(bytes) == signature && version >= minVersion && version <= maxVersion;
}

void IwfChunkStream::SetSource(std::unique_ptr<IwfSource> source)
{
    CloseFile();
    input.SetSource(std::move(source));
}

void IwfChunkStream::OpenFile(const char* path, IwfStreamMode openMode, IwfFileHeader* header)
{
    // Checked before closing, so a wrong mode leaves the file that is already open untouched.
    if (openMode != IwfStreamMode::Read && openMode != IwfStreamMode::Write)
        throw IwfError(IwfError::WrongMode);
    CloseFile();
    openStatus = {};

    if (openMode == IwfStreamMode::Read)
    {
        // the source refuses what is not a regular IWF file before reading further
        openStatus = input.Open(path);
        if (!openStatus)
        {
            // mode is still Closed from CloseFile, and openStatus keeps the reason for the caller
            // after the throw.
            input.Close();
            throw IwfError(IwfError::NotIwfFile);
        }
        uint8_t bytes[16];
        if (input.Read(bytes, sizeof bytes) != sizeof bytes)
            openStatus = {FileError::ReadError, "read error: the header cannot be read"};
        else if (!HasIwfSignature(bytes, sizeof bytes))
            openStatus = {FileError::WrongSignature, "not an IWF file"};
        if (!openStatus)
        {
            input.Close();
            throw IwfError(IwfError::NotIwfFile);
        }
        if (header)
        {
            header->signature = iwf_bytes::U32(bytes);
            header->version = iwf_bytes::U32(bytes + 4);
            header->reserved1 = iwf_bytes::U32(bytes + 8);
            header->reserved2 = iwf_bytes::U32(bytes + 12);
        }
        else
        {
            // With a header given the position stays at 16 instead; the walk works from either, as
            // NextChunk seeks to headerSize itself.
            input.Seek(0);
        }
        mode = IwfStreamMode::Read;
        return;
    }

    output = path ? std::fopen(path, "wb") : nullptr;
    if (!output) throw IwfError(IwfError::CannotOpen);
    // signature, version, then reserved words and bytes, all zero
    uint8_t bytes[headerSize] = {'I', 'I', 'W', 'F', 0x00, 0x00, 0x00, 0x02};
    // The version bytes read back as 0x02000000, the lowest version HasIwfSignature accepts.
    if (std::fwrite(bytes, 1, sizeof bytes, output) != sizeof bytes)
    {
        std::fclose(output);
        output = nullptr;
        throw IwfError(IwfError::CannotOpen);
    }
    mode = IwfStreamMode::Write;
}

void IwfChunkStream::CloseFile()
{
    input.Close();
    if (output) std::fclose(output);
    output = nullptr;
    openChunks.clear();
    authorFilterLength = 0;
    mode = IwfStreamMode::Closed;
}

void IwfChunkStream::OnUnhandledChunk(const IwfChunkHeader&, void*)
{
    // Skipping takes no seek here: the next call of NextChunk finds the footer from the stored
    // header, wherever the position is.
    if (mode != IwfStreamMode::Read) throw IwfError(IwfError::WrongMode);
}

void IwfChunkStream::SetAuthorFilter(const uint8_t* bytes, size_t length)
{
    // Null bytes empty the filter, and an id longer than 255 bytes is cut to 255.
    if (!bytes) length = 0;
    authorFilterLength = static_cast<uint8_t>(std::min<size_t>(length, sizeof authorFilter));
    if (authorFilterLength > 0) std::memcpy(authorFilter, bytes, authorFilterLength);
}

bool IwfChunkStream::RegisterHandler(uint16_t type, IwfChunkHandler handler, void* userData)
{
    // Replacing in place keeps one entry for each type, so the search in ProcessChunks cannot meet
    // an outdated one.
    for (HandlerEntry& entry : handlers)
    {
        if (entry.type == type)
        {
            entry.handler = handler;
            entry.userData = userData;
            return true;
        }
    }
    try
    {
        handlers.insert(handlers.begin(), HandlerEntry{type, handler, userData});
    }
    catch (const std::exception&)
    {
        return false;
    }
    return true;
}

void IwfChunkStream::ReadFraming(void* destination, size_t count)
{
    // Not checked with RequireData, because footers and child headers lie outside the current
    // chunk's own data.
    if (input.Read(destination, count) != count) throw IwfError(IwfError::Truncated);
}

bool IwfChunkStream::ReadChunkHeader(IwfChunkHeader& chunk)
{
    // fewer than four bytes left count as a wrong marker
    const uint8_t* marker = input.Span(4);
    // A wrong marker has already been stepped over by four bytes, so NextChunk seeks back when it
    // descends.
    if (!marker || iwf_bytes::U32(marker) != headMarker) return false;
    uint8_t fixed[11];
    ReadFraming(fixed, sizeof fixed);
    chunk.type = iwf_bytes::U16(fixed);
    chunk.contentLength = iwf_bytes::U32(fixed + 2);
    chunk.dataLength = iwf_bytes::U32(fixed + 6);
    chunk.authorIdLength = fixed[10];
    // The length is a single byte, so it cannot exceed the 255 bytes of authorId.
    if (chunk.authorIdLength > 0) ReadFraming(chunk.authorId, chunk.authorIdLength);
    return true;
}

// False after a footer means that the finished chunk was the last sibling; it is popped and its
// parent is innermost again. False while descending leaves the stack as it was.
bool IwfChunkStream::NextChunk(IwfChunkHeader* header, bool descend)
{
    if (mode != IwfStreamMode::Read) throw IwfError(IwfError::WrongMode);

    // position at the first top-level chunk, the current chunk's first child, or after its footer
    if (openChunks.empty())
    {
        // Once the last top-level chunk is popped the stack is empty again, so a further call
        // starts over at the first chunk.
        input.Seek(headerSize);
    }
    else if (descend)
    {
        const IwfChunkHeader& current = openChunks.back();
        // Children follow the own data: start 24, author id of 3 bytes and dataLength 10 put the
        // first child at 24 + 15 + 3 + 10 = 52.
        input.Seek(current.startOffset + chunkHeaderFixed + current.authorIdLength +
                   current.dataLength);
    }
    else
    {
        input.Seek(FooterOffset(openChunks.back()));
        uint8_t footer[footerSize];
        ReadFraming(footer, sizeof footer);
        if (iwf_bytes::U32(footer) != footMarker) throw IwfError(IwfError::BadMarker);
        openChunks.pop_back();
        if (iwf_bytes::U16(footer + 4) == lastSibling) return false;
    }

    int64_t start = input.Tell();
    IwfChunkHeader chunk;
    if (!ReadChunkHeader(chunk))
    {
        // while descending a missing header only means that there are no children
        if (descend)
        {
            input.Seek(start);
            return false;
        }
        throw IwfError(IwfError::BadMarker);
    }
    if (openChunks.size() >= maxDepth) throw IwfError(IwfError::TooDeep);
    // FooterOffset needs the start, so it is set before the nesting check. Under a parent whose
    // footer is at 100, a child's footer may start at 94 at the latest.
    chunk.startOffset = start;
    // a chunk ends before its parent's footer, so that every chunk of the file is visited once
    if (!openChunks.empty() && FooterOffset(chunk) + footerSize > FooterOffset(openChunks.back()))
        throw IwfError(IwfError::Truncated);
    try
    {
        openChunks.push_back(chunk);
    }
    catch (const std::exception&)
    {
        throw IwfError(IwfError::OutOfMemory);
    }
    if (header) *header = chunk;
    return true;
}

bool IwfChunkStream::PassesAuthorFilter(const IwfChunkHeader& chunk) const
{
    // Chunks without an author id pass whatever the filter is. An empty filter has length 0 and so
    // refuses every chunk that carries an id.
    if (chunk.authorIdLength == 0) return true;
    if (chunk.authorIdLength != authorFilterLength) return false;
    return std::memcmp(chunk.authorId, authorFilter, authorFilterLength) == 0;
}

// The loop continues from the innermost open chunk, so a handler that enters chunks with NextChunk
// must walk them to their last sibling before it returns.
void IwfChunkStream::ProcessChunks(void* context)
{
    if (mode != IwfStreamMode::Read) throw IwfError(IwfError::WrongMode);
    if (!input.IsOpen()) throw IwfError(IwfError::NoFile);

    // A chunk without children ends the walk quietly, so handlers can call this without checking
    // first.
    if (!NextChunk(nullptr, true)) return;
    do
    {
        // the bytes read so far, for whoever watches the load
        if (!ReportReading(input.Tell())) throw IwfError(IwfError::Cancelled);
        // the record moves when handlers open deeper chunks, so dispatch a copy
        const IwfChunkHeader current = openChunks.back();
        if (current.type == IwfChunkType::Entity || PassesAuthorFilter(current))
        {
            auto entry =
                std::find_if(handlers.begin(), handlers.end(),
                             [&](const HandlerEntry& e) { return e.type == current.type; });
            if (entry != handlers.end())
                entry->handler(entry->userData, current, context);
            else
                OnUnhandledChunk(current, context);
        }
    } while (NextChunk(nullptr, false));
}

int64_t IwfChunkStream::DataLimit() const
{
    int64_t limit = input.Size();
    if (!openChunks.empty())
    {
        const IwfChunkHeader& current = openChunks.back();
        // Uses dataLength, not contentLength, to keep handlers out of the children. The minimum
        // with the file size covers a chunk that claims more than the file holds.
        limit = std::min(limit, current.startOffset + chunkHeaderFixed + current.authorIdLength +
                                    current.dataLength);
    }
    return limit;
}

uint64_t IwfChunkStream::RemainingData() const
{
    int64_t left = DataLimit() - input.Tell();
    // After the children have been walked the position is past the own data; the negative
    // difference must become 0, not wrap to a huge count.
    return left > 0 ? static_cast<uint64_t>(left) : 0;
}

void IwfChunkStream::RequireData(uint64_t count) const
{
    if (count > RemainingData()) throw IwfError(IwfError::Truncated);
}

void IwfChunkStream::ReadBytes(void* destination, size_t count)
{
    if (count == 0) return;
    if (!destination) throw IwfError(IwfError::NullDestination);
    RequireData(count);
    // Still checked after RequireData, since the source may deliver less than the size taken at
    // opening.
    if (input.Read(destination, count) != count) throw IwfError(IwfError::Truncated);
}

const uint8_t* IwfChunkStream::ReadSpan(size_t count)
{
    RequireData(count);
    const uint8_t* span = input.Span(count);
    // A count above the buffer size also ends here, even when the chunk has that much data.
    if (!span) throw IwfError(IwfError::Truncated);
    return span;
}

void IwfChunkStream::SkipBytes(uint64_t count)
{
    RequireData(count);
    input.Seek(input.Tell() + static_cast<int64_t>(count));
}

uint8_t IwfChunkStream::ReadU8()
{
    return *ReadSpan(1);
}

uint16_t IwfChunkStream::ReadU16()
{
    return iwf_bytes::U16(ReadSpan(2));
}

uint32_t IwfChunkStream::ReadU32()
{
    return iwf_bytes::U32(ReadSpan(4));
}

float IwfChunkStream::ReadF32()
{
    return iwf_bytes::F32(ReadSpan(4));
}

void IwfChunkStream::ReadFloats(float* destination, size_t count)
{
    // The whole count is checked before the first piece is stored, in 64 bits so that the product
    // cannot wrap where size_t is narrower.
    RequireData(uint64_t(count) * 4);
    // in pieces that fit the input buffer
    constexpr size_t piece = IwfBufferedInput::bufferSize / 4;
    // A piece is 16384 floats: 40000 are read as 16384, 16384 and 7232.
    for (size_t done = 0; done < count; done += piece)
    {
        size_t n = std::min(piece, count - done);
        iwf_bytes::Floats(destination + done, ReadSpan(n * 4), n);
    }
}

void IwfChunkStream::ReadString(int lengthWidth, std::string& destination)
{
    // Any width other than 2 reads a one-byte length.
    size_t length = lengthWidth == 2 ? ReadU16() : ReadU8();
    destination.clear();
    if (length == 0) return;
    RequireData(length);
    try
    {
        destination.assign(length, '\0');
    }
    catch (const std::exception&)
    {
        throw IwfError(IwfError::OutOfMemory);
    }
    ReadBytes(destination.data(), length);
}

void IwfChunkStream::ReadBlock(IwfDataBlock* block)
{
    if (!block) throw IwfError(IwfError::NullDestination);
    block->size = 0;
    block->bytes.clear();
    block->kind = ReadU8();
    // the size is stored only once its bytes are known to be there
    uint16_t size = ReadU16();
    if (size == 0) return;
    RequireData(size);
    try
    {
        block->bytes.assign(size, 0);
    }
    catch (const std::exception&)
    {
        throw IwfError(IwfError::OutOfMemory);
    }
    block->size = size;
    ReadBytes(block->bytes.data(), block->size);
}
