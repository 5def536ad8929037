#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

#if JUCE_WINDOWS
 #include <windows.h>
 #include <wincrypt.h>
#endif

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

#if JUCE_WINDOWS
/** The Windows transport trusts the system's store only: the test servers' throw-away
    authority goes into the machine's roots (under Wine, of a prefix made for the run). */
static bool trustTestAuthority()
{
    const auto pem = juce::File (juce::String (BREVANE_TEST_AUTHORITY_DIR) + "/authority.pem").loadFileAsString().toStdString();
    DWORD size = 0;

    if (pem.empty() || ! CryptStringToBinaryA (pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr))
        return false;

    juce::HeapBlock<BYTE> der (size);

    if (! CryptStringToBinaryA (pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, der, &size, nullptr, nullptr))
        return false;

    auto* store = CertOpenStore (CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root");

    if (store == nullptr)
        return false;

    const auto added = CertAddEncodedCertificateToStore (store, X509_ASN_ENCODING, der, size, CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
    CertCloseStore (store, 0);
    return added != FALSE;
}
#endif

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

   #if JUCE_WINDOWS
    if (! trustTestAuthority())
        std::cerr << "could not trust the test authority: the HTTPS tests will fail" << std::endl;
   #elif ! BREVANE_WINDOW_TESTS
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
