#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** One thing the window lets a user open, as the keyboard and assistive technology reach it:
    the logo, a strip, or a tile's icon or picture.

    It lies over what it stands for, takes no mouse events (clicks keep landing on the
    component below, as they always have) and draws nothing but a focus outline, and that only
    while focus came from the keyboard or assistive technology: a mouse user sees the window
    exactly as without it. Enter, Space and the accessibility press action call onPress.
*/
class ActionComponent final : public juce::Component
{
public:
    ActionComponent (const juce::String& title, juce::AccessibilityRole role, std::function<void()> onPressToUse);
    ~ActionComponent() override;

    void press();
    bool isOutlined() const noexcept { return outlined; }

    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    /** Called whenever it gains the focus, however that came. */
    std::function<void()> onFocusGained;

    static constexpr juce::uint32 outlineColour = 0xff2f7cf6;

private:
    juce::AccessibilityRole role;
    std::function<void()> onPress;
    bool outlined = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ActionComponent)
};
