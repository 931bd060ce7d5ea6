// The remote ports a user lists for the window: a text file beside Config.ini, one
// tcp://HOST:PORT or rfc2217://HOST:PORT a line. They cannot be found by looking, as the
// computer's own ports are, so the user names them once there.
#pragma once

#include <string>
#include <vector>

namespace links {

inline constexpr const char* kRemotePortsFileName = "RemotePorts.txt";

// The file's place: the folder of the Config.ini in use (the working directory, or the user's
// configuration folder with --user-config).
std::string RemotePortsFileBeside(const std::string& configIniPath);

// The sound remote port names the file lists, in its order, each once. Blank lines and lines
// starting with # are skipped, blanks around a name dropped; a line that names no remote port
// is left out, so it can never be opened as a local path. No file: none.
std::vector<std::string> ReadRemotePortsFile(const std::string& path);

}  // namespace links
