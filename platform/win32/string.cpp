/*
 * Compares C strings byte by byte, reducing the result to -1, 0 or 1.
 */
#include "platform/win32/win32_string.h"

#include <cstring>

int lstrcmpA(LPCSTR first, LPCSTR second)
{
    // Two nulls are equal: 0 - 0.
    if (!first || !second) return (first ? 1 : 0) - (second ? 1 : 0);
    int order = std::strcmp(first, second);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}
