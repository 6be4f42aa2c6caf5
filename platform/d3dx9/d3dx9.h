// Everything the program uses of D3DX 9: mathematics, meshes, .x loading, skinning, animation
// and texture loading.
#pragma once

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/d3dx9anim.h"
#include "platform/d3dx9/d3dx9anim_controller.h"
#include "platform/d3dx9/d3dx9math.h"
#include "platform/d3dx9/d3dx9mesh.h"
#include "platform/d3dx9/d3dx9skin.h"
#include "platform/d3dx9/d3dx9tex.h"
