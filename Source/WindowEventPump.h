#pragma once

/** Hands the framework any window-system events that wait in its queue unseen.

    On X11 the framework reads events when the display's connection becomes readable; events
    that its own painting has already pulled into Xlib's queue wait there until something else
    arrives. A window that repaints nothing while idle could so leave a close request waiting
    for good. Called from a timer, this dispatches such events within a tick. Elsewhere, and
    with no display, it does nothing.
*/
void dispatchQueuedWindowEvents();
