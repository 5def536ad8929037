// Before the X headers, whose macros (None, Bool) clash with its names.
#include <gtest/gtest.h>

// The framework's X11 classes are declared only when it is asked to include the X headers.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "../unit/MainComponentTestAccess.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
    class RecordingWindow final : public juce::DocumentWindow
    {
    public:
        RecordingWindow()
            : DocumentWindow ("Queued events", juce::Colours::black, allButtons)
        {
            setUsingNativeTitleBar (true);
            setContentOwned (new MainComponent (noCatalogue), true);
        }

        void closeButtonPressed() override
        {
            closedAt = juce::Time::getMillisecondCounterHiRes();
        }

        MainComponent& getMainComponent()   { return *dynamic_cast<MainComponent*> (getContentComponent()); }

        double closedAt = 0.0;
    };

    juce::Image filled (juce::Colour colour, int w, int h)
    {
        juce::Image image (juce::Image::RGB, w, h, false);
        image.clear (image.getBounds(), colour);
        return image;
    }

    /** A catalogue whose every picture arrived: between rotations the window repaints nothing. */
    LoadedCatalogue everyPictureShown()
    {
        LoadedCatalogue catalogue { std::make_shared<BannerList>(), std::make_shared<BannerList>(), std::make_shared<PluginList>() };
        catalogue.loadedBanners->add (new BannerInfo { {}, {}, filled (juce::Colours::darkblue, 1920, 400) });
        catalogue.loadedFooters->add (new BannerInfo { {}, {}, filled (juce::Colours::darkgreen, 1920, 300) });

        for (int i = 0; i < 4; ++i)
            catalogue.loadedPlugins->add (new PluginInfo { "Plug-in " + juce::String (i), "Described.", {},
                                                           filled (juce::Colours::orange, 60, 60), {}, {}, {} });

        return catalogue;
    }

    /** Asks the window to close as a window manager does, then waits for the server as the
        framework's own painting does: the request lands in Xlib's queue, and the connection,
        already read, gives the event loop nothing to wake for. */
    void leaveACloseRequestInXlibsQueue (juce::ComponentPeer& peer)
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        auto* display = juce::XWindowSystem::getInstance()->getDisplay();
        auto* x11 = juce::X11Symbols::getInstance();
        const auto window = (::Window) peer.getNativeHandle();

        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = x11->xInternAtom (display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = (long) x11->xInternAtom (display, "WM_DELETE_WINDOW", False);
        event.xclient.data.l[1] = CurrentTime;

        x11->xSendEvent (display, window, False, NoEventMask, &event);
        x11->xSync (display, False);
        ASSERT_GT (x11->xEventsQueued (display, QueuedAlready), 0);
    }
}

TEST (QueuedWindowEvents, ACloseRequestWaitingInXlibsQueueReachesAnIdleWindow)
{
    // The bound the end-to-end tests hold a whole quit to.
    constexpr double closeWithinMs = 1500.0;

    RecordingWindow window;
    window.centreWithSize (1280, 720);
    window.setVisible (true);
    MainComponentTestAccess::applyCatalogue (window.getMainComponent(), everyPictureShown());

    // Mapped, exposed and painted: from here on the idle window has nothing to do.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1000);
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);
    ASSERT_EQ (window.closedAt, 0.0);

    leaveACloseRequestInXlibsQueue (*peer);
    const auto asked = juce::Time::getMillisecondCounterHiRes();

    while (window.closedAt == 0.0 && juce::Time::getMillisecondCounterHiRes() - asked < 2 * closeWithinMs)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    ASSERT_GT (window.closedAt, 0.0) << "the close request was never handled";
    EXPECT_LT (window.closedAt - asked, closeWithinMs);
}
