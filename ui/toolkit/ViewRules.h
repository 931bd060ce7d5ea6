// Rules every view of the window follows the same way, kept here so the Qt view and the
// Windows view cannot drift apart.
#pragma once

#include <functional>
#include <string>

namespace tk {

// The title of the error box: the executable's file name (after the last / or \) up to its
// first dot, every character after the first in lower case ("PP_Conf.exe" gives "Pp_conf",
// "pp_conf" stays "pp_conf"). UTF-8.
std::string ApplicationTitle(const std::string& executablePath);

// The largest pixel size from `designed` down to `smallest` at which widthAt(size) keeps to
// `room`; `smallest` when none does. A label with a room shows a wider text smaller rather
// than running into its neighbour.
int FitPixelSize(int designed, int smallest, int room, const std::function<int(int pixelSize)>& widthAt);

}  // namespace tk
