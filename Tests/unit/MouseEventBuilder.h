#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Builds juce::MouseEvents for calling a component's mouse handlers directly, without a
    window or a real pointer. The event and originating component are the target itself and
    the press happened where the event is, so e.position is in the target's coordinates.

        component.mouseDown (MouseEventBuilder (component).at (10.0f, 20.0f).build());
*/
class MouseEventBuilder final
{
public:
    explicit MouseEventBuilder (juce::Component& targetComponent)
        : target (targetComponent)
    {
    }

    MouseEventBuilder& at (juce::Point<float> newPosition)
    {
        position = newPosition;
        return *this;
    }

    MouseEventBuilder& at (float x, float y) { return at ({ x, y }); }

    MouseEventBuilder& withModifiers (juce::ModifierKeys newModifiers)
    {
        modifiers = newModifiers;
        return *this;
    }

    MouseEventBuilder& withClicks (int newNumberOfClicks)
    {
        numberOfClicks = newNumberOfClicks;
        return *this;
    }

    juce::MouseEvent build() const
    {
        const auto now = juce::Time::getCurrentTime();

        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(),
                                 position,
                                 modifiers,
                                 juce::MouseInputSource::defaultPressure,
                                 juce::MouseInputSource::defaultOrientation,
                                 juce::MouseInputSource::defaultRotation,
                                 juce::MouseInputSource::defaultTiltX,
                                 juce::MouseInputSource::defaultTiltY,
                                 &target,
                                 &target,
                                 now,
                                 position,
                                 now,
                                 numberOfClicks,
                                 false);
    }

private:
    juce::Component& target;
    juce::Point<float> position;
    juce::ModifierKeys modifiers { juce::ModifierKeys::leftButtonModifier };
    int numberOfClicks = 1;
};
