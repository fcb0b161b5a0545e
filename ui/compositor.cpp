#include "ui/compositor.h"

#include <QByteArray>
#include <QGuiApplication>

#if ORVEXA_HAVE_XCB
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#endif

namespace orvexa::ui {
namespace {

std::optional<bool>& Override() {
    static std::optional<bool> present;
    return present;
}

#if ORVEXA_HAVE_XCB
// The screen number of the display name ("host:0.1" is screen 1); screen 0 when none is given.
int ScreenNumber() {
    const QByteArray display = qgetenv("DISPLAY");
    const qsizetype colon = display.lastIndexOf(':');
    const qsizetype dot = display.indexOf('.', colon < 0 ? 0 : colon);
    if (colon < 0 || dot < 0) {
        return 0;
    }
    bool ok = false;
    const int screen = display.mid(dot + 1).toInt(&ok);
    return ok && screen >= 0 ? screen : 0;
}

// An X11 compositor announces itself by owning the selection "_NET_WM_CM_S<screen>".
bool X11CompositorPresent() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
    if (connection == nullptr) {
        return false;
    }
    // The atom never changes for the connection: asked once, so a paint costs one round trip.
    static const xcb_atom_t selection = [connection] {
        const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(ScreenNumber());
        const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(
            connection, 0, static_cast<std::uint16_t>(name.size()), name.constData());
        const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
            xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
        return atom ? atom->atom : xcb_atom_t{XCB_ATOM_NONE};
    }();
    if (selection == XCB_ATOM_NONE) {
        return false;
    }
    const std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection),
                                      nullptr),
        &std::free);
    return owner && owner->owner != XCB_WINDOW_NONE;
}
#endif

}  // namespace

bool CompositorPresent() {
    if (Override()) {
        return *Override();
    }
    const QString platform = QGuiApplication::platformName();
    if (platform.startsWith(QLatin1String("wayland"))) {
        return true;  // every Wayland desktop composes
    }
#if ORVEXA_HAVE_XCB
    if (platform == QLatin1String("xcb")) {
        return X11CompositorPresent();
    }
#endif
    return false;
}

void OverrideCompositorPresent(std::optional<bool> present) {
    Override() = present;
}

}  // namespace orvexa::ui
