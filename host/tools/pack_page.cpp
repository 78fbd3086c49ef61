// orvella-pack-page: turns the built page folder into a C++ source holding every file
// Brotli-compressed, the script hash sources and a perfect-hash lookup table.
//
//   orvella-pack-page <page folder> <output.cpp> <qualified::function::name>

#include <brotli/encode.h>
#include <glib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "page/asset_table.h"

namespace {

namespace fs = std::filesystem;

struct PackedAsset {
  std::string key;
  std::string compressed;
  std::size_t size;
  std::vector<std::string> inlineScriptHashes;
};

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string brotliCompress(std::string_view bytes) {
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()), '\0');
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(11, BROTLI_DEFAULT_WINDOW, BROTLI_DEFAULT_MODE, bytes.size(),
                             reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
                             reinterpret_cast<std::uint8_t*>(out.data()))) {
    throw std::runtime_error("Brotli compression failed");
  }
  out.resize(size);
  return out;
}

// "'sha256-" + standard Base64 of the SHA-256 digest + "'".
std::string sha256Source(std::string_view bytes) {
  std::unique_ptr<GChecksum, decltype(&g_checksum_free)> checksum(g_checksum_new(G_CHECKSUM_SHA256),
                                                                  &g_checksum_free);
  g_checksum_update(checksum.get(), reinterpret_cast<const guchar*>(bytes.data()),
                    static_cast<gssize>(bytes.size()));
  guint8 digest[32];
  gsize digestSize = sizeof digest;
  g_checksum_get_digest(checksum.get(), digest, &digestSize);
  std::unique_ptr<gchar, decltype(&g_free)> base64(g_base64_encode(digest, digestSize), &g_free);
  return std::string("'sha256-").append(base64.get()).append("'");
}

bool startsWithIgnoringCase(std::string_view text, std::size_t at, std::string_view prefix) {
  if (text.size() - at < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (g_ascii_tolower(text[at + i]) != prefix[i]) return false;
  }
  return true;
}

bool isHtmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// The contents of every <script> element without a src attribute, in document order.
std::vector<std::string_view> inlineScripts(std::string_view html) {
  std::vector<std::string_view> scripts;
  std::size_t pos = 0;
  while ((pos = html.find('<', pos)) != std::string_view::npos) {
    if (startsWithIgnoringCase(html, pos, "<!--")) {
      const std::size_t end = html.find("-->", pos + 4);
      if (end == std::string_view::npos) break;
      pos = end + 3;
      continue;
    }
    const std::size_t nameEnd = pos + 7;
    if (!startsWithIgnoringCase(html, pos, "<script") || nameEnd >= html.size() ||
        !(isHtmlSpace(html[nameEnd]) || html[nameEnd] == '>' || html[nameEnd] == '/')) {
      ++pos;
      continue;
    }
    // Attributes up to the closing ">", with quoted values skipped whole.
    bool hasSrc = false;
    std::size_t i = nameEnd;
    while (i < html.size() && html[i] != '>') {
      if (isHtmlSpace(html[i]) || html[i] == '/') {
        ++i;
        continue;
      }
      const std::size_t nameStart = i;
      while (i < html.size() && !isHtmlSpace(html[i]) && html[i] != '=' && html[i] != '>' &&
             html[i] != '/') {
        ++i;
      }
      std::string name(html.substr(nameStart, i - nameStart));
      for (char& c : name) c = g_ascii_tolower(c);
      hasSrc = hasSrc || name == "src";
      while (i < html.size() && isHtmlSpace(html[i])) ++i;
      if (i < html.size() && html[i] == '=') {
        ++i;
        while (i < html.size() && isHtmlSpace(html[i])) ++i;
        if (i < html.size() && (html[i] == '"' || html[i] == '\'')) {
          const std::size_t close = html.find(html[i], i + 1);
          i = close == std::string_view::npos ? html.size() : close + 1;
        } else {
          while (i < html.size() && !isHtmlSpace(html[i]) && html[i] != '>') ++i;
        }
      }
    }
    if (i >= html.size()) break;
    const std::size_t contentStart = i + 1;
    std::size_t contentEnd = contentStart;
    while (contentEnd < html.size() && !startsWithIgnoringCase(html, contentEnd, "</script")) {
      ++contentEnd;
    }
    if (!hasSrc) scripts.push_back(html.substr(contentStart, contentEnd - contentStart));
    pos = contentEnd;
  }
  return scripts;
}

// A seed under which every key gets a slot of its own.
std::uint64_t findSeed(const std::vector<PackedAsset>& assets, std::size_t slotCount) {
  for (std::uint64_t seed = 0; seed < 1'000'000; ++seed) {
    std::set<std::uint64_t> used;
    bool distinct = true;
    for (const auto& asset : assets) {
      distinct = used.insert(orvella::page::assetHash(asset.key, seed) & (slotCount - 1)).second;
      if (!distinct) break;
    }
    if (distinct) return seed;
  }
  throw std::runtime_error("no perfect-hash seed found");
}

// A C++ string literal; octal escapes cannot swallow the characters after them.
std::string literal(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\%03o", c);
      out += escape;
    }
  }
  return out + "\"";
}

void writeBytes(std::ostream& out, std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    out << (i % 20 == 0 ? "\n    " : " ")
        << static_cast<unsigned>(static_cast<std::uint8_t>(bytes[i])) << ',';
  }
}

std::string generate(const std::vector<PackedAsset>& assets,
                     const std::vector<std::string>& scriptHashes, std::string_view function,
                     const fs::path& source) {
  std::size_t slotCount = 1;
  while (slotCount < 2 * assets.size()) slotCount *= 2;
  const std::uint64_t seed = findSeed(assets, slotCount);
  std::vector<std::uint16_t> slots(slotCount, orvella::page::AssetTable::kEmptySlot);
  for (std::size_t i = 0; i < assets.size(); ++i) {
    slots[orvella::page::assetHash(assets[i].key, seed) & (slotCount - 1)] =
        static_cast<std::uint16_t>(i);
  }

  const std::size_t split = function.rfind("::");
  const std::string_view ns = split == std::string_view::npos ? "" : function.substr(0, split);
  const std::string_view name =
      split == std::string_view::npos ? function : function.substr(split + 2);

  std::ostringstream out;
  out << "// Generated by orvella-pack-page from " << source.string() << "; do not edit.\n"
      << "#include <cstdint>\n#include <string_view>\n\n#include \"page/asset_table.h\"\n\n"
      << "namespace {\n\nusing orvella::page::AssetTable;\nusing orvella::page::StoredAsset;\n";
  for (std::size_t i = 0; i < assets.size(); ++i) {
    out << "\n// " << assets[i].key << "\nconstexpr std::uint8_t kAsset" << i << "[] = {";
    writeBytes(out, assets[i].compressed);
    out << "\n};\n";
    if (!assets[i].inlineScriptHashes.empty()) {
      out << "constexpr std::string_view kInlineHashes" << i << "[] = {\n";
      for (const auto& hash : assets[i].inlineScriptHashes) out << "    " << literal(hash) << ",\n";
      out << "};\n";
    }
  }
  out << "\nconstexpr StoredAsset kAssets[] = {\n";
  for (std::size_t i = 0; i < assets.size(); ++i) {
    out << "    {" << literal(assets[i].key) << ", kAsset" << i << ", " << assets[i].size << ", ";
    if (assets[i].inlineScriptHashes.empty()) {
      out << "{}";
    } else {
      out << "kInlineHashes" << i;
    }
    out << "},\n";
  }
  out << "};\n\nconstexpr std::uint16_t kSlots[] = {";
  for (std::size_t i = 0; i < slots.size(); ++i) out << (i ? ", " : "") << slots[i];
  out << "};\n\n";
  if (!scriptHashes.empty()) {
    out << "constexpr std::string_view kScriptHashes[] = {\n";
    for (const auto& hash : scriptHashes) out << "    " << literal(hash) << ",\n";
    out << "};\n\n";
  }
  out << "constexpr AssetTable kTable{kAssets, kSlots, " << seed << "ULL, "
      << (scriptHashes.empty() ? "{}" : "kScriptHashes") << "};\n\n}  // namespace\n\n";
  if (!ns.empty()) out << "namespace " << ns << " {\n\n";
  out << "const orvella::page::AssetTable& " << name << "() { return kTable; }\n";
  if (!ns.empty()) out << "\n}  // namespace " << ns << "\n";
  return out.str();
}

std::vector<PackedAsset> pack(const fs::path& folder, std::vector<std::string>& scriptHashes) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  if (files.empty()) throw std::runtime_error("no page files in " + folder.string());
  if (files.size() >= orvella::page::AssetTable::kEmptySlot)
    throw std::runtime_error("too many files");

  std::vector<PackedAsset> assets;
  for (const auto& file : files) {
    const std::string bytes = readFile(file);
    PackedAsset asset{"/", brotliCompress(bytes), bytes.size(), {}};
    asset.key += fs::relative(file, folder).generic_string();
    if (asset.key.ends_with(".js") || asset.key.ends_with(".mjs")) {
      scriptHashes.push_back(sha256Source(bytes));
    } else if (asset.key.ends_with(".html")) {
      for (std::string_view script : inlineScripts(bytes)) {
        asset.inlineScriptHashes.push_back(sha256Source(script));
      }
    }
    assets.push_back(std::move(asset));
  }
  return assets;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: " << argv[0] << " <page folder> <output.cpp> <qualified function name>\n";
    return 2;
  }
  try {
    const fs::path folder = argv[1];
    std::vector<std::string> scriptHashes;
    const std::vector<PackedAsset> assets = pack(folder, scriptHashes);
    const std::string source = generate(assets, scriptHashes, argv[3], fs::absolute(folder));
    const fs::path output = argv[2];
    fs::create_directories(output.parent_path());
    const fs::path temporary = output.string() + ".tmp";
    {
      std::ofstream out(temporary, std::ios::binary);
      out << source;
      if (!out.flush()) throw std::runtime_error("cannot write " + temporary.string());
    }
    fs::rename(temporary, output);
  } catch (const std::exception& error) {
    std::cerr << argv[0] << ": " << error.what() << '\n';
    return 1;
  }
  return 0;
}
