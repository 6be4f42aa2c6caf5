// An IWF file read before its scene is built, so that the read can run beside other set-up (on
// any thread) and what it read can serve a report after the build.
//
//   IwfSceneRead read;
//   ReadIwfScene(path, read);          // e.g. while the device is created
//   read.keep = true;
//   scene.LoadIwf(path, lights, read); // builds from read.reader, which stays filled
#pragma once

#include "iwf_host/iwf_host.h"

#include <string>

struct IwfSceneRead
{
    IwfFileReader reader;
    bool read = false;   // the reader read the whole file
    std::string failure; // why not, in the words of the scene's load
    double seconds = 0;  // how long the read took
    bool keep = false;   // the scene's build leaves the reader filled (else it is cleared)
};

// Reads path (Windows-style or a host path) into read.reader. Progress goes to the load watched
// on the calling thread.
void ReadIwfScene(const char* path, IwfSceneRead& read);
