/*
 * Wraps the Qt application's native X11 connection in small blocking queries. Each query goes
 * through connection(), which withholds a connection in error, and returns XCB_NONE or an empty
 * list when there is none. Each one sends a single request, waits for its reply, and releases the
 * reply with std::free because XCB allocates replies with malloc.
 */
#include "platform/linux/desktop/X11.h"

#include <QGuiApplication>

#include <cstdlib>
#include <cstring>

namespace platform::x11 {

namespace {

// Null when there is no QGuiApplication or the platform offers no X11 native interface.
xcb_connection_t *applicationConnection()
{
    auto *app = qGuiApp;
    auto *x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

} // namespace

xcb_connection_t *connection()
{
    xcb_connection_t *c = applicationConnection();
    return c && !xcb_connection_has_error(c) ? c : nullptr;
}

bool isX11()
{
    return applicationConnection() != nullptr;
}

xcb_window_t rootWindow()
{
    xcb_connection_t *c = connection();
    if (!c)
        return XCB_NONE;
    // The root of the first screen listed in the setup; XCB_NONE when the setup lists no screen.
    const xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    return it.rem > 0 ? it.data->root : XCB_NONE;
}

xcb_atom_t atom(const char *name)
{
    xcb_connection_t *c = connection();
    if (!c)
        return XCB_NONE;
    // Only-if-exists is 0, so an unknown name is interned on the server rather than answered with
    // XCB_NONE.
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t result = reply ? reply->atom : XCB_NONE;
    std::free(reply);
    return result;
}

QList<quint32> cardinalProperty(xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    QList<quint32> values;
    xcb_connection_t *c = connection();
    if (!c || window == XCB_NONE || property == XCB_NONE)
        return values;
    xcb_get_property_reply_t *reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 1024), nullptr);
    if (reply && reply->format == 32) {
        const auto *data = static_cast<const quint32 *>(xcb_get_property_value(reply));
        // The value length is in bytes, so 12 bytes give three items.
        const int count = xcb_get_property_value_length(reply) / 4;
        for (int i = 0; i < count; ++i)
            values.append(data[i]);
    }
    std::free(reply);
    return values;
}

xcb_window_t selectionOwner(xcb_atom_t selection)
{
    xcb_connection_t *c = connection();
    if (!c || selection == XCB_NONE)
        return XCB_NONE;
    xcb_get_selection_owner_reply_t *reply =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
    const xcb_window_t owner = reply ? reply->owner : XCB_NONE;
    std::free(reply);
    return owner;
}

} // namespace platform::x11
