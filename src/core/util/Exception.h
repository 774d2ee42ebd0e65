#pragma once
// Failures are exceptions that know their class name (shown to the user and
// logged) and the code address they were raised at (logged).

#include <cstdint>
#include <stdexcept>
#include <string>

namespace quorvel {

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message);
    virtual const char* className() const noexcept { return "Exception"; }
    std::uintptr_t address() const noexcept { return address_; }

private:
    std::uintptr_t address_;
};

// "Class: message" of any failure, as the command-line tools print it
// (EOutOfMemory for a failed allocation, Exception for the rest).
std::string FailureText(const std::exception& e);

// Declares an exception class whose className() is its own name.
#define QUORVEL_DECLARE_EXCEPTION(Name, Base)                                                      \
    class Name : public Base {                                                                     \
    public:                                                                                        \
        using Base::Base;                                                                          \
        const char* className() const noexcept override { return #Name; }                          \
    };

// Settings file writes that the system refuses ("Unable to write to %s").
QUORVEL_DECLARE_EXCEPTION(EIniFileException, Exception)
// A picture larger than the memory the system can give, or than a format allows.
QUORVEL_DECLARE_EXCEPTION(EOutOfResources, Exception)
// A picture file that could not be opened, read or written.
QUORVEL_DECLARE_EXCEPTION(EFOpenError, Exception)
QUORVEL_DECLARE_EXCEPTION(EReadError, Exception)
QUORVEL_DECLARE_EXCEPTION(EWriteError, Exception)
// A file whose format is not one the registry knows.
QUORVEL_DECLARE_EXCEPTION(EInvalidGraphic, Exception)

} // namespace quorvel
