#include <juce_gui_basics/juce_gui_basics.h>

#include <benchmark/benchmark.h>

// Components, fonts and images need JUCE's GUI side set up, which benchmark_main would not do.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
