// A private folder for one call of the front end and the tools run in it.
// Everything the application hands in is written only below the folder,
// the folder is made by mkdtemp and removed with all it holds on every path,
// and the tools are run through posix_spawn with an argument vector from
// their fixed paths, never through a shell.
#pragma once

#include <string>
#include <vector>

namespace oclfe {

class WorkDir {
public:
    WorkDir();
    ~WorkDir();
    WorkDir(const WorkDir&) = delete;
    WorkDir& operator=(const WorkDir&) = delete;

    bool ok() const { return fd_ >= 0; }
    const std::string& path() const { return path_; }

    // Writes a new file below the folder; the name is relative, its folders
    // are made as needed, and nothing that exists already (a file or a link)
    // is opened.
    bool write(const std::string& name, const std::string& data);
    bool read(const std::string& name, std::string& data) const;

private:
    std::string path_;
    int fd_ = -1;
};

// Whether an include name stays inside the folder: relative, no "." or ".."
// part, no empty part, only plain file-name characters.
bool isSafeRelativeName(const std::string& name);

// VANTA_OCLC_DEBUG=1: the front end tells on standard error what it runs
// and what it noted.
bool debugWanted();

// Runs a tool in the folder with a fixed small environment; its standard
// output and error are gathered (cut at a bound) in output. With the debug
// setting its command line goes to standard error first. Answers the exit
// status, or -1 when the tool could not be started or ended by a signal.
int runTool(const WorkDir& dir, const char* tool, const std::vector<std::string>& args, std::string& output);

}  // namespace oclfe
