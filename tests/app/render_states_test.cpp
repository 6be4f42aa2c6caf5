/*
 * Sends render-state commands to the running viewer and compares the device's render and sampler
 * states with the menu's checked and greyed items. Capability overrides, installed before Start,
 * decide which filters and how much anisotropy the device claims, so results do not hang on the
 * machine's own limits. The last test swaps the viewer's Direct3D object for a wrapper that
 * refuses texture formats, and expects the viewer to report the failure and stop.
 */
#include "tests/app/viewer_fixture.h"

#include "resources/resource_ids.h"

using viewer_test::ViewerTest;

namespace
{

// Point, linear and anisotropic for minifying and magnifying, but only point and linear between
// mip levels. The tests add these bits to the real ones or take some away.
constexpr DWORD kAllFilters = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR |
                              D3DPTFILTERCAPS_MINFANISOTROPIC | D3DPTFILTERCAPS_MAGFPOINT |
                              D3DPTFILTERCAPS_MAGFLINEAR | D3DPTFILTERCAPS_MAGFANISOTROPIC |
                              D3DPTFILTERCAPS_MIPFPOINT | D3DPTFILTERCAPS_MIPFLINEAR;

// A Direct3D object that answers as the real one, except that it can make textures of none
// of the formats (or none of the alpha formats).
class RefusingDirect3D : public IDirect3D9
{
public:
    // Takes over the caller's reference to the real object without adding one; the last Release
    // gives it back.
    RefusingDirect3D(IDirect3D9* real, bool alphaOnly) : real(real), alphaOnly(alphaOnly) {}

    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return ++references; }
    ULONG Release() override
    {
        // The remaining count is kept in a local because the member is gone after delete this.
        const ULONG left = --references;
        if (left == 0)
        {
            real->Release();
            delete this;
        }
        return left;
    }
    UINT GetAdapterCount() override { return real->GetAdapterCount(); }
    HRESULT GetAdapterIdentifier(UINT a, DWORD f, D3DADAPTER_IDENTIFIER9* i) override
    {
        return real->GetAdapterIdentifier(a, f, i);
    }
    UINT GetAdapterModeCount(UINT a, D3DFORMAT f) override
    {
        return real->GetAdapterModeCount(a, f);
    }
    HRESULT EnumAdapterModes(UINT a, D3DFORMAT f, UINT m, D3DDISPLAYMODE* d) override
    {
        return real->EnumAdapterModes(a, f, m, d);
    }
    HRESULT GetAdapterDisplayMode(UINT a, D3DDISPLAYMODE* d) override
    {
        return real->GetAdapterDisplayMode(a, d);
    }
    HRESULT CheckDeviceType(UINT a, D3DDEVTYPE t, D3DFORMAT f, D3DFORMAT b, BOOL w) override
    {
        return real->CheckDeviceType(a, t, f, b, w);
    }
    HRESULT CheckDeviceFormat(UINT a, D3DDEVTYPE t, D3DFORMAT f, DWORD u, D3DRESOURCETYPE r,
                              D3DFORMAT c) override
    {
        const bool alpha = c == D3DFMT_A8R8G8B8 || c == D3DFMT_A1R5G5B5 || c == D3DFMT_A4R4G4B4;
        // Only texture queries are refused; those for surfaces and other resources reach the real
        // object. DXT3 and the three alpha formats are refused in both modes, the rest only when
        // alphaOnly is false. With alphaOnly true, X8R8G8B8 therefore gets the real answer and
        // A8R8G8B8 does not.
        if (r == D3DRTYPE_TEXTURE && (c == D3DFMT_DXT3 || alpha || !alphaOnly))
            return D3DERR_NOTAVAILABLE;
        return real->CheckDeviceFormat(a, t, f, u, r, c);
    }
    HRESULT CheckDeviceMultiSampleType(UINT a, D3DDEVTYPE t, D3DFORMAT f, BOOL w,
                                       D3DMULTISAMPLE_TYPE m, DWORD* q) override
    {
        return real->CheckDeviceMultiSampleType(a, t, f, w, m, q);
    }
    HRESULT CheckDepthStencilMatch(UINT a, D3DDEVTYPE t, D3DFORMAT f, D3DFORMAT r,
                                   D3DFORMAT d) override
    {
        return real->CheckDepthStencilMatch(a, t, f, r, d);
    }
    HRESULT GetDeviceCaps(UINT a, D3DDEVTYPE t, D3DCAPS9* c) override
    {
        return real->GetDeviceCaps(a, t, c);
    }
    HRESULT CreateDevice(UINT a, D3DDEVTYPE t, HWND w, DWORD b, D3DPRESENT_PARAMETERS* p,
                         IDirect3DDevice9** d) override
    {
        // The real object creates the device, so the refusals affect only queries made through
        // this wrapper.
        return real->CreateDevice(a, t, w, b, p, d);
    }

private:
    // Private, so that Release is the one way to destroy the object and it cannot live on the
    // stack.
    ~RefusingDirect3D() = default;
    IDirect3D9* real;
    bool alphaOnly;
    // Starts at one for whoever created it, as COM objects do.
    ULONG references = 1;
};

struct CommandCase
{
    UINT command;
    bool sampler; // a sampler state of sampler 0, or a render state
    // Holds a value of either enumeration; the sampler flag decides which one it is cast to.
    DWORD state;
    DWORD expected;
    // The item expected to carry the mark. It differs from command where the request is clamped:
    // asking for 64 marks 16.
    UINT marked;
};

} // namespace

TEST_F(ViewerTest, EachRenderStateCommandSetsTheDeviceAndTheMark)
{
    d3d9::SetCapsOverride(
        [](D3DCAPS9& caps)
        {
            // Added to the real bits, so that each filter in the table below is supported, while
            // the anisotropy limit is fixed at 16.
            caps.TextureFilterCaps |= kAllFilters;
            caps.MaxAnisotropy = 16;
        });
    ASSERT_TRUE(Start());
    // The rows run in order on one viewer. Within a state each row expects another value than the
    // row before, so a command that did nothing would be noticed; the exception is 64, which must
    // leave the 16 already set.
    const CommandCase cases[] = {
        {ID_FILLMODE_WIREFRAME, false, D3DRS_FILLMODE, D3DFILL_WIREFRAME, ID_FILLMODE_WIREFRAME},
        {ID_FILLMODE_SOLID, false, D3DRS_FILLMODE, D3DFILL_SOLID, ID_FILLMODE_SOLID},
        {ID_MIPFILTER_NONE, true, D3DSAMP_MIPFILTER, D3DTEXF_NONE, ID_MIPFILTER_NONE},
        {ID_MIPFILTER_POINT, true, D3DSAMP_MIPFILTER, D3DTEXF_POINT, ID_MIPFILTER_POINT},
        {ID_MIPFILTER_LINEAR, true, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR, ID_MIPFILTER_LINEAR},
        {ID_MINFILTER_NONE, true, D3DSAMP_MINFILTER, D3DTEXF_NONE, ID_MINFILTER_NONE},
        {ID_MINFILTER_POINT, true, D3DSAMP_MINFILTER, D3DTEXF_POINT, ID_MINFILTER_POINT},
        {ID_MINFILTER_ANISOTROPIC, true, D3DSAMP_MINFILTER, D3DTEXF_ANISOTROPIC,
         ID_MINFILTER_ANISOTROPIC},
        {ID_MINFILTER_LINEAR, true, D3DSAMP_MINFILTER, D3DTEXF_LINEAR, ID_MINFILTER_LINEAR},
        {ID_MAGFILTER_NONE, true, D3DSAMP_MAGFILTER, D3DTEXF_NONE, ID_MAGFILTER_NONE},
        {ID_MAGFILTER_POINT, true, D3DSAMP_MAGFILTER, D3DTEXF_POINT, ID_MAGFILTER_POINT},
        {ID_MAGFILTER_ANISOTROPIC, true, D3DSAMP_MAGFILTER, D3DTEXF_ANISOTROPIC,
         ID_MAGFILTER_ANISOTROPIC},
        {ID_MAGFILTER_LINEAR, true, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR, ID_MAGFILTER_LINEAR},
        {ID_ANISOTROPY_2, true, D3DSAMP_MAXANISOTROPY, 2, ID_ANISOTROPY_2},
        {ID_ANISOTROPY_4, true, D3DSAMP_MAXANISOTROPY, 4, ID_ANISOTROPY_4},
        {ID_ANISOTROPY_8, true, D3DSAMP_MAXANISOTROPY, 8, ID_ANISOTROPY_8},
        {ID_ANISOTROPY_16, true, D3DSAMP_MAXANISOTROPY, 16, ID_ANISOTROPY_16},
        // above the device's limit: clamped, and the mark stays on the limit
        {ID_ANISOTROPY_64, true, D3DSAMP_MAXANISOTROPY, 16, ID_ANISOTROPY_16},
        {ID_ANISOTROPY_1, true, D3DSAMP_MAXANISOTROPY, 1, ID_ANISOTROPY_1},
    };
    for (const CommandCase& c : cases)
    {
        SCOPED_TRACE(c.command);
        Command(c.command);
        ASSERT_TRUE(Pump(1));
        const DWORD value = c.sampler ? SamplerState(D3DSAMPLERSTATETYPE(c.state))
                                      : RenderState(D3DRENDERSTATETYPE(c.state));
        EXPECT_EQ(value, c.expected);
        EXPECT_TRUE(Checked(c.marked));
    }
    // Items above the limit of 16 are greyed, though the command for 64 was accepted and clamped
    // above.
    EXPECT_TRUE(Grayed(ID_ANISOTROPY_32));
    EXPECT_TRUE(Grayed(ID_ANISOTROPY_64));
    EXPECT_FALSE(Grayed(ID_ANISOTROPY_16));
}

TEST_F(ViewerTest, UnsupportedFiltersFallBackToTheBestTheDeviceHas)
{
    d3d9::SetCapsOverride(
        [](D3DCAPS9& caps)
        {
            // Assigned, not added, so that support in the real device cannot bring back the two
            // bits removed here.
            caps.TextureFilterCaps =
                kAllFilters & ~(D3DPTFILTERCAPS_MINFANISOTROPIC | D3DPTFILTERCAPS_MAGFPOINT);
            caps.MaxAnisotropy = 8;
        });
    ASSERT_TRUE(Start());
    EXPECT_TRUE(Grayed(ID_MINFILTER_ANISOTROPIC));
    EXPECT_TRUE(Grayed(ID_MAGFILTER_POINT));
    EXPECT_FALSE(Grayed(ID_MINFILTER_POINT));
    EXPECT_FALSE(Grayed(ID_MINFILTER_NONE));
    EXPECT_FALSE(Grayed(ID_ANISOTROPY_8));
    EXPECT_TRUE(Grayed(ID_ANISOTROPY_16));
    EXPECT_EQ(app->maxSupportedAnisotropy, 8u);

    // the commands reach the viewer even for greyed items; the check corrects them at once
    Command(ID_MINFILTER_ANISOTROPIC);
    Command(ID_MAGFILTER_POINT);
    Command(ID_ANISOTROPY_16);
    ASSERT_TRUE(Pump(1));
    // Each request lands on the best filter still there: minifying loses anisotropic and gets
    // linear, while magnifying loses point and goes up to anisotropic, not down. An anisotropy of
    // 16 is cut to the limit of 8.
    EXPECT_EQ(SamplerState(D3DSAMP_MINFILTER), DWORD(D3DTEXF_LINEAR));
    EXPECT_TRUE(Checked(ID_MINFILTER_LINEAR));
    EXPECT_FALSE(Checked(ID_MINFILTER_ANISOTROPIC));
    EXPECT_EQ(SamplerState(D3DSAMP_MAGFILTER), DWORD(D3DTEXF_ANISOTROPIC));
    EXPECT_TRUE(Checked(ID_MAGFILTER_ANISOTROPIC));
    EXPECT_EQ(SamplerState(D3DSAMP_MAXANISOTROPY), 8u);
    EXPECT_TRUE(Checked(ID_ANISOTROPY_8));
}

TEST_F(ViewerTest, ADeviceWithoutFiltersOrAnisotropyGetsNone)
{
    d3d9::SetCapsOverride(
        [](D3DCAPS9& caps)
        {
            caps.TextureFilterCaps = 0;
            caps.MaxAnisotropy = 0;
        });
    ASSERT_TRUE(Start());
    // Counts through the anisotropy items by id, which relies on their ids being consecutive in
    // resource_ids.h. With a limit of 0 even the item for 1 is greyed and unmarked.
    for (UINT id = ID_ANISOTROPY_1; id <= ID_ANISOTROPY_64; ++id)
    {
        EXPECT_TRUE(Grayed(id));
        EXPECT_FALSE(Checked(id));
    }
    EXPECT_EQ(SamplerState(D3DSAMP_MINFILTER), DWORD(D3DTEXF_NONE));
    EXPECT_EQ(SamplerState(D3DSAMP_MAGFILTER), DWORD(D3DTEXF_NONE));
    EXPECT_EQ(SamplerState(D3DSAMP_MIPFILTER), DWORD(D3DTEXF_NONE));
    // The device's 0 is passed on as it is and not raised to 1.
    EXPECT_EQ(SamplerState(D3DSAMP_MAXANISOTROPY), 0u);
    EXPECT_TRUE(Checked(ID_MINFILTER_NONE));
    EXPECT_TRUE(Checked(ID_MIPFILTER_NONE));
    // the None items and the fill modes are never greyed
    EXPECT_FALSE(Grayed(ID_MINFILTER_NONE));
    EXPECT_FALSE(Grayed(ID_MIPFILTER_NONE));
    EXPECT_FALSE(Grayed(ID_FILLMODE_WIREFRAME));
}

TEST_F(ViewerTest, SolidSetsTheFillModeAtOnceWithoutReapplyingTheRest)
{
    ASSERT_TRUE(Start());
    Command(ID_FILLMODE_WIREFRAME);
    // The states are read straight after HandleMessages, with no Pump between, so the change must
    // come from handling the command itself.
    ASSERT_TRUE(HandleMessages());
    ASSERT_EQ(RenderState(D3DRS_FILLMODE), DWORD(D3DFILL_WIREFRAME));

    // a stray sampler state survives Solid, which touches only the fill mode...
    app->device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_NONE);
    Command(ID_FILLMODE_SOLID);
    ASSERT_TRUE(HandleMessages());
    EXPECT_EQ(RenderState(D3DRS_FILLMODE), DWORD(D3DFILL_SOLID));
    EXPECT_TRUE(Checked(ID_FILLMODE_SOLID));
    EXPECT_EQ(SamplerState(D3DSAMP_MINFILTER), DWORD(D3DTEXF_NONE));

    // ...but not Wireframe, which applies every state
    Command(ID_FILLMODE_WIREFRAME);
    ASSERT_TRUE(HandleMessages());
    // The viewer's own linear setting is back, overwriting the value put on the device behind its
    // back.
    EXPECT_EQ(SamplerState(D3DSAMP_MINFILTER), DWORD(D3DTEXF_LINEAR));
    EXPECT_TRUE(Checked(ID_FILLMODE_WIREFRAME));
}

TEST_F(ViewerTest, ADeviceWithoutTextureFormatsEndsTheProgram)
{
    struct Case
    {
        bool alphaOnly;
        const char* message;
    };
    // With false no format at all is found, which gives the first message; with true the plain
    // formats pass and the search fails at the alpha ones. Each round starts and shuts down a
    // viewer of its own, as the failure ends it.
    for (const Case c : {Case{false, "No valid texture formats could be found."},
                         Case{true, "No valid alpha texture formats could be found."}})
    {
        SCOPED_TRACE(c.message);
        ASSERT_TRUE(Start());
        win32::ClearShownMessageBoxes();
        // The first round leaves quit set, which would make the check below pass without the
        // second failure.
        quit = false;
        // Swapped after Start, so that start-up finds its formats on the real object. The wrapper
        // now owns the viewer's reference, and the viewer's release of the wrapper passes on to
        // the real object.
        app->direct3d = new RefusingDirect3D(app->direct3d, c.alphaOnly);
        Command(ID_FILLMODE_WIREFRAME);
        EXPECT_FALSE(Pump(1));
        EXPECT_TRUE(quit);
        const auto boxes = win32::ShownMessageBoxes();
        // Fatal, since the lines below index the first box.
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, c.message);
        EXPECT_EQ(boxes[0].caption, "Error.");
        EXPECT_EQ(boxes[0].type, MB_ICONERROR);
        EXPECT_TRUE(app->Shutdown());
        // Messages left over from the ended viewer must not reach the one started in the next
        // round.
        DrainQueue();
    }
}
