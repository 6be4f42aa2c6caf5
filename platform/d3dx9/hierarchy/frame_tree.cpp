// D3DXFrameDestroy and D3DXFrameFind over the published frame records.
#include "platform/d3dx9/d3dx9anim.h"

#include <cstring>
#include <vector>

HRESULT D3DXFrameDestroy(LPD3DXFRAME frameRoot, LPD3DXALLOCATEHIERARCHY allocator)
{
    if (!allocator) return D3DERR_INVALIDCALL;
    // siblings in a loop, children by recursion: the depth is the tree's, not the chain's
    HRESULT result = S_OK;
    while (frameRoot)
    {
        D3DXFRAME* next = frameRoot->pFrameSibling;
        if (frameRoot->pFrameFirstChild)
        {
            const HRESULT hr = D3DXFrameDestroy(frameRoot->pFrameFirstChild, allocator);
            if (FAILED(hr) && SUCCEEDED(result)) result = hr;
        }
        for (D3DXMESHCONTAINER* container = frameRoot->pMeshContainer; container;)
        {
            D3DXMESHCONTAINER* following = container->pNextMeshContainer;
            const HRESULT hr = allocator->DestroyMeshContainer(container);
            if (FAILED(hr) && SUCCEEDED(result)) result = hr;
            container = following;
        }
        const HRESULT hr = allocator->DestroyFrame(frameRoot);
        if (FAILED(hr) && SUCCEEDED(result)) result = hr;
        frameRoot = next;
    }
    return result;
}

// The frame itself, then the search of its sibling, then the search of its first child.
LPD3DXFRAME D3DXFrameFind(const D3DXFRAME* frameRoot, LPCSTR name)
{
    if (!name) return nullptr;
    std::vector<const D3DXFRAME*> chain;
    for (const D3DXFRAME* f = frameRoot; f; f = f->pFrameSibling)
    {
        if (f->Name && std::strcmp(f->Name, name) == 0) return const_cast<D3DXFRAME*>(f);
        chain.push_back(f);
    }
    // the last sibling's children are searched first, as the recursion unwinds
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        if (D3DXFRAME* found = D3DXFrameFind((*it)->pFrameFirstChild, name)) return found;
    return nullptr;
}
