#pragma once
// The result of a file operation, from the file manager up to the windows: what it means to the
// caller, and the driver's result it was made from. The file manager makes one from each driver
// result and nothing above it maps again, so no layer on the way up loses what the store said.

#include <cstdint>

#include "platform/store/store_types.h"

namespace classes {

class [[nodiscard]] FileResult {
public:
    enum class Code : std::uint8_t {
        Done = 0,
        Failed,     // reported (or, from a Try..., left in ErrorStatus)
        Changed,    // the record was changed or deleted by another station
        Cancelled,  // the transaction could not be framed, or the user gave up
        NotFound,
        Duplicate,
        Refused,  // the file takes no writes now (read-only, locked, or no longer under its name)
    };
    using enum Code;

    // A result of the platform's own (a use refused before the driver was asked, the user's
    // answer): the driver said nothing against it.
    constexpr FileResult(Code code = Done) : m_code(code) {}
    constexpr FileResult(Code code, store::Result cause) : m_code(code), m_cause(cause) {}

    [[nodiscard]] constexpr Code code() const { return m_code; }
    // What the driver said; Ok for a result of the platform's own.
    [[nodiscard]] constexpr store::Result cause() const { return m_cause; }

    friend constexpr bool operator==(FileResult r, Code code) { return r.m_code == code; }

private:
    Code m_code;
    store::Result m_cause = store::Result::Ok;
};

}  // namespace classes
