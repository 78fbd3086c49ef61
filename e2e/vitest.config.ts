// End-to-end tests of the built page in Chromium: `npm run build && npx vitest run -c e2e/vitest.config.ts`.
import { resolve } from "node:path";
import { defineConfig } from "vitest/config";

export default defineConfig({
  root: resolve(import.meta.dirname, ".."),
  test: {
    include: ["e2e/page/**/*.test.ts"],
    environment: "node",
    // The drive service must listen on the settings' fixed port: one test file at a time.
    fileParallelism: false,
    testTimeout: 30_000,
    hookTimeout: 60_000,
  },
});
