/* Asks a top-level window to repaint itself: wine-repaint.exe TITLE

   JUCE 7 on Windows paints what it has invalidated only on the display's vertical blank,
   which it waits for with IDXGIOutput::WaitForVBlank; Wine 8 has no such wait, so under
   Wine a JUCE window shows its first paint only. The smoke test invalidates the window
   from outside, and the system's WM_PAINT then draws the app's current state. */
#include <windows.h>

int wmain (int argc, wchar_t** argv)
{
    if (argc != 2)
        return 2;

    HWND window = FindWindowW (NULL, argv[1]);

    if (window == NULL)
        return 3;

    return RedrawWindow (window, NULL, NULL, RDW_INVALIDATE | RDW_ALLCHILDREN) ? 0 : 1;
}
