/* Asks a top-level window to repaint itself: wine-repaint.exe TITLE [EVERY_MS]

   JUCE 7 on Windows paints what it has invalidated only on the display's vertical blank,
   which it waits for with IDXGIOutput::WaitForVBlank; Wine 8 has no such wait, so under
   Wine a JUCE window shows its first paint only. The Wine tests invalidate the window
   from outside, and the system's WM_PAINT then draws the app's current state.

   With EVERY_MS it stands in for the vertical blank: it repaints every window of that
   title every EVERY_MS milliseconds, waiting for one to appear and for the next one after
   a window has gone, until it is killed. */
#include <stdlib.h>
#include <windows.h>

static BOOL repaint (const wchar_t* title)
{
    HWND window = FindWindowW (NULL, title);
    return window != NULL && RedrawWindow (window, NULL, NULL, RDW_INVALIDATE | RDW_ALLCHILDREN);
}

int wmain (int argc, wchar_t** argv)
{
    if (argc == 2)
        return repaint (argv[1]) ? 0 : 3;

    if (argc != 3)
        return 2;

    const int every = _wtoi (argv[2]);

    if (every <= 0)
        return 2;

    for (;;)
    {
        repaint (argv[1]);
        Sleep ((DWORD) every);
    }
}
