#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// Opens web addresses with the desktop's handler. Only http and https addresses are opened,
// by starting `xdg-open` with an argument vector (no shell in between), the user's
// environment and the default action for SIGXFSZ, even in a process that ignores it; every
// other scheme is logged and left alone. Local files reach it only as HTML pages the web page
// screen has checked (WebPage.h). One thread for the process waits for every program started
// here, so that none stays a zombie; it is started before the first program, and while it
// cannot be (the process limit reached) no program is started. Main thread.
namespace shell {

// Starts a program with its argument vector (argv[0] is the program, looked up in PATH)
// and answers whether it started. Tests put their own in place of the real one.
using ProgramLauncher = std::function<bool(const std::vector<std::string>& argv)>;

// Answers whether the address was handed to the launcher.
bool openURL(const std::string& address);

// Hands an HTML file (an absolute path, so that no name reads as an option) to `xdg-open`
// as it is; the caller has checked that it is one. Answers whether the program started.
bool openPageFile(const std::string& absolutePath);

// Replaces the launcher; an empty function restores the real one (posix_spawnp).
void setProgramLauncher(ProgramLauncher launcher);

// Whether the address starts with "http://" or "https://" (scheme in any case).
bool isWebAddress(const std::string& address);

}  // namespace shell
