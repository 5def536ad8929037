// The framework's X11 classes are declared only when it is asked to include the X headers.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "WindowEventPump.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX
 #if JUCE_MAJOR_VERSION >= 8
  #include <juce_events/native/juce_EventLoopInternal_linux.h>
 #else
  #include <juce_events/native/juce_linux_EventLoopInternal.h>
 #endif
#endif

void dispatchQueuedWindowEvents()
{
   #if JUCE_LINUX
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();

    if (windowSystem == nullptr || windowSystem->getDisplay() == nullptr)
        return;

    int connection = -1;

    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        auto* display = windowSystem->getDisplay();
        auto* x11 = juce::X11Symbols::getInstance();

        // Only what is already queued: reading the connection stays the event loop's job.
        if (x11->xEventsQueued (display, QueuedAlready) <= 0)
            return;

        connection = x11->xConnectionNumber (display);
    }

    // The same handler the event loop runs when the connection is readable.
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (connection);
   #endif
}
