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
                              true)
        {
            // The native title bar re-creates the X window: give it the opening size first. Created
            // at JUCE's default 128 by 128 and resized later, it could read its old size back from
            // a busy window manager and settle at the minimum size instead.
            centreWithSize (1280, 720);
            setUsingNativeTitleBar (true);
            setContentOwned (new MainComponent(), false);
            setResizable (true, true);
            setResizeLimits (300, 200, 9999, 9999);
            // Sized before the ratio is fixed: JUCE's Windows peer applies the constrainer to
            // programmatic moves too, which would open the window at 1280 by 832.
            centreWithSize (1280, 720);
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
