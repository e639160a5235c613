/*
 * Runs one thread that accepts clients and one more for each connection whose Unix socket answers.
 * A connection's thread reads both sockets, stamps each piece with the time it may go on, and
 * keeps it in a queue per direction until then. The delay and the turn count are atomics shared by
 * all connections, so a caller may change or read them while data flows. The destructor waits for
 * every connection's thread, so clients must have hung up by then.
 */
#pragma once
// A TCP proxy for the benchmarks that stands a station far from its server: it listens on
// 127.0.0.1 (a free port) and forwards every connection to a Unix socket, holding back each
// piece of data for a delay in each direction, in order. It counts the turns of the talk: each
// time the client sends after the server last sent (or first), one turn, so that pipelined
// sends are one. No privileges are needed.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace bench {

class DelayProxy {
public:
    using Clock = std::chrono::steady_clock;

    // The port is left at zero for bind, so the system picks a free one and getsockname reads it
    // back. If any step fails, no thread starts and Port() stays 0, which is the only sign of
    // failure.
    DelayProxy(std::string socketPath, std::chrono::milliseconds delay)
        : m_target(std::move(socketPath)), m_delay(delay.count()) {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(m_listen, 16) != 0 ||
            ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
            return;
        }
        m_port = ntohs(a.sin_port);
        m_acceptor = std::thread([this] { acceptLoop(); });
    }
    ~DelayProxy() {
        // Set before the shutdown, so that the acceptor, woken by a failing accept, sees it and
        // returns instead of trying again.
        m_stop = true;
        ::shutdown(m_listen, SHUT_RDWR);
        ::close(m_listen);
        // The acceptor is joined before the lock is taken: it takes the same lock to add a link,
        // and once it has ended the list can no longer grow.
        if (m_acceptor.joinable()) {
            m_acceptor.join();
        }
        std::lock_guard guard(m_lock);
        for (std::thread& t : m_links) {
            t.join();
        }
    }
    DelayProxy(const DelayProxy&) = delete;
    DelayProxy& operator=(const DelayProxy&) = delete;

    int Port() const { return m_port; }
    // Counts for pieces read from now on; those already queued keep their time.
    void SetDelay(std::chrono::milliseconds delay) { m_delay = delay.count(); }
    long Turns() const { return m_turns.load(); }
    // Each link keeps its own note of who spoke last, so a client still in the middle of a burst
    // adds no turn after the reset.
    void ResetTurns() { m_turns = 0; }

private:
    struct Pending {
        Clock::time_point due;
        std::string bytes;
    };

    void acceptLoop() {
        while (!m_stop) {
            const int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) {
                if (m_stop) {
                    return;
                }
                continue;
            }
            const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un u{};
            u.sun_family = AF_UNIX;
            std::strncpy(u.sun_path, m_target.c_str(), sizeof u.sun_path - 1);
            if (server < 0 || ::connect(server, reinterpret_cast<sockaddr*>(&u), sizeof u) != 0) {
                ::close(client);
                if (server >= 0) {
                    ::close(server);
                }
                continue;
            }
            // Without this, TCP could hold back small pieces until earlier ones are acknowledged,
            // adding to the set delay.
            const int one = 1;
            ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            std::lock_guard guard(m_lock);
            m_links.emplace_back([this, client, server] { link(client, server); });
        }
    }

    // Both directions of one connection, each piece sent on when its delay has passed.
    void link(int client, int server) {
        std::deque<Pending> toServer, toClient;
        bool serverSpoke = true;  // the client's first words are a turn
        bool open = true;
        char buffer[65536];
        // Once either side closes nothing more is read, but what is queued still goes out at its
        // time.
        while (open || !toServer.empty() || !toClient.empty()) {
            const auto now = Clock::now();
            for (auto* q : {&toServer, &toClient}) {
                const int to = q == &toServer ? server : client;
                while (!q->empty() && q->front().due <= now) {
                    const std::string& b = q->front().bytes;
                    for (std::size_t sent = 0; sent < b.size();) {
                        const ssize_t n =
                            ::send(to, b.data() + sent, b.size() - sent, MSG_NOSIGNAL);
                        if (n <= 0) {
                            open = false;
                            // Destroys the string `b` refers to, so the loop must be left at once;
                            // the check below then skips the pop.
                            q->clear();
                            break;
                        }
                        sent += static_cast<std::size_t>(n);
                    }
                    if (!q->empty()) {
                        q->pop_front();
                    }
                }
            }
            if (!open && toServer.empty() && toClient.empty()) {
                break;
            }
            // The cast drops fractions, so 1 is added: 19.4 ms left waits 20, not 19 and then a
            // spin. A piece 2.7 ms overdue gives -1, which poll would take as no time limit, hence
            // the floor of 0.
            int wait = 50;
            for (auto* q : {&toServer, &toClient}) {
                if (!q->empty()) {
                    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                          q->front().due - Clock::now())
                                          .count() +
                                      1;
                    wait = std::max(0, std::min<int>(wait, static_cast<int>(left)));
                }
            }
            // A closed socket stays readable, so poll would return at once; sleep until the next
            // piece is due.
            if (!open) {
                std::this_thread::sleep_for(std::chrono::milliseconds(wait));
                continue;
            }
            pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
            if (::poll(fds, 2, wait) < 0) {
                break;
            }
            for (int i = 0; i < 2; ++i) {
                if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
                    continue;
                }
                const ssize_t n = ::recv(fds[i].fd, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    open = false;
                    continue;
                }
                const auto due = Clock::now() + std::chrono::milliseconds(m_delay.load());
                // Two sends, a reply and another send make 2 turns. The reply counts when read
                // here, before its delay has passed.
                if (i == 0) {
                    if (serverSpoke) {
                        ++m_turns;
                        serverSpoke = false;
                    }
                    toServer.push_back({due, std::string(buffer, static_cast<std::size_t>(n))});
                } else {
                    serverSpoke = true;
                    toClient.push_back({due, std::string(buffer, static_cast<std::size_t>(n))});
                }
            }
        }
        ::close(client);
        ::close(server);
    }

    std::string m_target;
    std::atomic<long> m_delay;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<long> m_turns{0};
    std::thread m_acceptor;
    std::mutex m_lock;
    std::vector<std::thread> m_links;  // GUARDED_BY(m_lock)
};

}  // namespace bench
