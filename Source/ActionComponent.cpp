/*
 * An invisible overlay that turns keyboard and assistive-technology presses into a callback.
 * Enter, Space and the accessibility press action all go through press(), which calls onPress only
 * if one was given. Focus gain and loss set the outlined flag that paint reads, so the ring shows
 * only while it holds focus.
 */
#include "ActionComponent.h"

ActionComponent::ActionComponent (const juce::String& title, juce::AccessibilityRole roleToUse, std::function<void()> onPressToUse)
    : role (roleToUse),
      onPress (std::move (onPressToUse))
{
    setTitle (title);
    setWantsKeyboardFocus (true);
    // Clicks must not take focus, or a mouse user would see the outline.
    setMouseClickGrabsKeyboardFocus (false);
    // Neither this component nor its children take clicks, so they reach the component beneath.
    setInterceptsMouseClicks (false, false);
    setOpaque (false);
}

ActionComponent::~ActionComponent() = default;

void ActionComponent::press()
{
    if (onPress != nullptr)
        onPress();
}

void ActionComponent::paint (juce::Graphics& g)
{
    if (! outlined)
        return;

    // Two rings, so the outline shows on light and dark pictures alike.
    const auto bounds = getLocalBounds();
    g.setColour (juce::Colour (outlineColour));
    g.drawRect (bounds, 2);
    g.setColour (juce::Colour (0xffffffff));
    // Drawn inside the 2-pixel coloured ring.
    g.drawRect (bounds.reduced (2), 1);
}

bool ActionComponent::keyPressed (const juce::KeyPress& key)
{
    if (key.isKeyCode (juce::KeyPress::returnKey) || key.isKeyCode (juce::KeyPress::spaceKey))
    {
        press();
        return true;
    }

    // Other keys go on to the parent.
    return false;
}

void ActionComponent::focusGained (FocusChangeType)
{
    // Mouse clicks never reach this component, so any focus it gets came from the keyboard
    // or from assistive technology.
    outlined = true;
    repaint();

    if (onFocusGained != nullptr)
        onFocusGained();
}

void ActionComponent::focusLost (FocusChangeType)
{
    outlined = false;
    repaint();
}

std::unique_ptr<juce::AccessibilityHandler> ActionComponent::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this,
                                                         role,
                                                         juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press,
                                                                                                 [this] { press(); }));
}
