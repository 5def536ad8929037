#include "ServerSetting.h"

// Nothing listens on the discard port, so a component built in a test finds no catalogue
// unless the test hands it one.
juce::String getServerAddress()
{
    return "http://127.0.0.1:9";
}

// The authority the tests' HTTPS servers are signed by (TestServer.h makes it at test time).
juce::String getExtraCertificateAuthorityFile()
{
    return juce::String (BREVANE_TEST_AUTHORITY_DIR) + "/authority.pem";
}
