#pragma once

namespace kite {

// The entry point of a GL extension function by name, from the EGL of the current
// process (its entry points dispatch to the current context, EGL or GLX alike); null when
// the GL library does not know it. Whether the current context may call it is a matter of
// its extension string. Any thread.
void* getGLProcAddress(const char* name);

}  // namespace kite
