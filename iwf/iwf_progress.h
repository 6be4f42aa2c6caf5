// IwfProgress: where a read reports how far it has come, and learns that it is to stop. With no
// hook set a read reports nowhere and never stops.
#pragma once

#include <cstdint>

struct IwfProgress
{
    // done of total bytes of the step named by what ("reading"); false asks the read to stop.
    using Hook = bool (*)(void* context, uint64_t done, uint64_t total, const char* what);

    Hook hook = nullptr;
    void* context = nullptr;

    bool Report(uint64_t done, uint64_t total, const char* what) const
    {
        return !hook || hook(context, done, total, what);
    }
};
