// Images of the backend's own (the window's icon, menu and tray icons) as GdkPixbufs.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <span>

#include "shell/gtk/gobject_ref.h"

namespace orvella::shell::gtk {

// A pixbuf that reads RGBA pixels (straight alpha, width * 4 bytes a row) where they are,
// without a copy: it must not outlive them.
inline Ref<GdkPixbuf> pixbufOver(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                 std::uint32_t height) {
  g_autoptr(GBytes) bytes = g_bytes_new_static(rgba.data(), rgba.size());
  return Ref<GdkPixbuf>::adopt(
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(width),
                                static_cast<int>(height), static_cast<int>(width * 4)));
}

}  // namespace orvella::shell::gtk
