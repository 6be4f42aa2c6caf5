// Where the export tests find their files: the repository's Data/ and its copy of the public .x
// models (tests/platform/d3dx9/xfile/models), or another folder of them in MORLITH_TESTDATA_X.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace gltf_test
{

inline std::string SourceDir()
{
    const char* dir = std::getenv("MORLITH_SOURCE_DIR");
    return dir ? dir : ".";
}

// The folder of the public models, or empty when there is none.
inline std::string PublicModelDir()
{
    std::vector<std::string> candidates;
    if (const char* dir = std::getenv("MORLITH_TESTDATA_X")) candidates.push_back(dir);
    candidates.push_back(SourceDir() + "/tests/platform/d3dx9/xfile/models");
    for (const std::string& dir : candidates)
        if (std::filesystem::is_directory(dir)) return dir;
    return "";
}

// The public models that load (malformed_skinweights_oob.x is refused by design).
inline std::vector<std::string> PublicModels()
{
    return {"BCN_Epileptic.X",
            "Testwuson.X",
            "anim_test.x",
            "fromtruespace_bin32.x",
            "kwxport_test_cubewithvcolors.x",
            "test.x",
            "test_cube_binary.x",
            "test_cube_compressed.x",
            "test_cube_text.x"};
}

} // namespace gltf_test
