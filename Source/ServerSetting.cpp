/*
 * Returns the server address and the extra certificate authority file, both fixed by build macros;
 * compiling fails when either is undefined.
 */
#include "ServerSetting.h"

#ifndef BREVANE_SERVER_ADDRESS
 #error "BREVANE_SERVER_ADDRESS must be defined by the build"
#endif

#ifndef BREVANE_EXTRA_AUTHORITY
 #error "BREVANE_EXTRA_AUTHORITY must be defined by the build (empty for the real app)"
#endif

juce::String getServerAddress()
{
    return BREVANE_SERVER_ADDRESS;
}

juce::String getExtraCertificateAuthorityFile()
{
    return BREVANE_EXTRA_AUTHORITY;
}
