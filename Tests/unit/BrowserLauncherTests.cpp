#include "BrowserLauncher.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace
{
    std::string readBytes (const juce::File& file)
    {
        std::ifstream in (file.getFullPathName().toStdString(), std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        return content.str();
    }

    /** Process id to state letter ('Z' for a zombie) of every child of this process. */
    std::map<int, char> childrenOfThisProcess()
    {
        std::map<int, char> children;
        const auto self = (int) getpid();
        std::error_code error;

        for (const auto& entry : std::filesystem::directory_iterator ("/proc", error))
        {
            auto name = entry.path().filename().string();

            if (name.find_first_not_of ("0123456789") != std::string::npos)
                continue;

            std::ifstream in (entry.path() / "stat");
            std::string stat;
            std::getline (in, stat);

            // The command name may hold spaces and parentheses; the fields after it do not.
            auto close = stat.rfind (')');

            if (close == std::string::npos)
                continue;

            std::istringstream fields (stat.substr (close + 1));
            char state = 0;
            int parent = 0;

            if (fields >> state >> parent && parent == self)
                children[std::stoi (name)] = state;
        }

        return children;
    }

    std::map<int, char> newChildren (const std::map<int, char>& before)
    {
        auto now = childrenOfThisProcess();

        for (const auto& child : before)
            now.erase (child.first);

        return now;
    }

    std::string describe (const std::map<int, char>& children)
    {
        std::string text;

        for (const auto& child : children)
            text += std::to_string (child.first) + " (" + child.second + ") ";

        return text.empty() ? "none" : text;
    }

    /** Runs the message loop until the condition holds; false if it never does. */
    bool dispatchUntil (const std::function<bool()>& done)
    {
        const auto giveUpAt = juce::Time::getMillisecondCounter() + 15000;

        while (! done())
        {
            if (juce::Time::getMillisecondCounter() > giveUpAt)
                return false;

            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        }

        return true;
    }

    void writeScript (const juce::File& file, const juce::String& text)
    {
        // replaceWithText writes CRLF unless told otherwise, which breaks the #! line.
        ASSERT_TRUE (file.replaceWithText (text, false, false, "\n"));
        ASSERT_TRUE (file.setExecutePermission (true));
    }

    struct AddressCase
    {
        juce::String address;
        juce::String opened; // what the browser is handed; empty when refused
        juce::String marker; // a file the text creates if a shell ever sees it
    };

    AddressCase kept (const juce::String& address, const juce::String& marker = {})      { return { address, address, marker }; }
    AddressCase refused (const juce::String& address, const juce::String& marker = {})   { return { address, {}, marker }; }

    AddressCase becomes (const juce::String& address, const juce::String& opened, const juce::String& marker = {})
    {
        return { address, opened, marker };
    }

    /** An xdg-open first on PATH that records each call, its argument count and then each
        argument on a line, in a file of its own.
    */
    class BrowserLauncherTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            // Each test runs in its own process, several at once: the folder name must be unique.
            dir = juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile ("brevane-opener-" + juce::String ((int) getpid()) + "-"
                                     + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
            ASSERT_TRUE (dir.createDirectory());
            // The payloads below name files in this folder and must stay free of blanks.
            ASSERT_FALSE (dir.getFullPathName().containsAnyOf (" \t\n'\"\\$`"));

            writeStub ("record=$(mktemp " + path ("call.XXXXXX") + ")\n"
                       "printf '%s\\n' \"$#\" \"$@\" > \"$record\"\n");

            if (auto* oldPath = std::getenv ("PATH"))
                savedPath = oldPath;

            setenv ("PATH", (dir.getFullPathName() + ":" + savedPath).toRawUTF8(), 1);
            childrenBefore = childrenOfThisProcess();
        }

        void TearDown() override
        {
            setenv ("PATH", savedPath.toRawUTF8(), 1);
            dir.deleteRecursively();
        }

        void writeStub (const juce::String& body)
        {
            writeScript (dir.getChildFile ("xdg-open"), "#!/bin/sh\n" + body);
        }

        juce::String path (const juce::String& name) const
        {
            return dir.getChildFile (name).getFullPathName();
        }

        juce::File marker (const juce::String& name) const { return dir.getChildFile (name); }

        std::multiset<std::string> recordedCalls() const
        {
            std::multiset<std::string> calls;

            for (const auto& file : dir.findChildFiles (juce::File::findFiles, false, "call.*"))
                calls.insert (readBytes (file));

            return calls;
        }

        static std::string expectedCall (const juce::String& address)
        {
            return "1\n" + address.toStdString() + "\n";
        }

        bool waitForHelpersToBeCollected()
        {
            return dispatchUntil ([this] { return newChildren (childrenBefore).empty(); });
        }

        std::vector<AddressCase> addressTable()
        {
            auto evil = dir.getChildFile ("evil");
            writeScript (evil, "#!/bin/sh\ntouch " + path ("ran-evil") + "\n");

            auto touch = [this] (const juce::String& name) { return "touch${IFS}" + path (name); };
            auto encodedTouch = [this] (const juce::String& name) { return "touch$%7BIFS%7D" + path (name); };

            return {
                kept ("https://example.com/"),
                kept ("http://example.com:8080/path/page.html"),
                kept ("https://example.com/search?q=plug&lang=en&x="),
                kept ("https://example.com/page#section-2"),
                kept ("https://example.com/a%20b/%24%28x%29?q=%26%3D"),
                kept ("HTTPS://Example.COM/Mixed"),
                kept ("hTTp://example.com"),
                kept ("https://[::1]:8443/"),
                kept ("https://user:secret@example.com/"),
                becomes (juce::String (juce::CharPointer_UTF8 ("https://b\xc3\xbc" "cher.example/\xc3\xbcn\xc3\xaf")),
                         juce::String (juce::CharPointer_UTF8 ("https://b\xc3\xbc" "cher.example/%C3%BCn%C3%AF"))),
                becomes ("https://example.com/a|b&c;d<e>f\\g*h?i[j]~k!l", "https://example.com/a|b&c;d%3Ce%3Ef\\g*h?i[j]~k!l"),
                becomes ("https://example.com/';touch${IFS}" + path ("single") + ";'",
                         "https://example.com/';touch$%7BIFS%7D" + path ("single") + ";'"),
                becomes ("https://example.com/$(" + touch ("path-subst") + ")",
                         "https://example.com/$(" + encodedTouch ("path-subst") + ")", "path-subst"),
                becomes ("https://example.com/`" + touch ("path-tick") + "`",
                         "https://example.com/%60" + encodedTouch ("path-tick") + "%60", "path-tick"),
                becomes ("https://example.com/x?a=$(" + touch ("query-subst") + ")&b=1",
                         "https://example.com/x?a=$(" + encodedTouch ("query-subst") + ")&b=1", "query-subst"),
                becomes ("https://example.com/x?a=`" + touch ("query-tick") + "`",
                         "https://example.com/x?a=%60" + encodedTouch ("query-tick") + "%60", "query-tick"),
                becomes ("https://example.com/#$(" + touch ("fragment-subst") + ")",
                         "https://example.com/#$(" + encodedTouch ("fragment-subst") + ")", "fragment-subst"),
                becomes ("https://example.com/#`" + touch ("fragment-tick") + "`",
                         "https://example.com/#%60" + encodedTouch ("fragment-tick") + "%60", "fragment-tick"),
                // A quote would end the address where a command line quotes it, as Windows does.
                becomes ("https://example.com/\"$(" + touch ("quoted") + ")\"",
                         "https://example.com/%22$(" + encodedTouch ("quoted") + ")%22", "quoted"),
                becomes ("https://example.com/\";" + touch ("break-out") + ";\"",
                         "https://example.com/%22;" + encodedTouch ("break-out") + ";%22", "break-out"),
                becomes ("https://example.com/{a}?b=\"c\"#<d>", "https://example.com/%7Ba%7D?b=%22c%22#%3Cd%3E"),
                refused ("https://exa\"mple.com/"),
                refused ("https://example.com\"@evil.example/"),
                refused ("https://<example.com>/"),

                kept ("mailto:someone@example.com"),
                kept ("MAILTO:Support@Example.COM"),
                kept ("mailto:a@example.com,b@example.org?subject=Plug-ins"),
                becomes ("mailto:support@example.com?subject=Hello there&body=a b",
                         "mailto:support@example.com?subject=Hello%20there&body=a%20b"),
                becomes ("support@example.com", "mailto:support@example.com"),
                becomes ("--help@example.com", "mailto:--help@example.com"),
                becomes ("support@example.com?subject=$(" + touch ("bare-mail") + ")",
                         "mailto:support@example.com?subject=$(" + encodedTouch ("bare-mail") + ")", "bare-mail"),
                becomes (juce::String (juce::CharPointer_UTF8 ("https://example.com/caf\xc3\xa9\xc2\xa0menu?q=a\xe3\x80\x80" "b")),
                         "https://example.com/caf%C3%A9%C2%A0menu?q=a%E3%80%80" "b"),
                becomes ("https://example.com/a  b#c d", "https://example.com/a%20%20b#c%20d"),
                becomes (" https://example.com/", "https://example.com/"),
                becomes ("https://example.com/  ", "https://example.com/"),
                becomes ("https://example.com/a b", "https://example.com/a%20b"),
                becomes ("https://example.com/$(touch " + path ("spaced") + ")", "https://example.com/$(touch%20" + path ("spaced") + ")", "spaced"),

                refused (""),
                refused ("mailto:"),
                refused ("mailto:?subject=hello"),
                refused ("mailto:someone"),
                refused ("mailto:someone@"),
                refused ("mailto:@example.com"),
                refused ("mailto:a@example.com,"),
                refused ("mailto:a@example.com/x"),
                refused ("someone@"),
                refused ("mailtox:someone@example.com"),
                refused ("user@example.com:8080"),
                refused ("mailto:a@example.com\n$(" + touch ("mail-newline") + ")", "mail-newline"),
                refused ("https://exa mple.com/"),
                refused ("https:// example.com/"),
                refused ("   "),
                refused ("file:///etc/passwd"),
                refused ("FILE://" + evil.getFullPathName()),
                refused (evil.getFullPathName()),
                refused ("/usr/bin/xterm"),
                refused ("xterm"),
                refused ("javascript:alert(1)"),
                refused ("data:text/html,<script>alert(1)</script>"),
                refused ("file://server/share/x"),
                refused ("File://localhost/etc/passwd"),
                refused ("ftp://example.com/file"),
                refused ("smb://host/x"),
                refused ("httpx://example.com/"),
                refused ("example.com/page"),
                refused ("//example.com/page"),
                refused ("../index.html"),
                refused ("http://"),
                refused ("https://"),
                refused ("http:///x"),
                refused ("https://:443/"),
                refused ("https://user@/"),
                refused ("https://[]/"),
                refused ("https://?q=1"),
                refused ("http:example.com"),
                refused ("http:/example.com"),
                refused ("https://example.com/\n$(" + touch ("newline") + ")", "newline"),
                refused ("https://example.com/\r\n"),
                refused ("https://example.com/\tx"),
                refused ("https://example.com/\x7f"),
                refused ("https://example.com/" + juce::String::charToString (0x85)),
                refused ("https://example.com/" + juce::String::charToString (0x1b) + "[31m"),
            };
        }

        juce::File dir;
        juce::String savedPath;
        std::map<int, char> childrenBefore;
    };
}

TEST_F (BrowserLauncherTest, TakesWebAndMailAddressesWithAHostAndNothingElse)
{
    for (const auto& c : addressTable())
        EXPECT_EQ (normaliseBrowserAddress (c.address), c.opened) << "address: " << c.address;
}

TEST_F (BrowserLauncherTest, HandsAddressesToXdgOpenAsOneArgument)
{
    std::multiset<std::string> expected;

    for (const auto& c : addressTable())
    {
        const auto childrenBeforeCall = childrenOfThisProcess();
        EXPECT_EQ (openWebAddress (c.address), c.opened.isNotEmpty()) << "address: " << c.address;

        if (c.opened.isNotEmpty())
        {
            expected.insert (expectedCall (c.opened));
        }
        else
        {
            EXPECT_TRUE (newChildren (childrenBeforeCall).empty()) << "refused address started a process: " << c.address;
        }
    }

    EXPECT_TRUE (waitForHelpersToBeCollected()) << "left behind: " << describe (newChildren (childrenBefore));
    EXPECT_EQ (recordedCalls(), expected);
    EXPECT_FALSE (marker ("ran-evil").exists());

    for (const auto& c : addressTable())
    {
        if (c.marker.isNotEmpty())
        {
            EXPECT_FALSE (marker (c.marker).exists()) << "a shell ran: " << c.address;
        }
    }
}

// The payloads are live: handed to a shell the way the framework's own launcher does it
// (xdg-open "ADDRESS" inside sh -c), each creates its marker. So their absence above means
// no shell saw them.
TEST_F (BrowserLauncherTest, PayloadsRunWhenAShellSeesThem)
{
    for (const auto& c : addressTable())
    {
        if (c.marker.isEmpty())
            continue;

        juce::ChildProcess shell;
        ASSERT_TRUE (shell.start (juce::StringArray { "/bin/sh", "-c", "xdg-open \"" + c.address + "\"" }, 0));
        EXPECT_TRUE (shell.waitForProcessToFinish (10000));
        EXPECT_TRUE (marker (c.marker).exists()) << "inert payload: " << c.address;
    }
}

TEST_F (BrowserLauncherTest, OpensAURLByItsFullText)
{
    const juce::URL queried = juce::URL ("https://example.com/list").withParameter ("q", "$(touch " + path ("url-query") + ")").withParameter ("page", "2");

    const std::pair<juce::URL, juce::String> allowed[] = {
        { juce::URL ("https://example.com/p/$(touch${IFS}" + path ("url-path") + ")#top"),
          "https://example.com/p/$(touch$%7BIFS%7D" + path ("url-path") + ")#top" },
        { queried, queried.toString (true) },
    };

    const juce::URL refused[] = {
        juce::URL(),
        juce::URL (juce::File ("/usr/bin/xterm")),
        juce::URL ("javascript:alert(1)"),
        juce::URL ("https://exa mple.com/"),
    };

    std::multiset<std::string> expected;

    for (const auto& [url, opened] : allowed)
    {
        EXPECT_TRUE (openInBrowser (url)) << url.toString (true);
        expected.insert (expectedCall (opened));
    }

    for (const auto& url : refused)
        EXPECT_FALSE (openInBrowser (url)) << url.toString (true);

    EXPECT_TRUE (waitForHelpersToBeCollected()) << "left behind: " << describe (newChildren (childrenBefore));
    EXPECT_EQ (recordedCalls(), expected);
    EXPECT_FALSE (marker ("url-path").exists());
    EXPECT_FALSE (marker ("url-query").exists());
}

TEST_F (BrowserLauncherTest, CollectsAHelperThatOutlivesSeveralPolls)
{
    writeStub ("while [ ! -e " + path ("release") + " ]; do sleep 0.02; done\n"
               "printf '%s\\n' \"$#\" \"$@\" > " + path ("call.slow") + "\n");

    ASSERT_TRUE (openWebAddress ("https://example.com/slow"));

    juce::MessageManager::getInstance()->runDispatchLoopUntil (700);
    auto running = newChildren (childrenBefore);
    ASSERT_EQ (running.size(), 1u);
    EXPECT_NE (running.begin()->second, 'Z');

    ASSERT_TRUE (marker ("release").create().wasOk());
    EXPECT_TRUE (waitForHelpersToBeCollected()) << "left behind: " << describe (newChildren (childrenBefore));
    EXPECT_EQ (recordedCalls(), std::multiset<std::string> { expectedCall ("https://example.com/slow") });
}

TEST_F (BrowserLauncherTest, XdgOpenMissingFromPathIsASilentFailure)
{
    setenv ("PATH", path ("nothing-here").toRawUTF8(), 1);
    EXPECT_FALSE (openWebAddress ("https://example.com/"));
    EXPECT_TRUE (waitForHelpersToBeCollected()) << "left behind: " << describe (newChildren (childrenBefore));
}

// The browser xdg-open starts may outlive the app: it must not hold the app's descriptors or
// terminal, share its session, or inherit an ignored SIGPIPE.
TEST_F (BrowserLauncherTest, HelperStartsDetachedFromTheApp)
{
    const int openFd = fcntl (STDERR_FILENO, F_DUPFD, 50);
    ASSERT_GE (openFd, 50);
    auto* previousSigpipe = std::signal (SIGPIPE, SIG_IGN);

    const auto procFd = "/proc/$$/fd/" + juce::String (openFd);
    // Substitutions run in subshells, so /proc/$$ still shows the helper's own descriptors.
    writeStub ("stdio=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2)\n"
               "if [ -e " + procFd + " ]; then fd=inherited; else fd=closed; fi\n"
               "if [ \"$(cut -d' ' -f6 /proc/$$/stat)\" = \"$$\" ]; then sid=own-session; else sid=shared-session; fi\n"
               "ignored=$(grep '^SigIgn:' /proc/$$/status | cut -f2)\n"
               "printf '%s\\n' \"$stdio\" \"$fd\" \"$sid\" \"$ignored\" > " + path ("report.tmp") + "\n"
               "mv " + path ("report.tmp") + " " + path ("report") + "\n");

    EXPECT_TRUE (openWebAddress ("https://example.com/"));
    EXPECT_TRUE (waitForHelpersToBeCollected()) << "left behind: " << describe (newChildren (childrenBefore));

    std::signal (SIGPIPE, previousSigpipe);
    close (openFd);

    auto lines = juce::StringArray::fromLines (juce::String (readBytes (marker ("report"))).trimEnd());
    ASSERT_EQ (lines.size(), 6) << lines.joinIntoString ("|");
    EXPECT_EQ (lines[0], "/dev/null");
    EXPECT_EQ (lines[1], "/dev/null");
    EXPECT_EQ (lines[2], "/dev/null");
    EXPECT_EQ (lines[3], "closed");
    EXPECT_EQ (lines[4], "own-session");
    const auto ignored = (juce::uint64) lines[5].getHexValue64();
    EXPECT_EQ (ignored & (1ull << (SIGPIPE - 1)), 0u) << "ignored signals: " << lines[5];
}
