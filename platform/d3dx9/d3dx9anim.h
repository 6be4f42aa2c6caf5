// D3DX frame hierarchies: frames and mesh containers loaded from a .x file through a caller's
// allocator, with the animation controller that moves the frames.
#pragma once

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/d3dx9anim_controller.h"
#include "platform/d3dx9/d3dx9math.h"
#include "platform/d3dx9/d3dx9mesh.h"
#include "platform/d3dx9/d3dx9skin.h"

struct D3DXMESHCONTAINER;

// Failures of D3DXLoadMeshHierarchyFromX: no such file, a file that is not a valid .x file, and
// a valid file without any frame or mesh.
inline constexpr HRESULT D3DXFERR_FILENOTFOUND = MakeHresult(0x88760B70u);
inline constexpr HRESULT D3DXFERR_PARSEERROR = MakeHresult(0x88760B71u);
inline constexpr HRESULT D3DXFERR_NOFRAMES = MakeHresult(0x88760B72u);

// One frame: its transform relative to the parent, its meshes, its next sibling and first child.
struct D3DXFRAME
{
    LPSTR Name;
    D3DXMATRIX TransformationMatrix;
    D3DXMESHCONTAINER* pMeshContainer;
    D3DXFRAME* pFrameSibling;
    D3DXFRAME* pFrameFirstChild;
};
using LPD3DXFRAME = D3DXFRAME*;

// One mesh of a frame with its materials (texture file names included), effect instances (one
// per material), adjacency (three per face) and skin information (none for plain meshes).
struct D3DXMESHCONTAINER
{
    LPSTR Name;
    D3DXMESHDATA MeshData;
    D3DXMATERIAL* pMaterials;
    D3DXEFFECTINSTANCE* pEffects;
    DWORD NumMaterials;
    DWORD* pAdjacency;
    ID3DXSkinInfo* pSkinInfo;
    D3DXMESHCONTAINER* pNextMeshContainer;
};
using LPD3DXMESHCONTAINER = D3DXMESHCONTAINER*;

// Implemented by the caller of D3DXLoadMeshHierarchyFromX: makes and destroys the frame and mesh
// container records, which may be larger records that begin with the published ones. The loader
// links what it gets; the allocator copies whatever it keeps of the arguments.
struct ID3DXAllocateHierarchy
{
    virtual HRESULT CreateFrame(LPCSTR name, LPD3DXFRAME* newFrame) = 0;
    virtual HRESULT CreateMeshContainer(LPCSTR name, const D3DXMESHDATA* meshData,
                                        const D3DXMATERIAL* materials,
                                        const D3DXEFFECTINSTANCE* effectInstances,
                                        DWORD numMaterials, const DWORD* adjacency,
                                        ID3DXSkinInfo* skinInfo,
                                        LPD3DXMESHCONTAINER* newMeshContainer) = 0;
    virtual HRESULT DestroyFrame(LPD3DXFRAME frame) = 0;
    virtual HRESULT DestroyMeshContainer(LPD3DXMESHCONTAINER meshContainer) = 0;

protected:
    ~ID3DXAllocateHierarchy() = default;
};
using LPD3DXALLOCATEHIERARCHY = ID3DXAllocateHierarchy*;

// Receives the data of objects the loader does not know; nothing in the system passes one.
struct ID3DXLoadUserData;
using LPD3DXLOADUSERDATA = ID3DXLoadUserData*;

// Loads a .x file (text or binary, plain or compressed) into a frame tree made through the
// allocator. Meshes get the options given; meshes outside any frame get a frame of their own;
// several top-level frames are linked as siblings of the root. When the file has animation sets,
// the controller holds one keyframed set per AnimationSet (set 0 on track 0) with every frame's
// TransformationMatrix registered as an output under the frame's name; otherwise it is none.
// On failure nothing is left allocated and both outputs are none.
HRESULT D3DXLoadMeshHierarchyFromX(LPCSTR filename, DWORD meshOptions, IDirect3DDevice9* device,
                                   LPD3DXALLOCATEHIERARCHY allocator,
                                   LPD3DXLOADUSERDATA userDataLoader, LPD3DXFRAME* frameHierarchy,
                                   LPD3DXANIMATIONCONTROLLER* animationController);

// Destroys the frame, its siblings and its descendants with their mesh containers through the
// allocator.
HRESULT D3DXFrameDestroy(LPD3DXFRAME frameRoot, LPD3DXALLOCATEHIERARCHY allocator);

// The first frame named so, searching the frame, then its siblings' and children's trees depth
// first (case-sensitive); none when there is none.
LPD3DXFRAME D3DXFrameFind(const D3DXFRAME* frameRoot, LPCSTR name);
