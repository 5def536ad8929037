/*
 * Builds the catalogue and home page URLs from the server address.
 */
#include "ServerSetting.h"

juce::URL getCatalogueURL()
{
    return juce::URL (getServerAddress() + "/brevane-installer-json");
}

juce::URL getHomePageURL()
{
    return juce::URL (getServerAddress());
}
