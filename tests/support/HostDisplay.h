#pragma once

// What a host does before it shows plug-in windows on an X display. The framework leaves X's
// error handling to the application when it is not one itself (as in a plug-in, or a test
// program), and Xlib's default handler ends the process on harmless errors, such as a window
// property naming an atom that no window manager has created (there is none under Xvfb).

#include <dlfcn.h>

#include <cstdlib>

/** True when a display is there to open windows on. */
inline bool hasDisplay()
{
    return std::getenv ("DISPLAY") != nullptr;
}

/** Installs an X error handler that ignores errors, once per process; call it before the first
    window is created. */
inline void tolerateXErrors()
{
    static const bool installed = [] {
        // The same library the framework loads, so both talk to one Xlib.
        auto* xlib = dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);

        if (xlib == nullptr)
            return false;

        using ErrorHandler = int (*) (void*, void*);
        using SetErrorHandler = ErrorHandler (*) (ErrorHandler);

        if (auto set = reinterpret_cast<SetErrorHandler> (dlsym (xlib, "XSetErrorHandler")))
        {
            set ([] (void*, void*) { return 0; });
            return true;
        }

        return false;
    }();

    (void) installed;
}
