#pragma once

// Tests that open real windows take turns on one X display: CTest runs tests in parallel, and two
// windows there would overlap, take each other's clicks and the keyboard focus. The unit tests'
// windows and the integration tests' host windows take the same lock.

#include <algorithm>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

class DisplayTurn
{
public:
    DisplayTurn()
    {
        std::string name = std::getenv ("DISPLAY") != nullptr ? std::getenv ("DISPLAY") : "none";
        std::replace (name.begin(), name.end(), ':', '_');
        std::replace (name.begin(), name.end(), '/', '_');
        fd = ::open (("/tmp/velmo-editor-display" + name + ".lock").c_str(), O_CREAT | O_RDWR, 0666);
        if (fd >= 0)
            ::flock (fd, LOCK_EX);
    }
    ~DisplayTurn()
    {
        if (fd >= 0)
            ::close (fd);
    }
    DisplayTurn (const DisplayTurn&) = delete;
    DisplayTurn& operator= (const DisplayTurn&) = delete;

private:
    int fd = -1;
};
