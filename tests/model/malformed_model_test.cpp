// Files that once broke a model load: each loads cleanly or fails cleanly, and what loads is
// whole. (Found by fuzz-scene-x.)
#include "model/animated_model.h"

#include "mesh/indexed_mesh.h"
#include "tests/model/model_fixtures.h"
#include "tests/support/recording_device/recording_device.h"

#include <string>

using namespace modeltest;

namespace
{

std::string OneMeshModel(const std::string& faces)
{
    return "xof 0303txt 0032\n"
           "Frame Root {\n"
           " Mesh Quad {\n"
           "  4; -1;-1;0;, -1;1;0;, 1;1;0;, 1;-1;0;;\n" +
           faces +
           " }\n"
           "}\n";
}

// The faces of the first mesh found in the tree, or -1 when there is none.
int FirstMeshFaces(D3DXFRAME* frame)
{
    for (; frame; frame = frame->pFrameSibling)
    {
        if (frame->pMeshContainer)
        {
            auto* container = static_cast<ModelMeshContainer*>(frame->pMeshContainer);
            return int(container->mesh->GetFaceCount());
        }
        if (const int found = FirstMeshFaces(frame->pFrameFirstChild); found >= 0) return found;
    }
    return -1;
}

} // namespace

TEST(MalformedModel, FacesOfFewerThanThreeCornersMakeNoTriangleAndTakeNoneFromOthers)
{
    // Faces of one or two corners beside a quad once sized the triangle list from the corner
    // total, too short for the quad's triangles.
    struct Case
    {
        const char* faces;
        int triangles;
    };
    const Case cases[] = {
        {"  3; 1;0;, 4;0,1,2,3;, 1;1;;\n", 2},
        {"  3; 2;0,1;, 2;2,3;, 4;0,1,2,3;;\n", 2},
        {"  2; 1;0;, 2;1,2;;\n", 0},
    };
    test_support::RecordingDevice device;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.faces);
        TempXFile file(OneMeshModel(c.faces));
        AnimatedModel model;
        const HRESULT result = model.Load(file.Path(), D3DXMESH_MANAGED, &device, true);
        if (c.triangles == 0)
        {
            // a mesh of no triangle is refused as a whole
            EXPECT_TRUE(FAILED(result));
            EXPECT_EQ(model.rootFrame, nullptr);
            continue;
        }
        ASSERT_EQ(result, S_OK);
        EXPECT_EQ(FirstMeshFaces(model.rootFrame), c.triangles);
    }
}
