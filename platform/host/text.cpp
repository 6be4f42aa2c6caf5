// The shared text helpers: byte by byte, with no locale.
#include "platform/host/text.h"

#include <cstring>
#include <new>

namespace host
{

bool EqualIgnoringCase(const char* a, const char* b)
{
    if (!a || !b) return a == b;
    for (; *a && *b; ++a, ++b)
        if (AsciiLower(*a) != AsciiLower(*b)) return false;
    return *a == *b;
}

char* CopyString(const char* text)
{
    const std::size_t length = std::strlen(text);
    char* copy = new (std::nothrow) char[length + 1];
    if (copy) std::memcpy(copy, text, length + 1);
    return copy;
}

} // namespace host
