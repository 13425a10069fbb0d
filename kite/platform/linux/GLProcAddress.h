#pragma once

namespace kite {

// The entry point of a GL extension function by name, from the EGL of the current
// process (its entry points dispatch to the current context, EGL or GLX alike); null when
// the GL library does not know it. Whether the current context may call it is a matter of
// its extension string. Any thread.
void* getGLProcAddress(const char* name);

// Prints "OpenGL error 0x%04X in <method> <line>" to standard output when the current
// context has an error to report (the surface view's checks after set-up and resizing).
void checkGLError(const char* method, int line);

}  // namespace kite
