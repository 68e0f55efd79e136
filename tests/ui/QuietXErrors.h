#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX
 #include <dlfcn.h>
#endif

namespace velmarr::testing
{

/** JUCE's desktop windows send requests that an X server without a window
    manager refuses (a property named by an atom that does not exist there).
    The application ignores such errors through JUCE's handler; a test program
    has none, and Xlib's default handler would end it. Call before a test puts
    a window on the desktop.
*/
inline void ignoreXErrorsLikeTheApplication()
{
#if JUCE_LINUX
    juce::Desktop::getInstance().getDisplays(); // opens the display, loading the X library

    using ErrorHandler = int (*) (void*, void*);
    using SetErrorHandler = ErrorHandler (*) (ErrorHandler);

    if (auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD))
        if (auto set = reinterpret_cast<SetErrorHandler> (dlsym (x11, "XSetErrorHandler")))
            set ([] (void*, void*) { return 0; });
#endif
}

} // namespace velmarr::testing
