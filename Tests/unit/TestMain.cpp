#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

namespace
{
    /** Turns every JUCE assertion (a look-and-feel deleted while in use, a leaked object, a
        message posted from the wrong place...) into a failure of the test that caused it. */
    class AssertionsFailTests final : public juce::Logger
    {
    public:
        void logMessage (const juce::String& message) override
        {
            std::cerr << message << std::endl;

            if (message.startsWith ("JUCE Assertion failure"))
                ADD_FAILURE() << message;
        }
    };
}

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

   #if ! JUCE_WINDOWS
    // Components are tested without a window. JUCE falls back to display :0 when DISPLAY is
    // empty, which may be an end-to-end test's Xvfb that vanishes mid-run: name one that
    // never exists instead.
    setenv ("DISPLAY", ":65535", 1);
   #endif

    AssertionsFailTests logger;
    juce::Logger::setCurrentLogger (&logger);

    int result = 0;

    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }

    juce::Logger::setCurrentLogger (nullptr);
    return result;
}
