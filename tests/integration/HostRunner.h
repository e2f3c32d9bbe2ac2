#pragma once

// Runs the project's velmo-host program on the freshly built bundle and parses what it prints.

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace hosttest
{
struct Result
{
    int exitCode = -1;
    std::string out; // stdout and stderr together
    std::vector<std::vector<std::string>> rows; // stdout lines split at tabs

    std::vector<std::string> row (const std::string& key) const
    {
        for (const auto& r : rows)
            if (! r.empty() && r[0] == key)
                return r;
        return {};
    }

    std::string value (const std::string& key) const
    {
        auto r = row (key);
        return r.size() > 1 ? r[1] : std::string();
    }

    std::vector<std::vector<std::string>> all (const std::string& key) const
    {
        std::vector<std::vector<std::string>> result;
        for (const auto& r : rows)
            if (! r.empty() && r[0] == key)
                result.push_back (r);
        return result;
    }
};

inline std::string shellQuote (const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += (c == '\'') ? std::string ("'\\''") : std::string (1, c);
    return q + "'";
}

// A cross build's host program runs under the emulator: this prefix names it, each word shell-quoted.
#ifndef VELMO_HOST_EMULATOR
 #define VELMO_HOST_EMULATOR ""
#endif

// Runs a host program given as a shell command prefix (the program, quoted) with these arguments.
inline Result runHostProgram (const std::string& program, const std::vector<std::string>& args)
{
    std::string cmd = program;
    for (const auto& a : args)
        cmd += " " + shellQuote (a);
    cmd += " 2>&1";

    Result result;
    if (FILE* pipe = popen (cmd.c_str(), "r"))
    {
        char buf[4096];
        size_t n;
        while ((n = fread (buf, 1, sizeof (buf), pipe)) > 0)
            result.out.append (buf, n);
        const int status = pclose (pipe);
        result.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    }

    std::istringstream lines (result.out);
    std::string line;
    while (std::getline (lines, line))
    {
        std::vector<std::string> cells;
        std::istringstream cellStream (line);
        std::string cell;
        while (std::getline (cellStream, cell, '\t'))
            cells.push_back (cell);
        result.rows.push_back (cells);
    }
    return result;
}

inline Result runHost (const std::vector<std::string>& args)
{
    return runHostProgram (VELMO_HOST_EMULATOR + shellQuote (VELMO_HOST_PATH), args);
}

// "key=value" cell of a row, or empty.
inline std::string field (const std::vector<std::string>& row, const std::string& key)
{
    for (const auto& c : row)
        if (c.rfind (key + "=", 0) == 0)
            return c.substr (key.size() + 1);
    return {};
}

inline std::string outputDir()
{
    std::string dir = VELMO_TEST_OUTPUT_DIR;
    std::string cmd = "mkdir -p " + shellQuote (dir);
    if (std::system (cmd.c_str()) != 0)
        return "/tmp";
    return dir;
}
} // namespace hosttest
