#include "MainComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

class BrevaneApplication final : public juce::JUCEApplication
{
public:
    BrevaneApplication() = default;

    const juce::String getApplicationName() override       { return "Brevane Installer"; }
    const juce::String getApplicationVersion() override    { return "1.0.0"; }
    bool moreThanOneInstanceAllowed() override             { return true; }

    void initialise (const juce::String&) override
    {
        mainWindow = std::make_unique<MainWindow> (getApplicationName());
    }

    void shutdown() override
    {
        // The content stops its loader before it goes, which may take a moment: the window
        // leaves the screen first so closing feels instant.
        if (mainWindow != nullptr)
            mainWindow->setVisible (false);

        mainWindow = nullptr;
    }

    void systemRequestedQuit() override
    {
        quit();
    }

    void anotherInstanceStarted (const juce::String&) override {}

    class MainWindow final : public juce::DocumentWindow
    {
    public:
        explicit MainWindow (const juce::String& name)
            : DocumentWindow (name,
                              juce::Desktop::getInstance().getDefaultLookAndFeel()
                                  .findColour (juce::ResizableWindow::backgroundColourId),
                              DocumentWindow::allButtons,
                              false)
        {
            // Every property is set before the window reaches the desktop: JUCE 7 re-creates a
            // desktop window for the title bar and for resizability, and shows it on the way,
            // so a window added first would appear once and then again.
            setUsingNativeTitleBar (true);
            setContentOwned (new MainComponent(), false);
            // The content takes the keyboard focus when the window is activated, so the first
            // Tab already moves through its actions.
            setWantsKeyboardFocus (false);
            setResizable (true, true);
            setResizeLimits (300, 200, 9999, 9999);
            centreWithSize (1280, 720);
            addToDesktop();

            // Sized before the ratio is fixed: JUCE's Windows peer applies the constrainer to
            // programmatic moves too, which would open the window at 1280 by 832.
            getConstrainer()->setFixedAspectRatio (1.5);
            setVisible (true);
        }

        void closeButtonPressed() override
        {
            JUCEApplication::getInstance()->systemRequestedQuit();
        }

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
    };

private:
    std::unique_ptr<MainWindow> mainWindow;
};

START_JUCE_APPLICATION (BrevaneApplication)
