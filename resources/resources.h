// The program's resources as data: menu 101, icon 102, dialog 103 and the string table, in the
// window layer's record formats. InstallResources hands them to the window layer.
#pragma once

#include "platform/win32/win32_resources.h"
#include "resources/resource_ids.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace resources
{

// The records are the window layer's; the program's resources are data in its formats.
using win32::DialogControl;
using win32::DialogTemplate;
using win32::IconImage;
using win32::MenuEntry;

struct StringEntry
{
    unsigned id;
    const char* text;
};

// The resource with the id, or an empty span / null when there is none.
std::span<const MenuEntry> FindMenu(int id);
const DialogTemplate* FindDialog(int id);
const IconImage* FindIcon(int id);
// The string table's text for the id, or null.
const char* FindString(unsigned id);
std::span<const StringEntry> StringTable();

// Installs these resources in the window layer; a program calls it once before it makes windows.
void InstallResources();

} // namespace resources
