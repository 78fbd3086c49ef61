#include "shell/image_codec.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>

// After <cstdio>, whose declarations jpeglib.h uses.
#include <jpeglib.h>
#include <png.h>

namespace orvella::shell {
namespace {

constexpr std::uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr std::uint8_t kJpegSignature[] = {0xff, 0xd8, 0xff};

bool startsWith(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> signature) {
  return bytes.size() >= signature.size() &&
         std::equal(signature.begin(), signature.end(), bytes.begin());
}

Result<> checkSize(std::uint64_t width, std::uint64_t height) {
  if (width == 0 || height == 0) return std::unexpected("the image is empty");
  if (width > kMaxImageSide || height > kMaxImageSide) {
    return std::unexpected("the image is larger than " + std::to_string(kMaxImageSide) + " x " +
                           std::to_string(kMaxImageSide) + " pixels");
  }
  return {};
}

Result<Image> decodePng(std::span<const std::uint8_t> bytes) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()) == 0) {
    return std::unexpected(std::string("not a readable PNG image: ") + png.message);
  }
  if (auto fits = checkSize(png.width, png.height); !fits) {
    png_image_free(&png);
    return std::unexpected(fits.error());
  }
  png.format = PNG_FORMAT_RGBA;
  Image image{png.width, png.height, std::vector<std::uint8_t>(PNG_IMAGE_SIZE(png))};
  // Frees what it holds, whether it succeeds or not.
  if (png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr) == 0) {
    return std::unexpected(std::string("a damaged PNG image: ") + png.message);
  }
  return image;
}

// libjpeg reports a fatal error by calling error_exit, which must not return: it jumps back to
// decodeJpeg's setjmp. Between the two run only libjpeg's C frames and onJpegError, which hold
// nothing that needs destroying.
struct JpegErrors {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void onJpegError(j_common_ptr info) {
  auto* errors = reinterpret_cast<JpegErrors*>(info->err);
  (*info->err->format_message)(info, errors->message);
  std::longjmp(errors->jump, 1);
}

// Warnings about a damaged stream are not printed: the damage ends in an error or is repaired.
void onJpegMessage(j_common_ptr, int) {}

// A progressive image is decoded scan by scan; a small file can declare thousands of scans and
// keep the host busy for minutes. Real images have a dozen or so.
constexpr int kMaxJpegScans = 100;

void onJpegProgress(j_common_ptr info) {
  const auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
  if (decompress->input_scan_number <= kMaxJpegScans) return;
  auto* errors = reinterpret_cast<JpegErrors*>(info->err);
  std::snprintf(errors->message, sizeof errors->message, "more than %d scans", kMaxJpegScans);
  std::longjmp(errors->jump, 1);
}

// The decoding state lives on the heap, set up before setjmp and not touched by the jump.
struct JpegDecoding {
  jpeg_decompress_struct info{};
  JpegErrors errors{};
  jpeg_progress_mgr progress{};
  Image image;
  std::string failure;
};

bool runJpeg(JpegDecoding& d, std::span<const std::uint8_t> bytes) {
  if (setjmp(d.errors.jump) != 0) {
    d.failure = std::string("a damaged JPEG image: ") + d.errors.message;
    return false;
  }
  jpeg_create_decompress(&d.info);
  d.info.progress = &d.progress;
  jpeg_mem_src(&d.info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&d.info, TRUE);
  if (auto fits = checkSize(d.info.image_width, d.info.image_height); !fits) {
    d.failure = fits.error();
    return false;
  }
  d.info.out_color_space = JCS_EXT_RGBA;
  jpeg_start_decompress(&d.info);
  d.image.width = d.info.output_width;
  d.image.height = d.info.output_height;
  const std::size_t stride = static_cast<std::size_t>(d.image.width) * 4;
  d.image.rgba.resize(stride * d.image.height);
  while (d.info.output_scanline < d.info.output_height) {
    JSAMPROW row = d.image.rgba.data() + stride * d.info.output_scanline;
    jpeg_read_scanlines(&d.info, &row, 1);
  }
  jpeg_finish_decompress(&d.info);
  return true;
}

Result<Image> decodeJpeg(std::span<const std::uint8_t> bytes) {
  auto decoding = std::make_unique<JpegDecoding>();
  decoding->info.err = jpeg_std_error(&decoding->errors.manager);
  decoding->errors.manager.error_exit = &onJpegError;
  decoding->errors.manager.emit_message = &onJpegMessage;
  decoding->progress.progress_monitor = &onJpegProgress;
  const bool decoded = runJpeg(*decoding, bytes);
  jpeg_destroy_decompress(&decoding->info);
  if (!decoded) return std::unexpected(std::move(decoding->failure));
  return std::move(decoding->image);
}

}  // namespace

Result<Image> decodeImage(std::span<const std::uint8_t> bytes) {
  if (bytes.size() > kMaxEncodedImage) {
    return std::unexpected("the image has more than " + std::to_string(kMaxEncodedImage) +
                           " bytes");
  }
  if (startsWith(bytes, kPngSignature)) return decodePng(bytes);
  if (startsWith(bytes, kJpegSignature)) return decodeJpeg(bytes);
  return std::unexpected("not a PNG or JPEG image");
}

Result<Image> imageFromRgba(std::uint32_t width, std::uint32_t height,
                            std::vector<std::uint8_t> rgba) {
  if (auto fits = checkSize(width, height); !fits) return std::unexpected(fits.error());
  if (rgba.size() != static_cast<std::size_t>(width) * height * 4) {
    return std::unexpected("the pixels are not width x height x 4 bytes");
  }
  return Image{width, height, std::move(rgba)};
}

}  // namespace orvella::shell
