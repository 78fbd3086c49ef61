// The compressed page files, as the asset packer lays them out at build time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace orvella::page {

struct StoredAsset {
  std::string_view key;                                  // "/index.html", "/assets/index-abc.js"
  std::span<const std::uint8_t> brotli;                  // the file, Brotli-compressed by itself
  std::size_t size;                                      // the file's length before compression
  std::span<const std::string_view> inlineScriptHashes;  // documents only
};

// A perfect-hash table: slot assetHash(key, seed) & (slots.size() - 1) holds the index of
// the only asset that can have that key, or kEmptySlot.
struct AssetTable {
  static constexpr std::uint16_t kEmptySlot = 0xFFFF;

  std::span<const StoredAsset> assets;
  std::span<const std::uint16_t> slots;  // a power of two in size
  std::uint64_t seed;
  std::span<const std::string_view> scriptHashes;  // one per script asset

  const StoredAsset* find(std::string_view key) const;
};

// FNV-1a over the key, started from the seed; the packer searches a seed that gives every
// key its own slot.
constexpr std::uint64_t assetHash(std::string_view key, std::uint64_t seed) {
  std::uint64_t h = 0xcbf29ce484222325ULL ^ seed;
  for (unsigned char c : key) {
    h ^= c;
    h *= 0x100000001b3ULL;
  }
  return h ^ (h >> 29);
}

// The table of the page built into this executable.
const AssetTable& embeddedAssets();

}  // namespace orvella::page
