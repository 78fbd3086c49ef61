import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import { readSettings } from "./settings";

const settings = readSettings();

export default defineConfig({
  plugins: [react()],
  define: {
    __SERVICE_ORIGIN__: JSON.stringify(settings.serviceOrigin),
    __DOWNLOAD_PAGE_URL__: JSON.stringify(settings.downloadPageUrl),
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
    include: ["src/**/*.test.{ts,tsx}", "service/**/*.test.ts"],
    environment: "jsdom",
    setupFiles: ["src/test/setup.ts"],
    restoreMocks: true,
    // Dates are shown in the machine's time zone; tests fix one that has summer time.
    env: { TZ: "Europe/Rome" },
  },
});
