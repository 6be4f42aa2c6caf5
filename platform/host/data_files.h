// The program's own data files, wherever the program was started from: beside the executable
// in the build folder (bin/../Data), in the installed data folder (bin/../share/morlith/Data,
// so that a relocated install still finds it), then in the current folder.
#pragma once

#include <string>

namespace host
{

// The first of the places above that holds the file named relative to them in the Windows
// manner ("Data\US Ranger.x"): the name appended to the place, or the name as given when it
// is in the current folder or nowhere (so a failure still names it as designed).
std::string FindDataFile(const char* name);

// The folder of the running executable, or "" when it cannot be told.
std::string ExecutableFolder();
// Stands in for the executable's folder from now on ("": none, only the current folder is
// searched; null: the real one again); for tests, whose programs are not the viewer.
void SetExecutableFolder(const char* folder);

} // namespace host
