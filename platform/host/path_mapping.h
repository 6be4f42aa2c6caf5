// Files named in the Windows manner ("Data\US Ranger.x", texture names written on Windows) are
// mapped here to the files of this system: backslashes become slashes, and a path component
// that does not exist as written is looked up in its folder without regard to case. Every file
// the platform layer opens goes through MapPath.
#pragma once

#include <string>

namespace host
{

// The host path for a Windows-style path. Components that exist as written are kept; one that
// does not is replaced by the folder's entry that equals it ignoring case (the first in name
// order when several do); once a component cannot be found, the rest is kept as written.
// A null path maps to "".
std::string MapPath(const char* path);

} // namespace host
