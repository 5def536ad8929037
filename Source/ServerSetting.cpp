#include "ServerSetting.h"

#ifndef BREVANE_SERVER_ADDRESS
 #error "BREVANE_SERVER_ADDRESS must be defined by the build"
#endif

juce::String getServerAddress()
{
    return BREVANE_SERVER_ADDRESS;
}
