#include "page/asset_table.h"

namespace orvella::page {

const StoredAsset* AssetTable::find(std::string_view key) const {
  if (slots.empty()) return nullptr;
  const std::uint16_t index = slots[assetHash(key, seed) & (slots.size() - 1)];
  if (index == kEmptySlot || assets[index].key != key) return nullptr;
  return &assets[index];
}

}  // namespace orvella::page
