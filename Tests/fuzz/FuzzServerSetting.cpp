#include "ServerSetting.h"

// The fuzz targets fetch nothing, but the transport in the library they link asks for these.
juce::String getServerAddress()
{
    return "http://127.0.0.1:9";
}

juce::String getExtraCertificateAuthorityFile()
{
    return {};
}
