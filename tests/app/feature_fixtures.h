// Fixtures of the viewer's extra commands: cubes of any size written as .x files, a scratch
// folder, and how much of the view height a sphere takes through the camera's own matrices.
#pragma once

#include "tests/app/viewer_fixture.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace viewer_test
{

// A folder of the test's own, removed afterwards.
class Scratch
{
public:
    explicit Scratch(const char* name)
        : path(std::filesystem::temp_directory_path() /
               (std::string("morlith-") + name + "-" + std::to_string(getpid())))
    {
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~Scratch()
    {
        std::error_code error;
        std::filesystem::remove_all(path, error);
    }
    std::string Write(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(path / name, std::ios::binary) << bytes;
        return (path / name).string();
    }
    std::filesystem::path path;
};

// A white cube with sides `size` long around `centre`, as a text .x file.
inline std::string CubeText(float size, float centre)
{
    std::ostringstream x;
    x << "xof 0303txt 0032\nFrame Root {\n FrameTransformMatrix {\n"
         "  1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;;\n }\n Mesh Cube {\n  8;\n";
    const float h = size / 2;
    for (int i = 0; i < 8; ++i)
        x << "  " << centre + ((i & 1) ? h : -h) << ";" << centre + ((i & 2) ? h : -h) << ";"
          << centre + ((i & 4) ? h : -h) << (i == 7 ? ";;\n" : ";,\n");
    const int faces[12][3] = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
                              {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
    x << "  12;\n";
    for (int f = 0; f < 12; ++f)
        x << "  3;" << faces[f][0] << "," << faces[f][1] << "," << faces[f][2]
          << (f == 11 ? ";;\n" : ";,\n");
    x << "  MeshMaterialList {\n   1;\n   12;\n   0,0,0,0,0,0,0,0,0,0,0,0;\n"
         "   Material {\n    1;1;1;1;;\n    0;\n    0;0;0;;\n    0.5;0.5;0.5;;\n   }\n  }\n"
         " }\n}\n";
    return x.str();
}

// The share of the view height the sphere's outline spans, through the camera's view and
// projection: the angle between the view direction and the outline, as the projection maps it.
inline float ShareOfViewHeight(const Camera& camera, const D3DXVECTOR3& centre, float radius)
{
    D3DXVECTOR3 inView;
    D3DXVec3TransformCoord(&inView, &centre, &camera.viewMatrix);
    const float distance = D3DXVec3Length(&inView);
    const float halfAngle = std::asin(std::min(1.0f, radius / distance));
    // projectionMatrix._22 is the cotangent of half the vertical field of view
    return std::tan(halfAngle) * camera.projectionMatrix._22;
}

// The rows of the picture that hold something other than the background.
inline std::pair<int, int> ForegroundRows(const Pixels& pixels)
{
    int top = -1, bottom = -1;
    for (UINT y = 0; y < pixels.height; ++y)
        for (UINT x = 0; x < pixels.width; ++x)
            if (!pixels.IsBackground(x, y))
            {
                if (top < 0) top = int(y);
                bottom = int(y);
                break;
            }
    return {top, bottom};
}

} // namespace viewer_test
