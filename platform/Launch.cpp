#include "platform/Launch.h"

#include "platform/FileStore.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unistd.h>

namespace platform {

void PreferXWayland() {
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (wayland && wayland[0] != '\0' && !std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
}

std::string ExecutablePath() {
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path);
    // readlink adds no terminator and cuts a long path without an error, so a result that fills
    // the whole buffer counts as a failure.
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof path)
        return {};
    return std::string(path, static_cast<std::size_t>(length));
}

std::string DesktopEntryExecArgument(const std::string& path) {
    // The characters that an Exec argument may only hold inside quotes.
    constexpr std::string_view Reserved = " \t\n\"'\\><~|&;$*?#()`";
    const bool quote = path.find_first_of(Reserved) != std::string::npos;
    std::string argument;
    if (quote)
        argument += '"';
    for (const char c : path) {
        if (c == '%')
            argument += '%';
        else if (quote && (c == '"' || c == '`' || c == '$' || c == '\\'))
            argument += '\\';
        argument += c;
    }
    if (quote)
        argument += '"';
    // The escapes of a string value, undone before the quotes are read.
    return DesktopEntryString(argument);
}

std::string DesktopEntryString(const std::string& text) {
    std::string value;
    for (const char c : text) {
        switch (c) {
        case '\\': value += "\\\\"; break;
        case '\t': value += "\\t"; break;
        case '\n': value += "\\n"; break;
        case '\r': value += "\\r"; break;
        default: value += c;
        }
    }
    return value;
}

std::string WriteDesktopEntry(const std::string& path, const std::string& text) {
    const std::string folder = path.substr(0, path.rfind('/'));
    MakeFolders(folder);
    if (ReplaceFile(path, text.data(), text.size()))
        return {};
    // ReplaceFile keeps no reason; the usual one is a folder we may not write.
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return "cannot write " + path + ": " + std::strerror(errno);
    return "cannot write " + path;
}

std::string RemoveDesktopEntry(const std::string& path) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        return "cannot remove " + path + ": " + std::strerror(errno);
    return {};
}

} // namespace platform
