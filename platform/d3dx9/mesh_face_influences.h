// The most bones the corners of one face of a mesh name, read from the mesh in place: the mesh
// does not hand its index buffer out for it, so what it keeps for its contents stays valid.
#pragma once

#include "platform/d3dx9/d3dx9skin.h"

// As ID3DXSkinInfo::GetMaxFaceInfluences on the mesh's index buffer and face count.
HRESULT D3DXGetMeshMaxFaceInfluences(ID3DXSkinInfo* skinInfo, ID3DXMesh* mesh,
                                     DWORD* maxFaceInfluences);
