#pragma once

#include <string>

// The general pasteboard: the desktop's clipboard while the game has a window, a store of
// the shell's own when it runs headless (or before there is a GL view). Main thread.
namespace shell {

void setPasteboardString(const std::string& text);
// The text last put there (the desktop's clipboard: whatever it holds now), "" when none.
std::string pasteboardString();

}  // namespace shell
