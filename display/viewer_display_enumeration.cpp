// The viewer's acceptance rules for the display enumeration.
#include "display/display_enumeration.h"

bool ViewerDisplayEnumeration::AcceptDisplayMode(const D3DDISPLAYMODE& mode)
{
    return mode.Width >= 640 && mode.Height >= 480 && mode.RefreshRate >= 60;
}

bool ViewerDisplayEnumeration::AcceptDevice(D3DDEVTYPE, const D3DCAPS9& caps)
{
    // the fixed render states: dithering, Gouraud shading, CCW culling, less-or-equal depth test
    return (caps.RasterCaps & D3DPRASTERCAPS_DITHER) &&
           (caps.ShadeCaps & D3DPSHADECAPS_COLORGOURAUDRGB) &&
           (caps.PrimitiveMiscCaps & D3DPMISCCAPS_CULLCCW) &&
           (caps.ZCmpCaps & D3DPCMPCAPS_LESSEQUAL);
}

bool ViewerDisplayEnumeration::AcceptVertexProcessingType(VertexProcessingType type)
{
    return type != HARDWARE_VP && type != PURE_HARDWARE_VP;
}
