#pragma once

// A program that the host starts and watches, with its standard error kept in a file so that the
// host can show it when the program fails (a sanitizer's report, the framework's assertions, a
// crash message). Its standard output is discarded.

#include <juce_core/juce_core.h>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace velmohost
{
class ChildProgram
{
public:
    // The error file is made with mkstemp: hosts run side by side (parallel tests, two test runs),
    // and a name picked by what does not exist yet could be picked by two of them at once.
    ChildProgram() : errorFile (makeErrorFile()) {}

    ~ChildProgram()
    {
        kill();
        errorFile.deleteFile();
    }

    // Starts the program with the host's environment; false if it could not be started.
    bool start (const juce::String& path)
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, errorFile.getFullPathName().toRawUTF8(),
                                          O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const auto utf8 = path.toStdString();
        char* argv[] = { const_cast<char*> (utf8.c_str()), nullptr };
        const auto result = posix_spawn (&pid, utf8.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy (&actions);
        if (result != 0)
            pid = 0;
        return pid != 0;
    }

    bool isRunning()
    {
        reap (false);
        return pid != 0;
    }

    // Waits up to the timeout for the program to end; true if it has ended.
    bool waitForProcessToFinish (int timeoutMs)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (isRunning())
        {
            if (juce::Time::getMillisecondCounter() >= end)
                return false;
            juce::Thread::sleep (10);
        }
        return true;
    }

    void kill()
    {
        if (pid == 0)
            return;
        ::kill (pid, SIGKILL);
        reap (true);
    }

    // The exit code, or 128 + the signal's number when a signal ended it (as a shell reports it).
    int getExitCode() const noexcept { return exitCode; }

    // What the program wrote to its standard error.
    juce::String getErrorOutput() const { return errorFile.loadFileAsString(); }

private:
    void reap (bool block)
    {
        int status = 0;
        if (pid == 0 || waitpid (pid, &status, block ? 0 : WNOHANG) != pid)
            return;
        exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : WIFSIGNALED (status) ? 128 + WTERMSIG (status) : -1;
        pid = 0;
    }

    static juce::File makeErrorFile()
    {
        auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile ("velmo-host-stderr-XXXXXX")
                           .getFullPathName()
                           .toStdString();
        const auto fd = ::mkstemp (pattern.data());
        if (fd < 0)
            return {};
        ::close (fd);
        return juce::File (pattern);
    }

    juce::File errorFile;
    pid_t pid = 0;
    int exitCode = -1;
};
} // namespace velmohost
