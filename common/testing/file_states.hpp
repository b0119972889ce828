#pragma once
// Operator files in the states that lose data when a writer is careless:
// each case is set up and the writer run in a child process, so that states
// a root test run cannot otherwise make are real ones. The unreadable file
// and the read-only folder are met by an unprivileged user (uid/gid 65534)
// when the suite runs as root; the full disk is a small tmpfs mounted in a
// private mount namespace of the child (no mount outlives it), or, where
// mounting is not allowed, a file size limit of 0 bytes (writes fail with
// EFBIG as they would with ENOSPC).

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace vx::testing {

namespace fs = std::filesystem;

enum class FileState {
    unreadable,        // mode 000, owned by root (a restore with the wrong owner)
    unparseable,       // truncated JSON
    wrong_type,        // valid JSON of another top-level type
    directory,         // a folder where the file should be
    fifo,              // a named pipe where the file should be
    link_out,          // a symbolic link to a file outside the data folder
    full_disk,         // the file is valid, its folder has no space left
    full_disk_bad,     // the file does not parse, its folder has no space left
    read_only_folder,  // the file is valid, its folder cannot be written
    read_only_file,    // the file is valid, mode 0444 (root may still write it)
};

const char* state_name(FileState s);

struct FileCase {
    FileState state;
    fs::path root;        // application root of the case (data/ below it)
    fs::path target;      // the operator's file
    std::string good;     // valid bytes the case starts from where it needs them
    std::string wrong;    // valid JSON of the wrong top-level type
};

struct Entry {
    std::string name;     // file name beside the target
    std::string type;     // "file", "folder", "fifo", "link"
    std::string bytes;    // a file's bytes, a link's target
    int mode = 0;         // a file's permission bits
};

struct StateOutcome {
    bool finished = false;       // the body returned within the time limit
    bool body_ok = false;        // what the body returned
    std::string message;         // what the body said (an error, a result)
    Entry target;                // the target after the body ran
    std::string before;          // the target's bytes (or link target) before
    std::vector<Entry> backups;  // "<target>.bak-*" after the body ran
    std::string outside_bytes;   // the linked outside file after the body ran
    std::string outside_before;
};

// Sets up `c` and runs `body` (returns ok, fills message) in a child; the
// caller's process keeps nothing of the case. The case's data folder lies
// below c.root, which the body may take as its application root.
StateOutcome run_in_state(const FileCase& c, const std::function<bool(std::string& message)>& body,
                          std::chrono::seconds limit = std::chrono::seconds(20));

}  // namespace vx::testing
