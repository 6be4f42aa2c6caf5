/*
 * Drives RecordingDevice through its Direct3D 9 calls and compares the results with the state, log
 * and memory it keeps. Each test builds its own device, so neither state nor log carries over. The
 * first tests cover defaults, state that was set, and the draw records that capture it. The next
 * ones lock buffers and textures created by the device and follow their reference counts. The last
 * ones script failures and check what Reset restores and when it refuses.
 */
#include "tests/support/recording_device/recording_device.h"

#include <cstring>
#include <gtest/gtest.h>

using test_support::Call;
using test_support::RecordingDevice;

TEST(RecordingDevice, AnswersGetsFromWhatWasSetAndDefaults)
{
    RecordingDevice device(320, 200);
    DWORD value = 0;
    device.GetRenderState(D3DRS_LIGHTING, &value);
    EXPECT_EQ(value, DWORD(TRUE));
    device.GetRenderState(D3DRS_CULLMODE, &value);
    EXPECT_EQ(value, DWORD(D3DCULL_CCW));
    D3DVIEWPORT9 viewport{};
    device.GetViewport(&viewport);
    EXPECT_EQ(viewport.Width, 320u);
    EXPECT_EQ(viewport.Height, 200u);
    // The view matrix starts as identity: ones on the diagonal, zero in the translation.
    D3DMATRIX view{};
    device.GetTransform(D3DTS_VIEW, &view);
    EXPECT_EQ(view._11, 1.0f);
    EXPECT_EQ(view._44, 1.0f);
    EXPECT_EQ(view._41, 0.0f);

    // Only _41 is set, so reading 5 back shows that the new matrix replaced the identity.
    D3DMATRIX m{};
    m._41 = 5;
    EXPECT_EQ(device.SetTransform(D3DTS_VIEW, &m), D3D_OK);
    EXPECT_EQ(device.SetRenderState(D3DRS_LIGHTING, FALSE), D3D_OK);
    device.GetTransform(D3DTS_VIEW, &view);
    EXPECT_EQ(view._41, 5.0f);
    device.GetRenderState(D3DRS_LIGHTING, &value);
    EXPECT_EQ(value, DWORD(FALSE));
    // Stage 1 was never touched, so this is its default; by Direct3D's rules only stage 0 starts
    // enabled.
    device.GetTextureStageState(1, D3DTSS_COLOROP, &value);
    EXPECT_EQ(value, DWORD(D3DTOP_DISABLE));
}

TEST(RecordingDevice, LogsCallsInOrderAndDrawsWithTheirState)
{
    RecordingDevice device;
    D3DMATRIX world{};
    world._11 = 2;
    device.BeginScene();
    device.SetRenderState(D3DRS_ZENABLE, FALSE);
    device.SetTransform(D3DTS_WORLD, &world);
    device.SetFVF(D3DFVF_XYZ);
    device.DrawPrimitive(D3DPT_TRIANGLELIST, 3, 7);
    device.EndScene();

    // Six calls were made, BeginScene at 0 to EndScene at 5, so the draw is entry 4. The assertion
    // stops the test before the indexing below could run past a shorter log.
    ASSERT_EQ(device.Log().size(), 6u) << device.DescribeLog();
    EXPECT_EQ(device.Log()[1].call, Call::SetRenderState);
    EXPECT_EQ(device.Log()[1].index, DWORD(D3DRS_ZENABLE));
    EXPECT_EQ(device.Log()[2].call, Call::SetTransform);
    EXPECT_EQ(device.Log()[4].call, Call::DrawPrimitive);
    ASSERT_EQ(device.Draws().size(), 1u);
    const auto& draw = device.Draws()[0];
    // The arguments 3 and 7 are start vertex and primitive count in that order; different numbers
    // would reveal a swap.
    EXPECT_EQ(draw.primitiveCount, 7u);
    EXPECT_EQ(draw.startIndex, 3u);
    EXPECT_EQ(draw.world._11, 2.0f);
    EXPECT_EQ(draw.fvf, DWORD(D3DFVF_XYZ));
    EXPECT_EQ(draw.renderStates[D3DRS_ZENABLE], DWORD(FALSE));
    // EndScene has run by now, so the record must hold the scene state from the time of the draw.
    EXPECT_TRUE(draw.inScene);
    EXPECT_EQ(device.CountOf(Call::SetRenderState), 1u);
    // The scene is already closed, so a second EndScene has nothing to end.
    EXPECT_EQ(device.EndScene(), D3DERR_INVALIDCALL);
}

TEST(RecordingDevice, BuffersLockRealMemoryWithinBounds)
{
    RecordingDevice device;
    IDirect3DVertexBuffer9* vb = nullptr;
    ASSERT_EQ(device.CreateVertexBuffer(64, 0, D3DFVF_XYZ, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
    void* data = nullptr;
    ASSERT_EQ(vb->Lock(16, 16, &data, 0), D3D_OK);
    std::memset(data, 0xAB, 16);
    vb->Unlock();
    // Offset 0 with size 0 locks all 64 bytes. Byte 16 is the first one written above, and byte 15
    // still has its initial zero.
    ASSERT_EQ(vb->Lock(0, 0, &data, 0), D3D_OK);
    EXPECT_EQ(static_cast<BYTE*>(data)[16], 0xAB);
    EXPECT_EQ(static_cast<BYTE*>(data)[15], 0x00);
    vb->Unlock();
    // Only 4 bytes remain after offset 60, so 8 do not fit. The pointer from the earlier lock must
    // be cleared as well.
    EXPECT_EQ(vb->Lock(60, 8, &data, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(data, nullptr);

    IDirect3DIndexBuffer9* ib = nullptr;
    ASSERT_EQ(device.CreateIndexBuffer(12, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr),
              D3D_OK);
    D3DINDEXBUFFER_DESC desc{};
    ib->GetDesc(&desc);
    EXPECT_EQ(desc.Size, 12u);
    EXPECT_EQ(desc.Format, D3DFMT_INDEX16);
    // Creation gave the one reference and locking added none, so a single Release reaches zero.
    EXPECT_EQ(ib->Release(), 0u);
    EXPECT_EQ(vb->Release(), 0u);
}

TEST(RecordingDevice, BindingHoldsAReference)
{
    RecordingDevice device;
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device.CreateTexture(8, 4, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
              D3D_OK);
    EXPECT_EQ(texture->GetLevelCount(), 4u); // 8x4, 4x2, 2x1, 1x1
    device.SetTexture(0, texture);
    // Creation and binding make two references; this gives up the creator's.
    EXPECT_EQ(texture->Release(), 1u); // the device still holds it
    IDirect3DBaseTexture9* bound = nullptr;
    device.GetTexture(0, &bound);
    EXPECT_EQ(bound, texture);
    // Gives back the reference that GetTexture added for the caller, leaving the device's own.
    bound->Release();
    device.SetTexture(0, nullptr); // releases the last reference
}

TEST(RecordingDevice, TextureLevelsHaveRowPitchAndRectOffsets)
{
    RecordingDevice device;
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device.CreateTexture(16, 16, 2, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &texture, nullptr),
              D3D_OK);
    D3DLOCKED_RECT whole{}, part{};
    ASSERT_EQ(texture->LockRect(0, &whole, nullptr, 0), D3D_OK);
    EXPECT_EQ(whole.Pitch, 32); // four blocks of 8 bytes
    texture->UnlockRect(0);
    const RECT rect{4, 8, 8, 12};
    ASSERT_EQ(texture->LockRect(0, &part, &rect, 0), D3D_OK);
    // The rectangle starts at left 4, top 8: two block rows of 32 bytes down and one 8-byte block
    // across, 72 bytes in all. Comparing with the earlier lock works because the surface's memory
    // stays in place after unlocking.
    EXPECT_EQ(static_cast<BYTE*>(part.pBits) - static_cast<BYTE*>(whole.pBits), 2 * 32 + 8);
    texture->UnlockRect(0);
    // Two levels were created, so 2 is the first index past the end.
    EXPECT_EQ(texture->LockRect(2, &part, nullptr, 0), D3DERR_INVALIDCALL);
    texture->Release();
}

TEST(RecordingDevice, ScriptedFailuresAndCaps)
{
    RecordingDevice device;
    device.caps.MaxActiveLights = 2;
    D3DCAPS9 caps{};
    device.GetDeviceCaps(&caps);
    EXPECT_EQ(caps.MaxActiveLights, 2u);
    device.cooperativeLevel = D3DERR_DEVICELOST;
    EXPECT_EQ(device.TestCooperativeLevel(), D3DERR_DEVICELOST);
    // From here on creation fails with the out-of-memory code and hands out no object.
    device.failCreates = true;
    IDirect3DVertexBuffer9* vb = nullptr;
    EXPECT_EQ(device.CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &vb, nullptr),
              D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(vb, nullptr);
}

TEST(RecordingDevice, ResetRestoresDefaultsAndTheNewViewport)
{
    RecordingDevice device;
    device.SetRenderState(D3DRS_LIGHTING, FALSE);
    // Starts from the present parameters so that only the size changes.
    D3DPRESENT_PARAMETERS parameters = device.presentParameters;
    parameters.BackBufferWidth = 1024;
    parameters.BackBufferHeight = 768;
    ASSERT_EQ(device.Reset(&parameters), D3D_OK);
    EXPECT_EQ(device.RenderState(D3DRS_LIGHTING), DWORD(TRUE));
    D3DVIEWPORT9 viewport{};
    device.GetViewport(&viewport);
    EXPECT_EQ(viewport.Width, 1024u);
    EXPECT_EQ(viewport.Height, 768u);
}

TEST(RecordingDevice, CountsLiveResourcesAndRefusesResetWhileDefaultPoolOnesLive)
{
    RecordingDevice device;
    IDirect3DVertexBuffer9* managed = nullptr;
    IDirect3DTexture9* target = nullptr;
    ASSERT_EQ(device.CreateVertexBuffer(16, 0, 0, D3DPOOL_MANAGED, &managed, nullptr), D3D_OK);
    ASSERT_EQ(device.CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                   &target, nullptr),
              D3D_OK);
    // The texture counts once; its level is not counted separately.
    EXPECT_EQ(device.LiveResources(), 2);
    EXPECT_EQ(device.LiveDefaultPoolResources(), 1);

    D3DPRESENT_PARAMETERS parameters = device.presentParameters;
    // The default-pool texture alone blocks the reset: after its release the same call succeeds
    // while the managed buffer is still alive.
    EXPECT_EQ(device.Reset(&parameters), D3DERR_INVALIDCALL);
    target->Release();
    EXPECT_EQ(device.Reset(&parameters), D3D_OK);
    managed->Release();
    EXPECT_EQ(device.LiveResources(), 0);
}
