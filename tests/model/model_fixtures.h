// Fixtures of the model suite: the public .x models kept beside the tests, the start file, small
// .x texts written to temporary files, and owning pointers for counted objects.
#pragma once

#include "model/animated_model.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace modeltest
{

inline std::string SourceDir()
{
    const char* dir = std::getenv("MORLITH_SOURCE_DIR");
    return dir ? dir : ".";
}

// A public model in tests/platform/d3dx9/xfile/models/.
inline std::string PublicModel(const std::string& name)
{
    return SourceDir() + "/tests/platform/d3dx9/xfile/models/" + name;
}

inline std::string StartModel()
{
    return SourceDir() + "/Data/US Ranger.x";
}

// A .x text in a temporary file, removed with the object.
class TempXFile
{
public:
    explicit TempXFile(const std::string& text)
    {
        char pattern[] = "/tmp/morlith-model-XXXXXX";
        const int fd = mkstemp(pattern);
        if (fd >= 0) close(fd);
        path = std::string(pattern) + ".x";
        std::rename(pattern, path.c_str());
        std::ofstream(path, std::ios::binary) << text;
    }
    ~TempXFile() { std::remove(path.c_str()); }
    TempXFile(const TempXFile&) = delete;
    TempXFile& operator=(const TempXFile&) = delete;
    const char* Path() const { return path.c_str(); }

private:
    std::string path;
};

// A strip of two boxes along +y, skinned to two bones: "Lower" holds the bottom box, "Upper"
// (child of Lower, one unit up) the top box. The animation "Bend" turns Upper about z by a
// quarter turn over one second (100 ticks) and back; "Still" holds the bind pose. Every vertex
// has a normal and the single material is white.
std::string SkinnedStripText();

// The count of frames of a tree, and of mesh containers.
int CountFrames(const D3DXFRAME* frame);
int CountContainers(const D3DXFRAME* frame);
// The first skinned container of the tree, or none.
ModelMeshContainer* FirstSkinnedContainer(D3DXFRAME* frame);

struct ReleaseObject
{
    void operator()(IUnknown* object) const { object->Release(); }
};
template <typename T> using Counted = std::unique_ptr<T, ReleaseObject>;

} // namespace modeltest
