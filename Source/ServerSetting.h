#pragma once

#include <juce_core/juce_core.h>

/** The maker's web server, fixed when the executable is built: scheme and host with an
    optional port, no path. Defined once per executable, so that the loopback build for the
    end-to-end tests shares every other object with the real one.
*/
juce::String getServerAddress();

/** A certificate authority file trusted besides the system's, fixed when the executable is
    built: empty in the real app; the loopback and test builds trust a throw-away authority
    made at test time, so they can fetch over HTTPS from loopback servers. */
juce::String getExtraCertificateAuthorityFile();

/** The catalogue document on the maker's server. */
juce::URL getCatalogueURL();

/** The maker's home page. */
juce::URL getHomePageURL();
