#include "iwf/iwf_error.h"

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
    case NullDestination:
        return "NullDestination";
    case OutOfMemory:
        return "OutOfMemory";
    case CannotOpen:
        return "CannotOpen";
    case NoFile:
        return "NoFile";
    }
    return "Unknown";
}
