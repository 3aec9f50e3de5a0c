#pragma once
// The program's general exception class: a fixed English message that the
// platform's standard handler shows in a message box.
#include <stdexcept>
#include <string>

namespace common {

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
};

} // namespace common
