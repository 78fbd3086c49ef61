// Helpers shared by the unit tests.
#pragma once

#ifdef _WIN32
// clang-format off: windows.h comes before the headers that build on it.
#include <windows.h>
#include <bcrypt.h>
#include <wincrypt.h>
// clang-format on
#else
#include <glib.h>
#endif

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

#include "page/asset_table.h"

namespace orvella::testing {

// The table packed from fixtures/page.
const page::AssetTable& fixtureAssets();

inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

#ifdef _WIN32
inline std::string base64(std::string_view bytes) {
  const auto* data = reinterpret_cast<const BYTE*>(bytes.data());
  const auto size = static_cast<DWORD>(bytes.size());
  constexpr DWORD kFlags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
  DWORD length = 0;
  CryptBinaryToStringA(data, size, kFlags, nullptr, &length);
  std::string text(length, '\0');
  CryptBinaryToStringA(data, size, kFlags, text.data(), &length);
  text.resize(length);
  return text;
}

// A policy hash source computed independently of the packer.
inline std::string sha256Source(std::string_view bytes) {
  unsigned char digest[32] = {};
  BCRYPT_ALG_HANDLE sha256 = nullptr;
  BCryptOpenAlgorithmProvider(&sha256, BCRYPT_SHA256_ALGORITHM, nullptr, 0);
  BCryptHash(sha256, nullptr, 0, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())),
             static_cast<ULONG>(bytes.size()), digest, sizeof digest);
  BCryptCloseAlgorithmProvider(sha256, 0);
  return "'sha256-" + base64({reinterpret_cast<const char*>(digest), sizeof digest}) + "'";
}
#else
inline std::string base64(std::string_view bytes) {
  std::unique_ptr<gchar, decltype(&g_free)> text(
      g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size()), &g_free);
  return text.get();
}

// A policy hash source computed independently of the packer.
inline std::string sha256Source(std::string_view bytes) {
  std::unique_ptr<GChecksum, decltype(&g_checksum_free)> checksum(g_checksum_new(G_CHECKSUM_SHA256),
                                                                  &g_checksum_free);
  g_checksum_update(checksum.get(), reinterpret_cast<const guchar*>(bytes.data()),
                    static_cast<gssize>(bytes.size()));
  std::uint8_t digest[32];
  gsize size = sizeof digest;
  g_checksum_get_digest(checksum.get(), digest, &size);
  return "'sha256-" + base64({reinterpret_cast<const char*>(digest), size}) + "'";
}
#endif

}  // namespace orvella::testing
