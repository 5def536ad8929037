#include "ServerSetting.h"

// Nothing listens on the discard port, so a window content built here finds no catalogue and
// only paints what the benchmark hands it.
juce::String getServerAddress()
{
    return "http://127.0.0.1:9";
}

juce::String getExtraCertificateAuthorityFile()
{
    return {};
}
