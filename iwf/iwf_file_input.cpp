/*
 * Reads a file through one buffer, either copying bytes out or lending a pointer into the buffer.
 * The first fill bytes of the buffer are the file's bytes from bufferStart on, and cursor marks
 * the next one to deliver; every method keeps to this.
 */
#include "iwf/iwf_file_input.h"

#include <algorithm>
#include <cstring>

host::FileStatus IwfFileInput::Open(const char* path)
{
    Close();
    host::FileStatus status = file.Open(path);
    if (!status) return status;
    size = static_cast<int64_t>(file.Size());
    // Close leaves the buffer allocated, so opening another file reuses it.
    if (!buffer) buffer = std::make_unique<uint8_t[]>(bufferSize);
    return status;
}

void IwfFileInput::Close()
{
    file.Close();
    size = 0;
    bufferStart = 0;
    cursor = fill = 0;
}

void IwfFileInput::Seek(int64_t position)
{
    // A negative position means the end of the file.
    if (position < 0) position = size;
    // stay in the buffer when the target lies inside it
    if (position >= bufferStart && position <= bufferStart + static_cast<int64_t>(fill))
    {
        cursor = static_cast<size_t>(position - bufferStart);
        return;
    }
    // Nothing is read until the next Fill or Read. With bufferStart 100 and fill 50, positions 100
    // to 150 stay in the buffer and 151 empties it.
    bufferStart = position;
    cursor = fill = 0;
}

// Reports no shortage: near the end of the file fewer than count bytes may be unread afterwards,
// so callers compare fill - cursor themselves.
void IwfFileInput::Fill(size_t count)
{
    if (!file.IsOpen() || fill - cursor >= count) return;
    // keep the unread bytes, move them to the front
    if (cursor > 0)
    {
        std::memmove(buffer.get(), buffer.get() + cursor, fill - cursor);
        bufferStart += static_cast<int64_t>(cursor);
        fill -= cursor;
        cursor = 0;
    }
    const int64_t next = bufferStart + static_cast<int64_t>(fill);
    if (next >= size) return;
    fill += file.ReadAt(static_cast<uint64_t>(next), buffer.get() + fill, bufferSize - fill);
}

size_t IwfFileInput::Read(void* destination, size_t count)
{
    if (!file.IsOpen() || count == 0) return 0;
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
        const size_t got = file.ReadAt(static_cast<uint64_t>(position), out + delivered, count);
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

const uint8_t* IwfFileInput::Span(size_t count)
{
    // The span must lie in the buffer in one piece. It holds only until a later call refills the
    // buffer, and a failed request leaves cursor where it was.
    if (!file.IsOpen() || count > bufferSize) return nullptr;
    Fill(count);
    if (fill - cursor < count) return nullptr;
    const uint8_t* span = buffer.get() + cursor;
    cursor += count;
    return span;
}
