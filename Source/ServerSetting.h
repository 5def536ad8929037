#pragma once

#include <juce_core/juce_core.h>

/** The maker's web server, fixed when the executable is built: scheme and host with an
    optional port, no path. Defined once per executable, so that the loopback build for the
    end-to-end tests shares every other object with the real one.
*/
juce::String getServerAddress();

/** The catalogue document on the maker's server. */
juce::URL getCatalogueURL();

/** The maker's home page. */
juce::URL getHomePageURL();
