/*
 * Runs the IWF library's load and turns its outcome into fields of the caller's record, so that no
 * exception from the load leaves the function.
 */
#include "scene/iwf_scene_read.h"

#include "iwf/iwf_error.h"
#include "platform/host/path_mapping.h"

#include <chrono>

void ReadIwfScene(const char* path, IwfSceneRead& read)
{
    const auto start = std::chrono::steady_clock::now();
    read.read = false;
    try
    {
        read.reader.Load(host::MapPath(path).c_str(), 0);
        read.read = true;
    }
    catch (const IwfError& error)
    {
        // every failure the IWF library throws means: not loaded
        read.failure = "IWF reader: " + error.Describe();
    }
    catch (...)
    {
        read.failure = "out of memory while building the scene";
    }
    // A load that threw part way may have filled some of the reader, so a failed read hands on an
    // emptied one.
    if (!read.read) read.reader.Clear();
    read.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
