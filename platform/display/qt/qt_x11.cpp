/*
 * Finds other programs' windows by asking the X server over the connection Qt already holds. The
 * root window's client list gives the candidates, which are sifted by process id and title; only a
 * match costs the further questions about position and frame. Each question waits for its answer
 * before the next is sent.
 */
#include "platform/display/qt/qt_x11.h"

#include <unistd.h>
#include <xcb/xcb.h>

#include <QByteArray>
#include <QGuiApplication>
#include <cstdlib>
#include <cstring>

namespace qtdisp {

namespace {

// The 1 asks only for an atom that already exists, so an unknown name gives XCB_ATOM_NONE, for
// which Property returns empty without asking the server.
xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 1, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// The property's value, up to `longs` 32-bit units; empty when it is not there.
QByteArray Property(xcb_connection_t* c, xcb_window_t w, xcb_atom_t name, xcb_atom_t type,
                    uint32_t longs) {
    QByteArray value;
    if (name == XCB_ATOM_NONE) {
        return value;
    }
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, name, type, 0, longs), nullptr);
    // An absent property, or one of another type, comes back with a different type and is not
    // read.
    if (reply != nullptr && reply->type == type) {
        value = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)),
                           xcb_get_property_value_length(reply));
    }
    std::free(reply);
    return value;
}

uint32_t Cardinal(const QByteArray& value, int index) {
    uint32_t n = 0;
    // Index 2 needs at least 12 bytes; a shorter or missing value reads as 0.
    if (value.size() >= static_cast<qsizetype>((index + 1) * sizeof n)) {
        std::memcpy(&n, value.constData() + index * sizeof n, sizeof n);
    }
    return n;
}

}  // namespace

std::vector<OtherWindow> OtherProcessesWindows(const QString& title) {
    std::vector<OtherWindow> found;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (c == nullptr) {
        return found;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t utf8 = Atom(c, "UTF8_STRING");
    const xcb_atom_t name = Atom(c, "_NET_WM_NAME");
    const xcb_atom_t pid = Atom(c, "_NET_WM_PID");
    const xcb_atom_t extents = Atom(c, "_NET_FRAME_EXTENTS");
    const QByteArray clients =
        Property(c, root, Atom(c, "_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 4096);
    const QByteArray wanted = title.toUtf8();
    const auto own = static_cast<uint32_t>(getpid());
    for (qsizetype i = 0; i + 4 <= clients.size(); i += 4) {
        xcb_window_t w = 0;
        std::memcpy(&w, clients.constData() + i, sizeof w);
        // A window without a process id reads as 0, which is not our own, so it stays in if its
        // title matches.
        if (Cardinal(Property(c, w, pid, XCB_ATOM_CARDINAL, 1), 0) == own ||
            Property(c, w, name, utf8, 1024) != wanted) {
            continue;
        }
        xcb_translate_coordinates_reply_t* at = xcb_translate_coordinates_reply(
            c, xcb_translate_coordinates(c, w, root, 0, 0), nullptr);
        // A window that closed after the list was read gives no reply and is left out.
        if (at != nullptr) {
            // Frame extents come as left, right, top, bottom, so index 2 is the top.
            found.push_back(
                {QPoint(at->dst_x, at->dst_y),
                 static_cast<int>(Cardinal(Property(c, w, extents, XCB_ATOM_CARDINAL, 4), 2))});
        }
        std::free(at);
    }
    return found;
}

}  // namespace qtdisp
