// End-to-end tests of the whole program in WebKitGTK: the automation build of the host driven
// by WebKitWebDriver against the local drive service. Needs `npm run build` and the host built
// with -DORVELLA_AUTOMATION=ON in build/automation (scripts/test does both):
// `npx vitest run -c e2e/host/vitest.config.ts`.
import { resolve } from "node:path";
import { defineConfig } from "vitest/config";

export default defineConfig({
  root: resolve(import.meta.dirname, "../.."),
  test: {
    include: ["e2e/host/**/*.test.ts"],
    environment: "node",
    // The drive service must listen on the settings' fixed port: one test file at a time.
    fileParallelism: false,
    testTimeout: 60_000,
    hookTimeout: 60_000,
  },
});
