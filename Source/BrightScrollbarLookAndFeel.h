#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The framework's look in every respect but the scrollbar, which is flat and square: a light
    grey track and a mid-grey thumb, with no hover or pressed look, to sit on the white list.
*/
class BrightScrollbarLookAndFeel final : public juce::LookAndFeel_V4
{
public:
    void drawScrollbar (juce::Graphics& g,
                        juce::ScrollBar& scrollbar,
                        int x,
                        int y,
                        int width,
                        int height,
                        bool isScrollbarVertical,
                        int thumbStartPosition,
                        int thumbSize,
                        bool isMouseOver,
                        bool isMouseDown) override;
};
