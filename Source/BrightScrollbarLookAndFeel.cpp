/*
 * Draws the scrollbar in place of LookAndFeel_V4's. It fills the whole area as a light grey track,
 * then, when there is a thumb, draws a flat mid-grey rectangle across the track's full breadth,
 * thumbSize pixels long from thumbStartPosition. The scrollbar and the mouse state are ignored.
 */
#include "BrightScrollbarLookAndFeel.h"

void BrightScrollbarLookAndFeel::drawScrollbar (juce::Graphics& g,
                                                juce::ScrollBar&,
                                                int x,
                                                int y,
                                                int width,
                                                int height,
                                                bool isScrollbarVertical,
                                                int thumbStartPosition,
                                                int thumbSize,
                                                bool,
                                                bool)
{
    g.fillAll (juce::Colour::fromString ("FFECECEC"));

    // With no thumb, only the track is shown.
    if (thumbSize < 1)
        return;

    g.setColour (juce::Colour (0xff808080));

    if (isScrollbarVertical)
        g.fillRect (x, thumbStartPosition, width, thumbSize);
    else
        g.fillRect (thumbStartPosition, y, thumbSize, height);
}
