// The tests that run the drive service in a process of its own and load the machine: a 2 GiB
// upload and download with the service's memory measured, and kills in the middle of writes.
// They run alone, one file at a time, after the unit tests:
//   npx vitest run -c service/vitest.slow.config.ts
import { resolve } from "node:path";
import { defineConfig } from "vitest/config";

export default defineConfig({
  root: resolve(import.meta.dirname, ".."),
  test: {
    include: ["service/*.slow.ts"],
    environment: "node",
    fileParallelism: false,
    testTimeout: 600_000,
  },
});
