// D3DX skin information: the bones of a skinned mesh (names, offset matrices, weighted vertex
// influences), the conversion of a mesh for vertex blending by the device, and software skinning.
#pragma once

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/d3dx9math.h"

struct ID3DXMesh;
struct ID3DXBuffer;

// One group of faces that the device can draw with one set of bone matrices. BoneId has as many
// entries as the conversion has slots (palette size or maximum face influences); 0xFFFFFFFF marks
// an empty slot.
struct D3DXBONECOMBINATION
{
    DWORD AttribId;
    DWORD FaceStart;
    DWORD FaceCount;
    DWORD VertexStart;
    DWORD VertexCount;
    DWORD* BoneId;
};

inline constexpr DWORD D3DX_NO_BONE = 0xFFFFFFFF;

inline constexpr IID IID_ID3DXSkinInfo = {
    0x11EAA540, 0xF9A6, 0x4D49, {0xAE, 0x6A, 0xE1, 0x92, 0x21, 0xF7, 0x0C, 0xC4}};

struct ID3DXSkinInfo : IUnknown
{
    // Bones and their influences.
    virtual HRESULT SetBoneInfluence(DWORD bone, DWORD numInfluences, const DWORD* vertices,
                                     const float* weights) = 0;
    virtual DWORD GetNumBoneInfluences(DWORD bone) = 0;
    virtual HRESULT GetBoneInfluence(DWORD bone, DWORD* vertices, float* weights) = 0;
    virtual HRESULT GetMaxVertexInfluences(DWORD* maxVertexInfluences) = 0;
    virtual DWORD GetNumBones() = 0;
    // Largest number of distinct bones that influence the three vertices of one face.
    virtual HRESULT GetMaxFaceInfluences(IDirect3DIndexBuffer9* indexBuffer, DWORD numFaces,
                                         DWORD* maxFaceInfluences) = 0;
    virtual HRESULT SetBoneName(DWORD bone, LPCSTR name) = 0;
    virtual LPCSTR GetBoneName(DWORD bone) = 0;
    virtual HRESULT SetBoneOffsetMatrix(DWORD bone, const D3DXMATRIX* offset) = 0;
    virtual D3DXMATRIX* GetBoneOffsetMatrix(DWORD bone) = 0;
    // Renumbers the influenced vertices: entry i of the remap is the old index of new vertex i.
    virtual HRESULT Remap(DWORD numVertices, const DWORD* vertexRemap) = 0;
    virtual HRESULT SetFVF(DWORD fvf) = 0;
    virtual DWORD GetFVF() = 0;
    virtual DWORD GetNumVertices() = 0;

    // Skins positions and normals of vertices in the skin information's FVF from source to
    // destination with one matrix per bone; the inverse-transpose matrices may be none.
    virtual HRESULT UpdateSkinnedMesh(const D3DXMATRIX* boneTransforms,
                                      const D3DXMATRIX* boneInvTransposeTransforms,
                                      const void* verticesSrc, void* verticesDst) = 0;
    // A copy of the mesh with per-vertex blend weights, split into bone combinations of at most
    // the maximum face influences each; every output but the mesh may be none.
    virtual HRESULT ConvertToBlendedMesh(ID3DXMesh* mesh, DWORD options, const DWORD* adjacencyIn,
                                         DWORD* adjacencyOut, DWORD* faceRemap,
                                         ID3DXBuffer** vertexRemap, DWORD* maxFaceInfluences,
                                         DWORD* numBoneCombinations,
                                         ID3DXBuffer** boneCombinationTable,
                                         ID3DXMesh** result) = 0;
    // A copy of the mesh with blend weights and UBYTE4 palette indices (XYZBn with
    // D3DFVF_LASTBETA_UBYTE4), split into combinations of at most paletteSize bones each.
    virtual HRESULT ConvertToIndexedBlendedMesh(ID3DXMesh* mesh, DWORD options, DWORD paletteSize,
                                                const DWORD* adjacencyIn, DWORD* adjacencyOut,
                                                DWORD* faceRemap, ID3DXBuffer** vertexRemap,
                                                DWORD* maxVertexInfluences,
                                                DWORD* numBoneCombinations,
                                                ID3DXBuffer** boneCombinationTable,
                                                ID3DXMesh** result) = 0;
};

// Skin information for a mesh of numVertices vertices in the given FVF, with numBones bones that
// have no name, an identity offset and no influences yet.
HRESULT D3DXCreateSkinInfoFVF(DWORD numVertices, DWORD fvf, DWORD numBones,
                              ID3DXSkinInfo** skinInfo);
