// A bare JUCE window the size of the app's, for the end-to-end script's idle reference: with
// the argument "repaint" its white content repaints whole every 200 ms, as the app's does;
// without, nothing repaints at all. What these cost is the framework's share of the app's idle.

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
    class WhiteContent final : public juce::Component,
                               private juce::Timer
    {
    public:
        explicit WhiteContent (bool repaintEveryTick)
        {
            setSize (1280, 720);

            if (repaintEveryTick)
                startTimer (200);
        }

        void paint (juce::Graphics& g) override
        {
            g.fillAll (juce::Colours::white);
        }

    private:
        void timerCallback() override
        {
            repaint();
        }

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WhiteContent)
    };

    class IdleFloorApplication final : public juce::JUCEApplication
    {
    public:
        const juce::String getApplicationName() override     { return "Brevane Idle Floor"; }
        const juce::String getApplicationVersion() override  { return "1.0.0"; }
        bool moreThanOneInstanceAllowed() override           { return true; }

        void initialise (const juce::String& commandLine) override
        {
            window = std::make_unique<juce::DocumentWindow> (getApplicationName(), juce::Colours::white,
                                                             juce::DocumentWindow::allButtons, true);
            window->setUsingNativeTitleBar (true);
            window->setContentOwned (new WhiteContent (commandLine.contains ("repaint")), true);
            window->centreWithSize (1280, 720);
            window->setVisible (true);
        }

        void shutdown() override
        {
            window = nullptr;
        }

    private:
        std::unique_ptr<juce::DocumentWindow> window;
    };
}

START_JUCE_APPLICATION (IdleFloorApplication)
