// A panel for the tests that run the real program in a real window system: a dock window along the
// top or bottom edge of the screen that reserves its strip (_NET_WM_STRUT and _NET_WM_STRUT_PARTIAL),
// as a desktop's panel does; the window manager then leaves the strip out of the work area
// (_NET_WORKAREA). It says "ready" on standard output once the server has its window and lives
// until it is ended or its display goes away.
//
// Usage: strut_panel top|bottom <thickness in pixels>     (DISPLAY names the display)

#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    const std::string edge = argc == 3 ? argv[1] : "";
    const int thickness = argc == 3 ? std::atoi(argv[2]) : 0;
    if ((edge != "top" && edge != "bottom") || thickness <= 0) {
        std::fprintf(stderr, "usage: strut_panel top|bottom <thickness>\n");
        return 2;
    }
    int screenNumber = 0;
    xcb_connection_t *connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "strut_panel: cannot open the display\n");
        return 1;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&screens);
    const xcb_screen_t *screen = screens.data;
    const bool top = edge == "top";
    const int width = screen->width_in_pixels;
    const int y = top ? 0 : screen->height_in_pixels - thickness;

    const xcb_window_t window = xcb_generate_id(connection);
    const std::array<uint32_t, 2> values = {0x305080u, XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, int16_t(y), uint16_t(width),
                      uint16_t(thickness), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values.data());

    const xcb_atom_t windowType = atom(connection, "_NET_WM_WINDOW_TYPE");
    const xcb_atom_t dock = atom(connection, "_NET_WM_WINDOW_TYPE_DOCK");
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, windowType, XCB_ATOM_ATOM, 32, 1, &dock);
    // left, right, top, bottom; then the partial form's start and end of each edge's strip.
    std::array<uint32_t, 12> strut = {};
    if (top) {
        strut[2] = uint32_t(thickness);
        strut[9] = uint32_t(width - 1);
    } else {
        strut[3] = uint32_t(thickness);
        strut[11] = uint32_t(width - 1);
    }
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atom(connection, "_NET_WM_STRUT_PARTIAL"),
                        XCB_ATOM_CARDINAL, 32, 12, strut.data());
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atom(connection, "_NET_WM_STRUT"),
                        XCB_ATOM_CARDINAL, 32, 4, strut.data());
    // Placed where it says (user-specified position and size), not where the window manager likes.
    std::array<uint32_t, 18> sizeHints = {};
    sizeHints[0] = 1u | 2u | 4u | 8u;   // USPosition, USSize, PPosition, PSize
    sizeHints[1] = 0;
    sizeHints[2] = uint32_t(y);
    sizeHints[3] = uint32_t(width);
    sizeHints[4] = uint32_t(thickness);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS,
                        32, uint32_t(sizeHints.size()), sizeHints.data());
    const char name[] = "strut panel";
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        sizeof name - 1, name);
    xcb_map_window(connection, window);
    // The server has everything once it answers a round trip; what the window manager makes of it
    // shows in the work area.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    std::printf("ready\n");
    std::fflush(stdout);
    while (xcb_generic_event_t *event = xcb_wait_for_event(connection))
        std::free(event);
    xcb_disconnect(connection);
    return 0;
}
