/*
 * Keeps one window of the file in memory and serves small reads from it. bufferStart is the file
 * offset of the window's first byte, cursor the read position inside it and fill the end of its
 * valid bytes, so the file position is bufferStart + cursor. Seek moves the cursor or empties the
 * window, and Fill tops it up for Read and Span. Both deliver nothing until Open has succeeded.
 */
#include "iwf/iwf_buffered_input.h"

#include <algorithm>
#include <cstring>

void IwfBufferedInput::SetSource(std::unique_ptr<IwfSource> newSource)
{
    // Closes the old source while it is still held; after the move, Close would reach the new one.
    Close();
    source = std::move(newSource);
}

FileStatus IwfBufferedInput::Open(const char* path)
{
    Close();
    if (!source) return {FileError::ReadError, "read error: nothing to read the file from"};
    FileStatus status = source->Open(path);
    if (!status) return status;
    size = static_cast<int64_t>(source->Size());
    // The buffer outlives Close, so later opens reuse it.
    if (!buffer) buffer = std::make_unique<uint8_t[]>(bufferSize);
    return status;
}

void IwfBufferedInput::Close()
{
    if (source) source->Close();
    size = 0;
    bufferStart = 0;
    cursor = fill = 0;
}

void IwfBufferedInput::Seek(int64_t position)
{
    // A negative position stands for the end of the file.
    if (position < 0) position = size;
    // stay in the buffer when the target lies inside it
    if (position >= bufferStart && position <= bufferStart + static_cast<int64_t>(fill))
    {
        cursor = static_cast<size_t>(position - bufferStart);
        return;
    }
    bufferStart = position;
    cursor = fill = 0;
}

void IwfBufferedInput::Fill(size_t count)
{
    if (!IsOpen() || fill - cursor >= count) return;
    // keep the unread bytes, move them to the front
    if (cursor > 0)
    {
        // Tell() must not change here: with cursor 65530 and fill 65536, six bytes move to the
        // front and bufferStart grows by 65530.
        std::memmove(buffer.get(), buffer.get() + cursor, fill - cursor);
        bufferStart += static_cast<int64_t>(cursor);
        fill -= cursor;
        cursor = 0;
    }
    const int64_t next = bufferStart + static_cast<int64_t>(fill);
    if (next >= size) return;
    fill += source->ReadAt(static_cast<uint64_t>(next), buffer.get() + fill, bufferSize - fill);
}

size_t IwfBufferedInput::Read(void* destination, size_t count)
{
    if (!IsOpen() || count == 0) return 0;
    auto* out = static_cast<uint8_t*>(destination);
    size_t delivered = 0;
    // first what the buffer already holds
    size_t buffered = std::min(count, fill - cursor);
    std::memcpy(out, buffer.get() + cursor, buffered);
    cursor += buffered;
    delivered += buffered;
    count -= buffered;
    if (count == 0) return delivered;

    // a large rest goes straight from the file to the destination
    if (count >= bufferSize / 2)
    {
        const int64_t position = Tell();
        if (position >= size) return delivered;
        const size_t got = source->ReadAt(static_cast<uint64_t>(position), out + delivered, count);
        // The emptied window is placed behind the delivered bytes, which keeps Tell() right.
        bufferStart = position + static_cast<int64_t>(got);
        cursor = fill = 0;
        return delivered + got;
    }
    Fill(count);
    size_t rest = std::min(count, fill - cursor);
    std::memcpy(out + delivered, buffer.get() + cursor, rest);
    cursor += rest;
    return delivered + rest;
}

const uint8_t* IwfBufferedInput::Span(size_t count)
{
    if (!IsOpen() || count > bufferSize) return nullptr;
    Fill(count);
    if (fill - cursor < count) return nullptr;
    const uint8_t* span = buffer.get() + cursor;
    cursor += count;
    return span;
}
