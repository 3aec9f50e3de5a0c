#pragma once
// Small files kept whole: read the start of a file, replace a file so that a
// crash, a kill, a full disk or a file-size limit at any moment leaves either
// the old or the new content, never a mix.
#include <cstddef>
#include <string>

namespace platform {

enum class ReadOutcome {
    NoFile,     // nothing at the path (a dangling link included)
    NotRegular, // a folder, FIFO, device, socket or a loop of links
    Unreadable, // a file that exists but could not be opened or read
    Read,       // `bytes` bytes were read
};

struct FileRead {
    ReadOutcome outcome = ReadOutcome::NoFile;
    std::size_t bytes = 0; // with Read: how many; fewer than asked for a short file
};

// Reads up to `size` bytes from the start of the file at `path`, following
// links. Never blocks on a FIFO or device. Unless the outcome is Read, the
// buffer's content is unspecified.
FileRead ReadFilePrefix(const std::string& path, void* buffer, std::size_t size);

// Makes the file at `path` hold exactly `data`. A link at `path` stays a link
// and its target is replaced. The new content goes to a temporary file beside
// the target (".<name>.XXXXXX"), is synced and then renamed over the target,
// and the folder is synced. The mode and owner of an existing file are kept; a
// new file gets 0666 less the umask. Nothing is replaced where the user may not
// write the file (no write bit at all counts as write-protected even for root)
// or where something other than a regular file stands. Returns false on any
// failure; the old file is then untouched and no temporary file is left.
bool ReplaceFile(const std::string& path, const void* data, std::size_t size);

// Removes the temporary files that a ReplaceFile of `path` killed part-way left
// beside the target: regular files named exactly ".<name>." plus six letters
// or digits. A file that a running ReplaceFile still writes is left alone.
void RemoveLeftoverTemporaries(const std::string& path);

// The user's configuration folder: $XDG_CONFIG_HOME, or $HOME/.config where
// that is unset or not an absolute path; empty when neither gives one.
std::string UserConfigFolder();

// Makes `folder` (an absolute path) and the folders above it that are
// missing, each with mode 0700. Whether it worked shows at the first write.
void MakeFolders(const std::string& folder);

// What decides where the settings file lives.
struct SettingsPlace {
    std::string beside;        // the file next to the executable, named after it
    bool installed = false;    // the executable is an installed copy (see IsInstalledCopy)
    bool besideUsable = false; // the file beside it exists, or its folder may be written
    std::string userConfig;    // the user's configuration folder; empty where there is none
};

// The settings file's path: for an installed copy `name` in the folder
// "quellix" of the user's configuration folder, whoever runs it, and never
// the file beside it (empty without a configuration folder). Any other copy,
// run where it was built or unpacked, keeps `beside` where that is usable,
// else the user's file as an installed copy does, else `beside`.
std::string ChooseSettingsFile(const SettingsPlace& place, const std::string& name);

// Whether the executable at `executable` (an absolute path) is an installed
// copy: `marker`, a path relative to the executable's folder that the install
// puts under its prefix, names a regular file.
bool IsInstalledCopy(const std::string& executable, const std::string& marker);

// ChooseSettingsFile on this machine's facts: the user's configuration folder
// is UserConfigFolder(), or ".config" in the home folder of the user's
// account where neither variable gives one. The folders of a file in the
// user's configuration folder are made with mode 0700 where missing.
std::string SettingsFilePath(const std::string& beside, bool installed, const std::string& name);

// From now on a write past the file-size limit (RLIMIT_FSIZE) fails with
// EFBIG instead of ending the process with SIGXFSZ.
void IgnoreFileSizeLimitSignal();

} // namespace platform
