// The names the settings dialog shows for formats, device types, multisample types, vertex
// processing types and present intervals.
#pragma once

#include "display/display_settings.h"

// The D3DFORMAT enumerator name, or "Unknown format".
const char* FormatName(D3DFORMAT format);
const char* DeviceTypeName(D3DDEVTYPE deviceType);
const char* MultisampleTypeName(D3DMULTISAMPLE_TYPE multisampleType);
const char* VertexProcessingTypeName(VertexProcessingType vertexProcessingType);
const char* PresentIntervalName(UINT presentInterval);
