#pragma once

// Runs the catalogue server (python3 -m brevane_testing.serve, from Tests/support) on 127.0.0.1
// for the length of a test: start it on a root directory, address its files and fault routes,
// read its request and connection logs; and the latency proxy in front of it.

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#if ! JUCE_WINDOWS
 #include <fcntl.h>
 #include <poll.h>
 #include <signal.h>
 #include <spawn.h>
 #include <sys/wait.h>
 #include <unistd.h>

extern char** environ;
#endif

inline juce::File getSourceDirectory()
{
    return juce::File (BREVANE_SOURCE_DIR);
}

/** A fresh directory under the system's temporary folder, deleted with everything in it. */
class ScopedTempDirectory final
{
public:
    ScopedTempDirectory()
        : directory (juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getNonexistentChildFile ("brevane-test-" + juce::String::toHexString (juce::Random().nextInt64()), {}, false))
    {
        directory.createDirectory();
    }

    ~ScopedTempDirectory()
    {
        directory.deleteRecursively();
    }

    const juce::File& get() const noexcept { return directory; }
    juce::File getChildFile (const juce::String& relativePath) const { return directory.getChildFile (relativePath); }

private:
    juce::File directory;

    JUCE_DECLARE_NON_COPYABLE (ScopedTempDirectory)
};

/** Makes a self-signed certificate for 127.0.0.1 with the openssl tool and returns the
    server arguments that use it ("--tls", certificate, key), or nothing if openssl failed. */
inline juce::StringArray makeSelfSignedCertificate (const juce::File& directory)
{
    const auto certificate = directory.getChildFile ("certificate.pem");
    const auto key = directory.getChildFile ("key.pem");

    juce::ChildProcess openssl;
    const bool started = openssl.start (juce::StringArray { "openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes",
                                                            "-days", "2", "-subj", "/CN=127.0.0.1",
                                                            "-addext", "subjectAltName=IP:127.0.0.1",
                                                            "-keyout", key.getFullPathName(),
                                                            "-out", certificate.getFullPathName() },
                                        juce::ChildProcess::wantStdErr);

    if (! started || ! openssl.waitForProcessToFinish (60000) || openssl.getExitCode() != 0
        || ! certificate.existsAsFile() || ! key.existsAsFile())
        return {};

    return { "--tls", certificate.getFullPathName(), key.getFullPathName() };
}

#ifdef BREVANE_TEST_AUTHORITY_DIR
/** The arguments that make a TestServer serve HTTPS with a certificate from the throw-away
    authority this test executable trusts (made at test time when missing). */
inline juce::StringArray trustedTls()
{
    return { "--tls-authority", BREVANE_TEST_AUTHORITY_DIR };
}
#endif

#if ! JUCE_WINDOWS
/** A loopback child process from Tests/support's package (`python3 -m MODULE ...`) that prints
    "PORT n" once listening, stopped with SIGTERM when destroyed. */
class LoopbackChild final
{
public:
    LoopbackChild (const juce::String& module, const juce::StringArray& moduleArguments)
    {
        // Debian's interpreter directly: a version manager's shim can add a tenth of a second.
        const juce::String python = juce::File ("/usr/bin/python3").existsAsFile() ? "/usr/bin/python3" : "python3";

        juce::StringArray arguments { python, "-m", module };
        arguments.addArray (moduleArguments);

        std::vector<char*> argv;

        for (auto& argument : arguments)
            argv.push_back (const_cast<char*> (argument.toRawUTF8()));

        argv.push_back (nullptr);

        // The package comes from this source tree, whatever PYTHONPATH the test was given.
        const char* inherited = std::getenv ("PYTHONPATH");
        std::string pythonPath = "PYTHONPATH=" + getSourceDirectory().getChildFile ("Tests/support").getFullPathName().toStdString();

        if (inherited != nullptr && *inherited != 0)
            pythonPath += std::string (":") + inherited;

        std::vector<char*> envp { pythonPath.data() };

        for (auto** entry = environ; *entry != nullptr; ++entry)
            if (std::strncmp (*entry, "PYTHONPATH=", 11) != 0)
                envp.push_back (*entry);

        envp.push_back (nullptr);

        int fds[2];

        if (pipe2 (fds, O_CLOEXEC) != 0)
            return;

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_adddup2 (&actions, fds[1], STDOUT_FILENO);

        if (posix_spawnp (&pid, python.toRawUTF8(), &actions, nullptr, argv.data(), envp.data()) != 0)
            pid = 0;

        posix_spawn_file_actions_destroy (&actions);
        close (fds[1]);
        portPipe = fds[0];

        if (pid != 0)
            port = readPortLine();

        if (port == 0)
            ADD_FAILURE() << module << " did not start";
    }

    ~LoopbackChild()
    {
        stop();
    }

    /** Ends the child the way scripts do, and fails the test if it does not go. */
    void stop()
    {
        if (pid != 0)
        {
            kill (pid, SIGTERM);

            if (! waitForExit (std::chrono::seconds (5)))
            {
                ADD_FAILURE() << "a loopback server ignored SIGTERM";
                kill (pid, SIGKILL);
                waitForExit (std::chrono::seconds (5));
            }

            pid = 0;
        }

        if (portPipe >= 0)
        {
            close (portPipe);
            portPipe = -1;
        }
    }

    bool isRunning() const noexcept { return pid != 0 && port != 0; }
    int getPort() const noexcept { return port; }

private:
    int readPortLine()
    {
        std::string line;
        const auto end = juce::Time::getMillisecondCounter() + 30000;

        while (juce::Time::getMillisecondCounter() < end)
        {
            pollfd descriptor { portPipe, POLLIN, 0 };

            if (poll (&descriptor, 1, 100) <= 0)
                continue;

            char c = 0;

            if (read (portPipe, &c, 1) != 1)
                break;

            if (c == '\n')
                break;

            line += c;
        }

        const juce::String text (line);
        return text.startsWith ("PORT ") ? text.fromFirstOccurrenceOf (" ", false, false).getIntValue() : 0;
    }

    bool waitForExit (std::chrono::milliseconds timeout)
    {
        const auto end = std::chrono::steady_clock::now() + timeout;

        while (std::chrono::steady_clock::now() < end)
        {
            int status = 0;

            if (waitpid (pid, &status, WNOHANG) == pid)
                return true;

            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }

        return false;
    }

    pid_t pid = 0;
    int portPipe = -1;
    int port = 0;

    JUCE_DECLARE_NON_COPYABLE (LoopbackChild)
};
#else
/** A loopback child process from Tests/support's package (`python3 -m MODULE ...`), stopped
    when destroyed. Under Wine this process cannot start the Linux interpreter: the launcher
    (brevane_testing.launcher, on the port named by BREVANE_TEST_LAUNCHER_PORT) starts it on
    our behalf, and ends it when asked or when our connection to it closes. */
class LoopbackChild final
{
public:
    LoopbackChild (const juce::String& module, const juce::StringArray& moduleArguments)
    {
        const auto launcherPort = juce::SystemStats::getEnvironmentVariable ("BREVANE_TEST_LAUNCHER_PORT", {}).getIntValue();

        juce::Array<juce::var> arguments;

        for (auto& argument : moduleArguments)
            arguments.add (argument);

        juce::DynamicObject::Ptr request (new juce::DynamicObject());
        request->setProperty ("module", module);
        request->setProperty ("arguments", arguments);

        if (launcherPort > 0 && launcher.connect ("127.0.0.1", launcherPort, 10000)
            && sendLine (juce::JSON::toString (juce::var (request.get()), true)))
        {
            const auto answer = readLine (30000);
            port = answer.startsWith ("PORT ") ? answer.fromFirstOccurrenceOf (" ", false, false).getIntValue() : 0;
        }

        if (port == 0)
            ADD_FAILURE() << module << " did not start (is BREVANE_TEST_LAUNCHER_PORT set?)";
    }

    ~LoopbackChild()
    {
        stop();
    }

    /** Ends the child the way scripts do, and fails the test if it does not go. */
    void stop()
    {
        if (launcher.isConnected())
        {
            if (port != 0 && (! sendLine ("STOP") || readLine (15000) != "STOPPED"))
                ADD_FAILURE() << "a loopback server ignored SIGTERM";

            launcher.close();
        }

        port = 0;
    }

    bool isRunning() const noexcept { return port != 0; }
    int getPort() const noexcept { return port; }

private:
    bool sendLine (const juce::String& line)
    {
        const auto text = (line + "\n").toStdString();
        return launcher.write (text.data(), (int) text.size()) == (int) text.size();
    }

    juce::String readLine (int timeoutMs)
    {
        std::string line;
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        while (juce::Time::getMillisecondCounter() < end)
        {
            if (launcher.waitUntilReady (true, 100) != 1)
                continue;

            char c = 0;

            if (launcher.read (&c, 1, false) != 1 || c == '\n')
                break;

            line += c;
        }

        return juce::String (line).trim();
    }

    juce::StreamingSocket launcher;
    int port = 0;

    JUCE_DECLARE_NON_COPYABLE (LoopbackChild)
};
#endif

/** The lines of a log file: one request or one connection each. */
inline juce::StringArray readLogLines (const juce::File& file)
{
    juce::StringArray lines;
    lines.addLines (file.loadFileAsString());
    lines.removeEmptyStrings();
    return lines;
}

/** A catalogue server on 127.0.0.1 serving `root`, stopped with SIGTERM when destroyed. */
class TestServer final
{
public:
    explicit TestServer (const juce::File& root, const juce::StringArray& extraArguments = {})
        : secure (extraArguments.contains ("--tls") || extraArguments.contains ("--tls-authority")),
          child ("brevane_testing.serve", [&]
                 {
                     juce::StringArray arguments { "--root", root.getFullPathName(), "--port", "0",
                                                   "--log", logFile.getFullPathName(),
                                                   "--connection-log", connectionLog.getFullPathName() };
                     arguments.addArray (extraArguments);
                     return arguments;
                 }())
    {
        if (! child.isRunning())
            ADD_FAILURE() << "the catalogue server did not start";
    }

    /** Ends the server the way scripts do, and fails the test if it does not go. */
    void stop() { child.stop(); }

    bool isRunning() const noexcept { return child.isRunning(); }
    int getPort() const noexcept { return child.getPort(); }

    /** How many connections the server has accepted so far. */
    int getConnectionCount() const { return readLogLines (connectionLog).size(); }

    /** "http://127.0.0.1:PORT" ("https://..." with --tls): what {{BASE}} becomes in catalogue.json. */
    juce::String getBase() const
    {
        return juce::String (secure ? "https" : "http") + "://127.0.0.1:" + juce::String (getPort());
    }

    /** The address of a path on this server, e.g. getURL ("/images/a.jpg?dl=1"). */
    juce::URL getURL (const juce::String& pathAndQuery) const
    {
        return juce::URL (getBase() + pathAndQuery);
    }

    /** Every request's path and query so far, in the order they arrived. */
    juce::StringArray getRequestLog() const
    {
        return readLogLines (logFile);
    }

    /** Empties the log in place: the server keeps appending to the same open file. */
    void clearRequestLog() const
    {
       #if JUCE_WINDOWS
        juce::FileOutputStream log (logFile);

        if (! (log.openedOk() && log.setPosition (0) && log.truncate().wasOk()))
       #else
        if (truncate (logFile.getFullPathName().toRawUTF8(), 0) != 0)
       #endif
            ADD_FAILURE() << "could not clear the request log";
    }

    /** Waits until a request for exactly `pathAndQuery` has arrived; false after the timeout. */
    bool waitForRequest (const juce::String& pathAndQuery, int timeoutMs = 10000) const
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        while (! getRequestLog().contains (pathAndQuery))
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;

            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }

        return true;
    }

private:
    ScopedTempDirectory logDirectory;
    juce::File logFile { logDirectory.getChildFile ("requests.log") };
    juce::File connectionLog { logDirectory.getChildFile ("connections.log") };
    bool secure = false;
    LoopbackChild child;

    JUCE_DECLARE_NON_COPYABLE (TestServer)
};

/** The latency proxy (python3 -m brevane_testing.proxy) on 127.0.0.1, passing connections on to
    `targetPort` with `roundTripMs` of round trip, and counting the connections it accepted. */
class LatencyProxy final
{
public:
    LatencyProxy (int targetPort, int roundTripMs)
        : child ("brevane_testing.proxy", { "--target", juce::String (targetPort),
                                            "--round-trip", juce::String (roundTripMs), "--port", "0",
                                            "--connection-log", connectionLog.getFullPathName() })
    {
    }

    bool isRunning() const noexcept { return child.isRunning(); }

    /** The address of a path through the proxy: the server names its pictures the same way. */
    juce::URL getURL (const juce::String& scheme, const juce::String& pathAndQuery) const
    {
        return juce::URL (scheme + "://127.0.0.1:" + juce::String (child.getPort()) + pathAndQuery);
    }

    int getConnectionCount() const { return readLogLines (connectionLog).size(); }

private:
    ScopedTempDirectory logDirectory;
    juce::File connectionLog { logDirectory.getChildFile ("connections.log") };
    LoopbackChild child;

    JUCE_DECLARE_NON_COPYABLE (LatencyProxy)
};
