// Images of the host (RGBA pixels) as the icons and bitmaps of the Windows API.
#pragma once

#include <windows.h>

#include <cstdint>
#include <span>

namespace orvella::shell::win32 {

// An icon `size` pixels square: the image centred on a transparent square of its longer side,
// scaled by averaging the pixels each one covers. Null when the system refuses it.
HICON iconOf(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height,
             int size);

// A 32-bit bitmap of the image with its alpha premultiplied, as menus draw item images;
// `size` pixels square.
HBITMAP menuBitmapOf(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height,
                     int size);

// An icon that destroys its handle.
class OwnedIcon {
 public:
  OwnedIcon() = default;
  explicit OwnedIcon(HICON icon) : icon_(icon) {}
  OwnedIcon(OwnedIcon&& other) noexcept : icon_(other.icon_) { other.icon_ = nullptr; }
  OwnedIcon& operator=(OwnedIcon&& other) noexcept {
    if (this != &other) {
      reset();
      icon_ = other.icon_;
      other.icon_ = nullptr;
    }
    return *this;
  }
  ~OwnedIcon() { reset(); }
  HICON get() const { return icon_; }
  void reset() {
    if (icon_ != nullptr) DestroyIcon(icon_);
    icon_ = nullptr;
  }

 private:
  HICON icon_ = nullptr;
};

}  // namespace orvella::shell::win32
