#include "BrowserLauncher.h"

#include <juce_events/juce_events.h>

#if JUCE_LINUX || JUCE_BSD
 #include <fcntl.h>
 #include <signal.h>
 #include <spawn.h>
 #include <sys/wait.h>
 #include <unistd.h>

 #include <string>
#endif

namespace
{
    bool isControlCharacter (juce::juce_wchar c)
    {
        // C0 and C1 controls and DEL: line breaks and escapes have no place in an address.
        return c < 0x20 || (c >= 0x7f && c <= 0x9f);
    }

    /** Unicode's white space that is no control character, whatever the C library's locale. */
    bool isBlank (juce::juce_wchar c)
    {
        return c == 0x20 || c == 0xa0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200a)
            || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f || c == 0x3000;
    }

    /** What a browser percent-encodes in an address it is handed, beside blanks: quotes and
        brackets, which could end the address inside a command line (on Windows the browser's
        own puts it between quotes), and everything beyond ASCII. */
    bool isEncodedByBrowsers (juce::juce_wchar c)
    {
        return isBlank (c) || c > 0x7e || juce::String ("\"<>`{}").containsChar (c);
    }

    /** As a browser sends the text: each such character as %XX of its UTF-8. */
    juce::String encodedAsBrowsersSend (const juce::String& text)
    {
        juce::String encoded;

        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        {
            const auto c = *p;

            if (! isEncodedByBrowsers (c))
            {
                encoded += juce::String::charToString (c);
                continue;
            }

            char utf8[8] {};
            const auto length = juce::CharPointer_UTF8 (utf8).getBytesRequiredFor (c);
            juce::CharPointer_UTF8 (utf8).write (c);

            for (size_t i = 0; i < length; ++i)
                encoded << "%" << juce::String::toHexString ((int) (juce::uint8) utf8[i]).toUpperCase().paddedLeft ('0', 2);
        }

        return encoded;
    }

    bool hasHost (const juce::String& authority)
    {
        auto hostAndPort = authority.fromLastOccurrenceOf ("@", false, false);

        if (hostAndPort.startsWithChar ('['))
            return hostAndPort.indexOfChar (']') > 1;

        return hostAndPort.upToFirstOccurrenceOf (":", false, false).isNotEmpty();
    }

    /** Every recipient before the headers is a name at a host. */
    bool hasMailRecipients (const juce::String& recipients)
    {
        if (recipients.isEmpty())
            return false;

        for (const auto& recipient : juce::StringArray::fromTokens (recipients, ",", {}))
        {
            const auto at = recipient.lastIndexOfChar ('@');
            const auto host = recipient.substring (at + 1);

            if (at <= 0 || host.isEmpty() || host.containsChar ('/'))
                return false;
        }

        return true;
    }

    juce::String normaliseWebAddress (const juce::String& scheme, const juce::String& rest)
    {
        if (! rest.startsWith ("//"))
            return {};

        const auto authorityEnd = rest.indexOfAnyOf ("/?#", 2);
        const auto authority = authorityEnd < 0 ? rest.substring (2) : rest.substring (2, authorityEnd);

        // A host cannot hold blanks, quotes or brackets, encoded or not: such an address goes
        // nowhere. Beyond ASCII it may (the browser converts the name), so the host stays as it is.
        for (auto p = authority.getCharPointer(); ! p.isEmpty(); ++p)
            if (isEncodedByBrowsers (*p) && *p <= 0x7e)
                return {};

        if (! hasHost (authority))
            return {};

        return scheme + "://" + authority + encodedAsBrowsersSend (rest.substring (2 + authority.length()));
    }

    juce::String normaliseMailAddress (const juce::String& scheme, const juce::String& rest)
    {
        if (! hasMailRecipients (rest.upToFirstOccurrenceOf ("?", false, false).trim()))
            return {};

        return scheme + ":" + encodedAsBrowsersSend (rest);
    }

   #if JUCE_LINUX || JUCE_BSD
    /** Collects the exit status of each xdg-open it is given, so none is left as a zombie.
        Polls on the message thread while any is outstanding. Holds plain process ids, and is
        deleted at shutdown without waiting: a helper that hangs never holds up quitting.
    */
    class HelperProcessReaper final : public juce::DeletedAtShutdown,
                                      private juce::Timer
    {
    public:
        HelperProcessReaper() = default;

        ~HelperProcessReaper() override
        {
            stopTimer();
            clearSingletonInstance();
        }

        void add (pid_t pid)
        {
            const juce::ScopedLock sl (lock);
            outstanding.add (pid);

            if (! isTimerRunning())
                startTimer (pollIntervalMs);
        }

        JUCE_DECLARE_SINGLETON (HelperProcessReaper, false)

    private:
        static constexpr int pollIntervalMs = 200;

        void timerCallback() override
        {
            const juce::ScopedLock sl (lock);

            for (int i = outstanding.size(); --i >= 0;)
            {
                int status = 0;
                auto result = waitpid (outstanding.getUnchecked (i), &status, WNOHANG);

                // Below zero without EINTR means someone else collected it already.
                if (result > 0 || (result < 0 && errno != EINTR))
                    outstanding.remove (i);
            }

            if (outstanding.isEmpty())
                stopTimer();
        }

        juce::CriticalSection lock;
        juce::Array<pid_t> outstanding;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HelperProcessReaper)
    };

    JUCE_IMPLEMENT_SINGLETON (HelperProcessReaper)

    /** How xdg-open is started: the browser it starts may outlive us, so it gets no terminal
        input, writes nowhere, holds none of our descriptors and sits in its own session.
    */
    struct SpawnSettings
    {
        SpawnSettings()
            : actionsMade (posix_spawn_file_actions_init (&actions) == 0)
            , attributesMade (posix_spawnattr_init (&attributes) == 0)
            , ready (actionsMade && attributesMade && configure())
        {
        }

        ~SpawnSettings()
        {
            if (attributesMade)
                posix_spawnattr_destroy (&attributes);

            if (actionsMade)
                posix_spawn_file_actions_destroy (&actions);
        }

        bool configure()
        {
            if (posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0) != 0
                || posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0) != 0
                || posix_spawn_file_actions_adddup2 (&actions, 1, 2) != 0)
                return false;

           #if defined (__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
            if (posix_spawn_file_actions_addclosefrom_np (&actions, 3) != 0)
                return false;
           #endif

            // Ignored signals stay ignored across exec, and libcurl ignores SIGPIPE while it works.
            sigset_t defaults, mask;
            sigemptyset (&defaults);
            sigemptyset (&mask);

            for (auto sig : { SIGPIPE, SIGCHLD, SIGHUP, SIGINT, SIGQUIT, SIGTERM })
                sigaddset (&defaults, sig);

            int flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
           #ifdef POSIX_SPAWN_SETSID
            flags |= POSIX_SPAWN_SETSID;
           #endif

            return posix_spawnattr_setsigdefault (&attributes, &defaults) == 0
                && posix_spawnattr_setsigmask (&attributes, &mask) == 0
                && posix_spawnattr_setflags (&attributes, (short) flags) == 0;
        }

        posix_spawn_file_actions_t actions;
        posix_spawnattr_t attributes;
        const bool actionsMade, attributesMade, ready;

        JUCE_DECLARE_NON_COPYABLE (SpawnSettings)
    };

    bool launchXdgOpen (const juce::String& address)
    {
        SpawnSettings settings;

        if (! settings.ready)
            return false;

        std::string program ("xdg-open"), argument (address.toStdString());
        char* argv[] = { program.data(), argument.data(), nullptr };
        pid_t pid = 0;

        if (posix_spawnp (&pid, program.c_str(), &settings.actions, &settings.attributes, argv, environ) != 0)
            return false;

        HelperProcessReaper::getInstance()->add (pid);
        return true;
    }
   #endif
}

juce::String normaliseBrowserAddress (const juce::String& address)
{
    for (auto p = address.getCharPointer(); ! p.isEmpty(); ++p)
        if (isControlCharacter (*p))
            return {};

    // A browser drops the spaces around an address and encodes the ones inside it.
    auto text = address.trimCharactersAtStart (" ").trimCharactersAtEnd (" ");

    // A bare name@host is a mail address, as the framework's own launcher takes it.
    if (text.containsChar ('@') && ! text.containsChar (':'))
        text = "mailto:" + text;

    const auto colon = text.indexOfChar (':');

    if (colon <= 0)
        return {};

    const auto scheme = text.substring (0, colon), rest = text.substring (colon + 1);

    if (scheme.equalsIgnoreCase ("http") || scheme.equalsIgnoreCase ("https"))
        return normaliseWebAddress (scheme, rest);

    if (scheme.equalsIgnoreCase ("mailto"))
        return normaliseMailAddress (scheme, rest);

    return {};
}

bool openWebAddress (const juce::String& address)
{
    const auto normalised = normaliseBrowserAddress (address);

    if (normalised.isEmpty() || (shellLimitsAddressLength && normalised.length() > maxShellAddressLength))
        return false;

   #if JUCE_LINUX || JUCE_BSD
    // Not URL::launchInDefaultBrowser: it puts the address into a /bin/sh command line.
    return launchXdgOpen (normalised);
   #else
    // What URL::launchInDefaultBrowser does for an address with a scheme; the check above
    // keeps local paths and programs away from ShellExecute.
    return juce::Process::openDocument (normalised, {});
   #endif
}

bool openInBrowser (const juce::URL& url)
{
    return openWebAddress (url.toString (true));
}
