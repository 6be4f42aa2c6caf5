// The skinned strip fixture and the tree counts.
#include "tests/model/model_fixtures.h"

#include <sstream>
#include <vector>

namespace modeltest
{

// Vertex numbers are ring * 4 + corner, and the faces, normals and skin weights below all count on
// that order.
std::string SkinnedStripText()
{
    // Three rings of four corners at y = 0, 1 and 2.
    const float corners[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
    std::ostringstream x;
    x << "xof 0303txt 0032\n\nAnimTicksPerSecond {\n 100;\n}\n\n";
    x << "Frame Root {\n FrameTransformMatrix {\n  1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;;\n }\n";
    x << " Mesh Strip {\n  12;\n";
    // A comma separates the vertices and a second semicolon closes the list, so the last vertex
    // needs its own ending.
    for (int ring = 0; ring < 3; ++ring)
        for (int c = 0; c < 4; ++c)
            x << "  " << corners[c][0] << ";" << ring << ";" << corners[c][1] << ";"
              << (ring == 2 && c == 3 ? ";\n" : ",\n");

    // Each side of each segment as two triangles, in both windings so that no culling hides it.
    std::vector<std::vector<int>> faces;
    for (int segment = 0; segment < 2; ++segment)
        for (int c = 0; c < 4; ++c)
        {
            // The remainder joins the last corner to the first: in segment 0, c = 3 gives a = 3, b
            // = 0, d = 7, e = 4. Two segments of four sides with four triangles each make 32
            // faces.
            const int a = segment * 4 + c, b = segment * 4 + (c + 1) % 4;
            const int d = a + 4, e = b + 4;
            faces.push_back({a, d, e});
            faces.push_back({a, e, b});
            faces.push_back({a, e, d});
            faces.push_back({a, b, e});
        }
    // The same list serves positions and normals, so each vertex uses the normal with its own
    // number.
    auto writeFaces = [&]
    {
        x << "  " << faces.size() << ";\n";
        for (size_t f = 0; f < faces.size(); ++f)
            x << "  3;" << faces[f][0] << "," << faces[f][1] << "," << faces[f][2] << ";"
              << (f + 1 == faces.size() ? ";\n" : ",\n");
    };
    writeFaces();

    x << "  MeshNormals {\n   12;\n";
    // 0.5 * 1.4142 is about 0.7071 on both axes, which gives the normals unit length without
    // another table.
    for (int ring = 0; ring < 3; ++ring)
        for (int c = 0; c < 4; ++c)
            x << "   " << corners[c][0] * 1.4142f << ";0;" << corners[c][1] * 1.4142f << ";"
              << (ring == 2 && c == 3 ? ";\n" : ",\n");
    writeFaces();
    x << "  }\n";

    x << "  MeshMaterialList {\n   1;\n   " << faces.size() << ";\n   ";
    for (size_t f = 0; f < faces.size(); ++f)
        x << "0" << (f + 1 == faces.size() ? ";\n" : ",");
    x << "   Material {\n    1;1;1;1;;\n    0;\n    0;0;0;;\n    0;0;0;;\n   }\n  }\n";

    x << "  XSkinMeshHeader {\n   2;\n   4;\n   2;\n  }\n";
    // Lower holds rings 0 and 1, Upper rings 1 and 2; the middle ring is shared half and half.
    x << "  SkinWeights {\n   \"Lower\";\n   8;\n   0,1,2,3,4,5,6,7;\n"
         "   1,1,1,1,0.5,0.5,0.5,0.5;\n   1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;;\n  }\n";
    // Upper stands at y = 1 in the bind pose, so its offset matrix moves vertices down by 1: a top
    // vertex at y = 2 becomes 1 in bone space and returns to 2 when Upper is not turned.
    x << "  SkinWeights {\n   \"Upper\";\n   8;\n   4,5,6,7,8,9,10,11;\n"
         "   0.5,0.5,0.5,0.5,1,1,1,1;\n   1,0,0,0,0,1,0,0,0,0,1,0,0,-1,0,1;;\n  }\n";
    x << " }\n";

    x << " Frame Lower {\n  FrameTransformMatrix {\n   1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;;\n  }\n";
    x << "  Frame Upper {\n   FrameTransformMatrix {\n    1,0,0,0,0,1,0,0,0,0,1,0,0,1,0,1;;\n   "
         "}\n";
    // Tip has no weights; it is there so that Upper has a child for its line in the skeleton
    // overlay.
    x << "   Frame Tip {\n    FrameTransformMatrix {\n     1,0,0,0,0,1,0,0,0,0,1,0,0,1,0,1;;\n"
         "    }\n   }\n  }\n }\n}\n\n";

    // Bend: a quarter turn about z at 0.5 s and back; Still: the bind pose.
    x << "AnimationSet Bend {\n Animation {\n  {Upper}\n"
         "  AnimationKey {\n   0;\n   3;\n   0;4;1,0,0,0;;,\n   50;4;0.7071068,0,0,0.7071068;;,\n"
         "   100;4;1,0,0,0;;;\n  }\n"
         "  AnimationKey {\n   2;\n   2;\n   0;3;0,1,0;;,\n   100;3;0,1,0;;;\n  }\n }\n}\n";
    // An animated frame's matrix is rebuilt from its keys, so the position 0,1,0 has to be
    // repeated or Upper would drop to Lower's origin.
    x << "AnimationSet Still {\n Animation {\n  {Upper}\n"
         "  AnimationKey {\n   0;\n   1;\n   0;4;1,0,0,0;;;\n  }\n"
         "  AnimationKey {\n   2;\n   1;\n   0;3;0,1,0;;;\n  }\n }\n}\n";
    return x.str();
}

// Counts the given frame, its later siblings and everything below them; null gives 0. Siblings are
// walked in the loop, so the recursion is only as deep as the tree.
int CountFrames(const D3DXFRAME* frame)
{
    int count = 0;
    for (; frame; frame = frame->pFrameSibling)
        count += 1 + CountFrames(frame->pFrameFirstChild);
    return count;
}

int CountContainers(const D3DXFRAME* frame)
{
    int count = 0;
    for (; frame; frame = frame->pFrameSibling)
    {
        // A frame can hold a chain of containers, so each link counts, and a frame without a mesh
        // adds nothing.
        for (const D3DXMESHCONTAINER* c = frame->pMeshContainer; c; c = c->pNextMeshContainer)
            ++count;
        count += CountContainers(frame->pFrameFirstChild);
    }
    return count;
}

// Searches a frame's own containers first, then its children, then its siblings, and returns null
// if none has skin info. The cast requires that the tree's containers were created as
// ModelMeshContainer.
ModelMeshContainer* FirstSkinnedContainer(D3DXFRAME* frame)
{
    for (; frame; frame = frame->pFrameSibling)
    {
        for (D3DXMESHCONTAINER* c = frame->pMeshContainer; c; c = c->pNextMeshContainer)
            if (c->pSkinInfo) return static_cast<ModelMeshContainer*>(c);
        if (ModelMeshContainer* found = FirstSkinnedContainer(frame->pFrameFirstChild))
            return found;
    }
    return nullptr;
}

} // namespace modeltest
