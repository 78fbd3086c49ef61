// Builds the benchmark page: the real drive page behind a drive service played inside the
// page, and the same listing drawn with plain DOM calls. Built by bench/page/run.ts.
import { resolve } from "node:path";
import react from "@vitejs/plugin-react";
import { defineConfig } from "vite";
import { readSettings } from "../../settings";

const settings = readSettings();
const root = resolve(import.meta.dirname, "../..");

export default defineConfig({
  root: import.meta.dirname,
  base: "./",
  plugins: [react()],
  define: {
    __SERVICE_ORIGIN__: JSON.stringify(settings.serviceOrigin),
    __DOWNLOAD_PAGE_URL__: JSON.stringify(settings.downloadPageUrl),
    __STORAGE_ORIGIN_PATTERN__: JSON.stringify(settings.storageOriginPattern),
  },
  logLevel: "warn",
  build: {
    outDir: resolve(root, "build/bench-page"),
    emptyOutDir: true,
    modulePreload: false,
  },
});
