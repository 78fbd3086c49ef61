// The operations of images and of the handles they are held by.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "shell/arguments.h"
#include "shell/image_codec.h"
#include "shell/operations.h"
#include "shell/page_objects.h"

namespace orvella::shell {
namespace {

// An array of numbers from 0 to 255.
std::expected<std::vector<std::uint8_t>, CommandError> bytesArg(const Json& args,
                                                                std::string_view name) {
  // A missing or non-array argument is malformed under its own name, and an empty array gives no
  // bytes. decodeImage then calls those bytes not a PNG or JPEG image, and imageFromRgba reports
  // that they do not fit the size.
  const auto value = args.find(name);
  if (value == args.end() || !value->is_array()) {
    return std::unexpected(malformed(std::string(name)));
  }
  std::vector<std::uint8_t> bytes;
  bytes.reserve(value->size());
  // Every element must be an integer from 0 to 255. A single 256, -1 or 1.5 rejects the whole
  // array, not just that byte.
  for (const auto& byte : *value) {
    if (!byte.is_number_integer() || byte.get<std::int64_t>() < 0 ||
        byte.get<std::int64_t>() > 0xff) {
      return std::unexpected(malformed(std::string(name)));
    }
    bytes.push_back(static_cast<std::uint8_t>(byte.get<std::int64_t>()));
  }
  return bytes;
}

// Zero passes here but not later: checkSize turns a width or height of 0 into "the image is
// empty". Anything above kMaxImageSide (1024) is refused before any pixels are read.
std::expected<std::uint32_t, CommandError> sideArg(const Json& args, std::string_view name) {
  const auto value = args.find(name);
  if (value == args.end() || !value->is_number_integer() || value->get<std::int64_t>() < 0 ||
      value->get<std::int64_t>() > kMaxImageSide) {
    return std::unexpected(malformed(std::string(name)));
  }
  return static_cast<std::uint32_t>(value->get<std::int64_t>());
}

// The largest image whose pixels image.rgba sends: its reply, a JSON array of the bytes, is
// made on the main loop.
constexpr std::size_t kMaxRgbaReply = std::size_t{256} * 1024;

// The image is counted against what the view may keep alive for as long as it lives, wherever
// the page puts it (a menu entry or an icon keeps it after its handle is released).
CommandResult holdImage(Result<Image> image, const OperationScope& s) {
  // A decoding or size failure reaches the page as malformed, carrying the codec's message that
  // says which limit or damage it was.
  if (!image) return std::unexpected(malformed(image.error()));
  // The bytes are charged before the image is held, so a view over its allowance gets an error and
  // no handle.
  auto charge = s.objects.chargeImageBytes(s.view, image->rgba.size());
  if (!charge) return std::unexpected(charge.error());
  // The image and its charge share one allocation. The aliasing shared_ptr below points at the
  // image but owns the whole Charged, so the charge is given back only when the last holder of the
  // image drops it.
  struct Charged {
    Image image;
    std::shared_ptr<void> charge;
  };
  auto charged = std::make_shared<Charged>(std::move(*image), std::move(*charge));
  auto handle =
      s.objects.hold(s.view, ObjectKind::image, std::shared_ptr<Image>(charged, &charged->image));
  if (!handle) return std::unexpected(handle.error());
  return *handle;
}

}  // namespace

namespace operations {

CommandResult imageFromBytes(const Json& args, const OperationScope& s) {
  auto bytes = bytesArg(args, "bytes");
  if (!bytes) return std::unexpected(bytes.error());
  return holdImage(decodeImage(*bytes), s);
}

CommandResult imageFromFile(const Json& args, const OperationScope& s) {
  namespace fs = std::filesystem;
  const auto path = stringArg(args, "path");
  if (!path) return std::unexpected(path.error());
  std::error_code error;
  // The error_code overloads do not throw. A missing path, a directory or an unreadable entry all
  // end here as failed.
  if (!fs::is_regular_file(*path, error)) {
    return std::unexpected(failed("no image file at " + *path));
  }
  // The size is checked before any buffer is made, so a huge file costs nothing. An error getting
  // the size is reported as the same limit error.
  const auto size = fs::file_size(*path, error);
  if (error || size > kMaxEncodedImage) {
    return std::unexpected(malformed("the image file is larger than the limit"));
  }
  std::ifstream file(*path, std::ios::binary);
  // A file that shrank after file_size makes the full-length read fail.
  std::vector<std::uint8_t> bytes(size);
  if (!file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) {
    return std::unexpected(failed("unable to read " + *path));
  }
  return holdImage(decodeImage(bytes), s);
}

CommandResult imageFromRgba(const Json& args, const OperationScope& s) {
  // Arguments are checked in order (width, height, then rgba), and the first one that fails is the
  // error returned.
  const auto width = sideArg(args, "width");
  if (!width) return std::unexpected(width.error());
  const auto height = sideArg(args, "height");
  if (!height) return std::unexpected(height.error());
  auto rgba = bytesArg(args, "rgba");
  if (!rgba) return std::unexpected(rgba.error());
  // The shell:: qualifier calls the codec's function, not this operation of the same name.
  return holdImage(shell::imageFromRgba(*width, *height, std::move(*rgba)), s);
}

CommandResult imageRgba(const Json& args, const OperationScope& s) {
  const auto image = imageArg(args, "image", s);
  if (!image) return std::unexpected(image.error());
  // 256 KiB is exactly 256 x 256 x 4 bytes, so a 256 x 256 image passes. A 1024 x 1024 image, with
  // 4 MiB of pixels, is refused.
  if ((*image)->rgba.size() > kMaxRgbaReply) {
    return std::unexpected(
        CommandError{CommandStatus::malformed, "image.rgba sends the pixels of images of at most " +
                                                   std::to_string(kMaxRgbaReply / 1024) +
                                                   " KiB (256 x 256); this one has more"});
  }
  return (*image)->rgba;
}

CommandResult imageSize(const Json& args, const OperationScope& s) {
  const auto image = imageArg(args, "image", s);
  if (!image) return std::unexpected(image.error());
  return Json{{"width", (*image)->width}, {"height", (*image)->height}};
}

// Only the view's handle goes away. A menu entry or icon still holding the image keeps it, and its
// charge, alive.
CommandResult release(const Json& args, const OperationScope& s) {
  const auto handle = handleArg(args, "handle");
  if (!handle) return std::unexpected(handle.error());
  if (auto released = s.objects.release(s.view, *handle); !released) {
    return std::unexpected(released.error());
  }
  return nullptr;
}

}  // namespace operations
}  // namespace orvella::shell
