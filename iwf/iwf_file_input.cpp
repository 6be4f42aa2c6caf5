#include "iwf/iwf_file_input.h"

#include <algorithm>
#include <cstring>

bool IwfFileInput::Open(const char* path)
{
    Close();
    file = std::fopen(path, "rb");
    if (!file) return false;
    // a stream that cannot report its size (a pipe, a directory) is not a readable file
    if (std::fseek(file, 0, SEEK_END) != 0 || (size = std::ftell(file)) < 0 ||
        std::fseek(file, 0, SEEK_SET) != 0)
    {
        Close();
        return false;
    }
    if (!buffer) buffer = std::make_unique<uint8_t[]>(bufferSize);
    bufferStart = 0;
    cursor = fill = 0;
    filePosition = 0;
    return true;
}

void IwfFileInput::Close()
{
    if (file) std::fclose(file);
    file = nullptr;
    size = 0;
    bufferStart = 0;
    cursor = fill = 0;
    filePosition = 0;
}

void IwfFileInput::Seek(int64_t position)
{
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

void IwfFileInput::Fill(size_t count)
{
    if (!file || fill - cursor >= count) return;
    // keep the unread bytes, move them to the front
    if (cursor > 0)
    {
        std::memmove(buffer.get(), buffer.get() + cursor, fill - cursor);
        bufferStart += static_cast<int64_t>(cursor);
        fill -= cursor;
        cursor = 0;
    }
    int64_t next = bufferStart + static_cast<int64_t>(fill);
    if (next >= size) return;
    if (next != filePosition)
    {
        if (std::fseek(file, static_cast<long>(next), SEEK_SET) != 0) return;
        filePosition = next;
    }
    while (fill < count)
    {
        size_t got = std::fread(buffer.get() + fill, 1, bufferSize - fill, file);
        if (got == 0) break;
        fill += got;
        filePosition += static_cast<int64_t>(got);
    }
}

size_t IwfFileInput::Read(void* destination, size_t count)
{
    if (!file || count == 0) return 0;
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
        int64_t position = Tell();
        if (position >= size) return delivered;
        if (position != filePosition)
        {
            if (std::fseek(file, static_cast<long>(position), SEEK_SET) != 0) return delivered;
            filePosition = position;
        }
        size_t got = std::fread(out + delivered, 1, count, file);
        filePosition += static_cast<int64_t>(got);
        bufferStart = filePosition;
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
    if (!file || count > bufferSize) return nullptr;
    Fill(count);
    if (fill - cursor < count) return nullptr;
    const uint8_t* span = buffer.get() + cursor;
    cursor += count;
    return span;
}
