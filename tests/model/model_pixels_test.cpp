// Skinned models drawn on the real device: every skinning method gives the same picture, the
// picture follows the animation, and the bone overlay shows over everything, unlit.
#include "model/animated_model.h"

#include "tests/model/model_fixtures.h"
#include "tests/support/device/test_device.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

using namespace modeltest;
using testdevice::Picture;
using testdevice::Rgba;

namespace
{

constexpr UINT kSize = 96;

DWORD MapToZero(void*, LPCSTR, const D3DMATERIAL9*, const D3DXEFFECTINSTANCE*)
{
    return 0;
}

// Pixels whose colours differ by more than a rounding step in some channel.
int DifferingPixels(const Picture& a, const Picture& b)
{
    int count = 0;
    for (size_t i = 0; i + 3 < a.rgba.size() && i + 3 < b.rgba.size(); i += 4)
        for (int c = 0; c < 3; ++c)
            if (std::abs(int(a.rgba[i + c]) - int(b.rgba[i + c])) > 24)
            {
                ++count;
                break;
            }
    return count;
}

int LitPixels(const Picture& picture)
{
    int count = 0;
    for (size_t i = 0; i + 3 < picture.rgba.size(); i += 4)
        if (picture.rgba[i] > 128 || picture.rgba[i + 1] > 128 || picture.rgba[i + 2] > 128)
            ++count;
    return count;
}

// The box around the bind-pose vertices of every skinned container's loaded mesh.
void BindPoseBounds(D3DXFRAME* frame, D3DXVECTOR3* low, D3DXVECTOR3* high)
{
    for (; frame; frame = frame->pFrameSibling)
    {
        for (D3DXMESHCONTAINER* c = frame->pMeshContainer; c; c = c->pNextMeshContainer)
        {
            ID3DXMesh* mesh = c->MeshData.pMesh;
            void* data = nullptr;
            if (!mesh || FAILED(mesh->LockVertexBuffer(D3DLOCK_READONLY, &data))) continue;
            const DWORD stride = mesh->GetNumBytesPerVertex();
            for (DWORD v = 0; v < mesh->GetNumVertices(); ++v)
            {
                D3DXVECTOR3 p;
                std::memcpy(&p, static_cast<const BYTE*>(data) + v * stride, sizeof(p));
                low->x = std::min(low->x, p.x), low->y = std::min(low->y, p.y);
                low->z = std::min(low->z, p.z);
                high->x = std::max(high->x, p.x), high->y = std::max(high->y, p.y);
                high->z = std::max(high->z, p.z);
            }
            mesh->UnlockVertexBuffer();
        }
        BindPoseBounds(frame->pFrameFirstChild, low, high);
    }
}

class ModelPixels : public ::testing::Test
{
protected:
    void SetUp() override
    {
        made = testdevice::MakeDevice(kSize, kSize);
        MORLITH_REQUIRE_DEVICE(made);
        device = made->Device();
    }
    // The device's bindings hold the last mesh's buffers, which hold the device.
    void TearDown() override
    {
        if (!device) return;
        device->SetStreamSource(0, nullptr, 0, 0);
        device->SetIndices(nullptr);
    }

    // Loads a model with a forced method, poses it at a time and draws it, framed by a camera
    // that sees its whole bind pose, white and unlit on black.
    Picture Draw(const char* path, SkinningMethod method, double time)
    {
        AnimatedModel model;
        model.skinningMethod = method;
        model.SetAttributeMapper(&MapToZero, nullptr);
        EXPECT_EQ(model.Load(path, D3DXMESH_MANAGED, device, true), S_OK);
        if (!model.rootFrame) return {};
        Frame(model);
        model.AdvanceTime(time, false, nullptr);
        model.SetWorldMatrix(nullptr, true);

        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        device->BeginScene();
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetTexture(0, nullptr);
        model.DrawAttribute(0);
        device->EndScene();
        return testdevice::ReadPicture(device);
    }

    void Frame(AnimatedModel& model)
    {
        D3DXVECTOR3 low(FLT_MAX, FLT_MAX, FLT_MAX), high(-FLT_MAX, -FLT_MAX, -FLT_MAX);
        BindPoseBounds(model.rootFrame, &low, &high);
        const D3DXVECTOR3 centre = (low + high) * 0.5f;
        const D3DXVECTOR3 extent = high - low;
        const float radius = 0.75f * D3DXVec3Length(&extent);
        const D3DXVECTOR3 eye = centre - D3DXVECTOR3(0, 0, 2.2f * radius);
        const D3DXVECTOR3 up(0, 1, 0);
        D3DXMATRIX view, projection;
        D3DXMatrixLookAtLH(&view, &eye, &centre, &up);
        D3DXMatrixPerspectiveFovLH(&projection, 1.0f, 1.0f, 0.05f * radius, 10.0f * radius);
        device->SetTransform(D3DTS_VIEW, &view);
        device->SetTransform(D3DTS_PROJECTION, &projection);
    }

    std::unique_ptr<d3d9::OffscreenDevice> made;
    IDirect3DDevice9* device = nullptr;
};

} // namespace

TEST_F(ModelPixels, EveryMethodDrawsTheSamePose)
{
    TempXFile strip(SkinnedStripText());
    const std::string ranger = StartModel();
    for (const char* path : {strip.Path(), ranger.c_str()})
    {
        SCOPED_TRACE(path);
        const Picture indexed = Draw(path, SkinningMethod::Indexed, 0.3);
        const Picture nonIndexed = Draw(path, SkinningMethod::NonIndexed, 0.3);
        const Picture software = Draw(path, SkinningMethod::Software, 0.3);
        const int lit = LitPixels(software);
        ASSERT_GT(lit, 200);
        // Within a pixel's rounding along the outline.
        const int tolerance = std::max(8, lit / 50);
        EXPECT_LE(DifferingPixels(indexed, software), tolerance);
        EXPECT_LE(DifferingPixels(nonIndexed, software), tolerance);
        EXPECT_LE(DifferingPixels(indexed, nonIndexed), tolerance);
    }
}

TEST_F(ModelPixels, PictureFollowsTheAnimation)
{
    TempXFile strip(SkinnedStripText());
    const std::string ranger = StartModel();
    for (const char* path : {strip.Path(), ranger.c_str()})
    {
        SCOPED_TRACE(path);
        const Picture start = Draw(path, SkinningMethod::AutoSelect, 0.0);
        const Picture later = Draw(path, SkinningMethod::AutoSelect, 0.3);
        EXPECT_GT(DifferingPixels(start, later), LitPixels(start) / 20);
    }
}

TEST_F(ModelPixels, BoneOverlayShowsOverTheMeshUnlit)
{
    TempXFile strip(SkinnedStripText());
    AnimatedModel model;
    model.SetAttributeMapper(&MapToZero, nullptr);
    ASSERT_EQ(model.Load(strip.Path(), D3DXMESH_MANAGED, device, true), S_OK);
    Frame(model);
    // Tilted towards the camera, so that no edge of a pyramid hides the bone's own red line.
    D3DXMATRIX tiltX, tiltZ, tilted;
    D3DXMatrixRotationX(&tiltX, 0.7f);
    D3DXMatrixRotationZ(&tiltZ, 0.5f);
    D3DXMatrixMultiply(&tilted, &tiltX, &tiltZ);
    model.SetWorldMatrix(&tilted, true);

    // The bones run inside the tube, behind its front faces; lighting is on with no light.
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    device->BeginScene();
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    model.DrawAttribute(0);
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    model.DrawSkeleton(nullptr);
    device->EndScene();
    const Picture picture = testdevice::ReadPicture(device);
    EXPECT_GT(picture.Count(Rgba{255, 0, 0, 255}, 40), 3);
    EXPECT_GT(picture.Count(Rgba{0, 0, 255, 255}, 40), 3);
    EXPECT_GT(picture.Count(Rgba{0, 255, 0, 255}, 40), 3);
    EXPECT_GT(picture.Count(Rgba{255, 255, 255, 255}, 10), 200);
}

namespace
{

// The skinned strip with its first bone "Upper" (so that the bent bone fills the first blend
// matrix) and, in the same frame after it, a plain green quad beside it at x 2..3, y 0..1.
std::string StripThenPlainQuad()
{
    std::string text = SkinnedStripText();
    const size_t lower = text.find("  SkinWeights {\n   \"Lower\"");
    const size_t upper = text.find("  SkinWeights {\n   \"Upper\"");
    const size_t end = text.find(" }\n", upper);
    const std::string lowerBlock = text.substr(lower, upper - lower);
    const std::string upperBlock = text.substr(upper, end - upper);
    text.replace(lower, end - lower, upperBlock + lowerBlock);
    text.insert(text.find(" Frame Lower {"), " Mesh Plain {\n"
                                             "  4;\n  2;0;0;, 3;0;0;, 3;1;0;, 2;1;0;;\n"
                                             "  2;\n  3;0,2,1;, 3;0,3,2;;\n"
                                             "  MeshVertexColors {\n   4;\n"
                                             "   0;0;1;0;1;;, 1;0;1;0;1;;, 2;0;1;0;1;;, "
                                             "3;0;1;0;1;;;\n  }\n }\n");
    return text;
}

// The same quad alone in the frame.
std::string PlainQuadAlone()
{
    return "xof 0303txt 0032\nFrame Root {\n FrameTransformMatrix {\n"
           "  1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;;\n }\n Mesh Plain {\n"
           "  4;\n  2;0;0;, 3;0;0;, 3;1;0;, 2;1;0;;\n  2;\n  3;0,2,1;, 3;0,3,2;;\n"
           "  MeshVertexColors {\n   4;\n"
           "   0;0;1;0;1;;, 1;0;1;0;1;;, 2;0;1;0;1;;, 3;0;1;0;1;;;\n  }\n }\n}\n";
}

bool IsGreen(const Picture& picture, size_t i)
{
    return picture.rgba[i + 1] > 128 && picture.rgba[i] < 100 && picture.rgba[i + 2] < 100;
}

int GreenPixels(const Picture& picture)
{
    int count = 0;
    for (size_t i = 0; i + 3 < picture.rgba.size(); i += 4)
        count += IsGreen(picture, i);
    return count;
}

// Pixels green in one picture and not in the other.
int GreenDifference(const Picture& a, const Picture& b)
{
    int count = 0;
    for (size_t i = 0; i + 3 < a.rgba.size() && i + 3 < b.rgba.size(); i += 4)
        count += IsGreen(a, i) != IsGreen(b, i);
    return count;
}

} // namespace

TEST_F(ModelPixels, PlainMeshAfterASkinnedMeshInTheSameFrameStaysInPlace)
{
    TempXFile both(StripThenPlainQuad());
    TempXFile alone(PlainQuadAlone());
    D3DXMATRIX view, projection, moved;
    const D3DXVECTOR3 eye(1, 1, -7), at(1, 1, 0), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixPerspectiveFovLH(&projection, 1.0f, 1.0f, 0.1f, 50.0f);
    // the model is placed away from the origin, and posed half-way through the bend
    D3DXMatrixTranslation(&moved, -0.5f, 0.5f, 0);
    auto draw = [&](const char* path, SkinningMethod method)
    {
        AnimatedModel model;
        model.skinningMethod = method;
        EXPECT_EQ(model.Load(path, D3DXMESH_MANAGED, device, true), S_OK);
        model.AdvanceTime(0.3, false, nullptr);
        model.SetWorldMatrix(&moved, true);
        device->SetTransform(D3DTS_VIEW, &view);
        device->SetTransform(D3DTS_PROJECTION, &projection);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        device->BeginScene();
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetTexture(0, nullptr);
        model.Draw();
        device->EndScene();
        return testdevice::ReadPicture(device);
    };
    const Picture expected = draw(alone.Path(), SkinningMethod::AutoSelect);
    ASSERT_GT(GreenPixels(expected), 100);
    for (SkinningMethod method :
         {SkinningMethod::Indexed, SkinningMethod::NonIndexed, SkinningMethod::Software})
    {
        const Picture picture = draw(both.Path(), method);
        EXPECT_LE(GreenDifference(expected, picture), 4) << int(method);
    }
}

TEST_F(ModelPixels, BoneOverlayKeepsItsColoursWhateverTextureWasBound)
{
    TempXFile strip(SkinnedStripText());
    AnimatedModel model;
    ASSERT_EQ(model.Load(strip.Path(), D3DXMESH_MANAGED, device, true), S_OK);
    Frame(model);
    // tilted as above, so that the bones' red lines show
    D3DXMATRIX tiltX, tiltZ, tilted;
    D3DXMatrixRotationX(&tiltX, 0.7f);
    D3DXMatrixRotationZ(&tiltZ, 0.5f);
    D3DXMatrixMultiply(&tilted, &tiltX, &tiltZ);
    model.SetWorldMatrix(&tilted, true);

    // the last texture a model bound: black at its first texel
    IDirect3DTexture9* black = nullptr;
    ASSERT_EQ(device->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &black, nullptr),
              S_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(black->LockRect(0, &locked, nullptr, 0), S_OK);
    *static_cast<DWORD*>(locked.pBits) = 0xFF000000;
    black->UnlockRect(0);

    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    device->BeginScene();
    device->SetTexture(0, black);
    model.DrawSkeleton(nullptr);
    device->EndScene();
    device->SetTexture(0, nullptr);
    black->Release();
    const Picture picture = testdevice::ReadPicture(device);
    EXPECT_GT(picture.Count(Rgba{255, 0, 0, 255}, 40), 3);
    EXPECT_GT(picture.Count(Rgba{0, 0, 255, 255}, 40), 3);
    EXPECT_GT(picture.Count(Rgba{0, 255, 0, 255}, 40), 3);
}
