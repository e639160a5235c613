#pragma once
// What the server's driver sends and receives, shared by its files: the server's type
// identifiers, integers in the binary format, error states, and the parameters and replies of
// its statements. Included by the driver's own files only.

#include <libpq-fe.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/store/pg/pg_file.h"

namespace store::pgwire {

// Type identifiers of the server's built-in types.
inline constexpr Oid kBytea = 17;
inline constexpr Oid kInt4 = 23;
inline constexpr Oid kText = 25;
inline constexpr Oid kBpchar = 1042;
inline constexpr Oid kVarchar = 1043;

inline std::string int4Bytes(std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    const char b[4] = {static_cast<char>(u >> 24), static_cast<char>(u >> 16),
                       static_cast<char>(u >> 8), static_cast<char>(u)};
    return std::string(b, 4);
}

inline std::int32_t int4From(const char* b) {
    const auto* u = reinterpret_cast<const unsigned char*>(b);
    return static_cast<std::int32_t>((std::uint32_t{u[0]} << 24) | (std::uint32_t{u[1]} << 16) |
                                     (std::uint32_t{u[2]} << 8) | std::uint32_t{u[3]});
}

// The server's packing of an SQLSTATE into a number.
inline int packState(const char* state) {
    if (state == nullptr || std::strlen(state) != 5) {
        return 0;
    }
    int code = 0;
    for (int i = 0; i < 5; ++i) {
        code += ((state[i] - '0') & 0x3F) << (6 * i);
    }
    return code;
}

// How the client library tells a connection string from a database name.
inline bool looksLikeConnection(std::string_view value) {
    return value.find('=') != std::string_view::npos || value.starts_with("postgresql://") ||
           value.starts_with("postgres://");
}

inline std::string firstLine(const char* text) {
    std::string s = text ? text : "";
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) {
        s.pop_back();
    }
    return s;
}

}  // namespace store::pgwire

namespace store {

// Parameters in the binary format; a null entry is SQL NULL.
struct PgFile::Params {
    std::vector<std::string> values;
    std::vector<bool> null;
    void Int(std::int64_t v) {
        values.push_back(pgwire::int4Bytes(static_cast<std::int32_t>(v)));
        null.push_back(false);
    }
    void Bytes(std::string_view v) {
        values.emplace_back(v);
        null.push_back(false);
    }
    void Text(std::string_view v) { Bytes(v); }
    // Beyond 32 bits: the nearest end, which orders the same against every stored value.
    void Number(std::int64_t v) { Int(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX)); }
    void Key(std::string_view v) { Bytes(v); }
    void Null() {
        values.emplace_back();
        null.push_back(true);
    }
};

// A connection StartOpen began; its thread alone touches it until `done` is ready. One never
// taken is closed by whichever of the two lets go last, so a program that ends first does not
// wait for it.
struct PgFile::Early {
    struct Link {
        PGconn* conn = nullptr;
        bool timedOut = false;
        ~Link() { PQfinish(conn); }
    };
    std::shared_ptr<Link> link = std::make_shared<Link>();
    std::string connection;  // the string it was started for
    std::future<bool> done;  // whether it connected
};

// A reply that is always cleared.
class PgFile::Reply {
public:
    explicit Reply(PGresult* r) : m_r(r) {}
    ~Reply() { PQclear(m_r); }
    Reply(const Reply&) = delete;
    Reply& operator=(const Reply&) = delete;
    PGresult* get() const { return m_r; }
    PGresult* release() { return std::exchange(m_r, nullptr); }
    bool Is(ExecStatusType status) const { return m_r && PQresultStatus(m_r) == status; }

private:
    PGresult* m_r;
};

}  // namespace store
