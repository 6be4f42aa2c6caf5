/*
 * Turns an IwfError into text for a message: its name, its code in hexadecimal and, when the
 * reader has set it, the place of the fault.
 */
#include "iwf/iwf_error.h"

#include <cstdio>

std::string IwfError::Describe() const
{
    // "0x", eight digits and the terminating zero take 11 of the 16 bytes.
    char number[16];
    std::snprintf(number, sizeof number, "0x%08X", code);
    std::string text = std::string(Name()) + " (" + number + ")";
    if (!where.empty()) text += " " + where;
    return text;
}

const char* IwfError::IwfErrorName(uint32_t code)
{
    switch (code)
    {
    case NotIwfFile:
        return "NotIwfFile";
    case WrongMode:
        return "WrongMode";
    case Truncated:
        return "Truncated";
    case BadMarker:
        return "BadMarker";
    case TooDeep:
        return "TooDeep";
    case WrongParent:
        return "WrongParent";
    case Cancelled:
        return "Cancelled";
    case NullDestination:
        return "NullDestination";
    case OutOfMemory:
        return "OutOfMemory";
    case CannotOpen:
        return "CannotOpen";
    case NoFile:
        return "NoFile";
    }
    // Reached by a number that is not an enumerator.
    return "Unknown";
}
