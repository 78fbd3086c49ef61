import { writeFileSync } from "node:fs";
import { resolve } from "node:path";
import type { Plugin } from "vite";
import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import {
  checkReleaseSettings,
  isReleaseBuild,
  readSettings,
  settingsPath,
  type Settings,
} from "./settings";

// Writes the settings this build used beside its output folder ("dist.settings.json"): the host
// build refuses a page built with other settings than its own.
function recordSettings(settings: Settings): Plugin {
  let outDir = "";
  return {
    name: "orvella-record-settings",
    apply: "build",
    configResolved(config) {
      outDir = resolve(config.root, config.build.outDir);
    },
    closeBundle() {
      const { serviceOrigin, storageOriginPattern, downloadPageUrl, updatePublicKey } = settings;
      const recorded = {
        settingsFile: settingsPath(),
        serviceOrigin,
        storageOriginPattern,
        downloadPageUrl,
        updatePublicKey,
      };
      writeFileSync(`${outDir}.settings.json`, JSON.stringify(recorded, null, 2) + "\n");
    },
  };
}

export default defineConfig(({ command, mode }) => {
  const path = settingsPath();
  const settings = readSettings(path);
  // A release build refuses what only development needs.
  if (command === "build" && isReleaseBuild(path, mode)) checkReleaseSettings(settings, path);
  return {
    plugins: [react(), recordSettings(settings)],
    define: {
      __SERVICE_ORIGIN__: JSON.stringify(settings.serviceOrigin),
      __DOWNLOAD_PAGE_URL__: JSON.stringify(settings.downloadPageUrl),
      __STORAGE_ORIGIN_PATTERN__: JSON.stringify(settings.storageOriginPattern),
    },
    server: { host: "localhost", port: 1421, strictPort: true },
    build: {
      outDir: "dist",
      emptyOutDir: true,
      // One script and one document: the host embeds exactly these two files.
      modulePreload: false,
      assetsInlineLimit: 0,
      rollupOptions: { output: { inlineDynamicImports: true } },
    },
    test: {
      include: ["src/**/*.test.{ts,tsx}", "service/**/*.test.ts", "settings.test.ts"],
      environment: "jsdom",
      setupFiles: ["src/test/setup.ts"],
      restoreMocks: true,
      // Dates are shown in the machine's time zone; tests fix one that has summer time.
      env: { TZ: "Europe/Rome" },
    },
  };
});
