// Shared helpers of the kernel tests: a fresh temporary folder, and the
// layer's drive map pointed at it for one test.
#pragma once

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "kernel/context.h"

class TempDir {
public:
    TempDir()
    {
        char tmpl[] = "/tmp/w16ktest-XXXXXX";
        path_ = ::mkdtemp(tmpl) ? tmpl : "";
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    const std::string& path() const { return path_; }
    std::string at(const std::string& rel) const { return path_ + "/" + rel; }

    void write(const std::string& rel, const std::string& text) const
    {
        std::filesystem::create_directories(std::filesystem::path(at(rel)).parent_path());
        std::ofstream(at(rel), std::ios::binary) << text;
    }
    std::string read(const std::string& rel) const
    {
        std::ifstream in(at(rel), std::ios::binary);
        std::ostringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    void mkdir(const std::string& rel) const { std::filesystem::create_directories(at(rel)); }

private:
    std::string path_;
};

// C: = the folder (plus any other drives given), the host's cwd kept.
class DriveMap {
public:
    explicit DriveMap(const std::string& text)
    {
        char buf[PATH_MAX];
        cwd_ = ::getcwd(buf, sizeof buf) ? buf : "/";
        win16::kernel().dos.setDrivesFromMap(text);
    }
    ~DriveMap()
    {
        if (::chdir(cwd_.c_str()) != 0) {
        }
        win16::kernel().dos.setDefaultDrives(cwd_);
    }

private:
    std::string cwd_;
};
