// Lint rules for the page (src/), the local drive service (service/) and the end-to-end tests.
import js from "@eslint/js";
import reactHooks from "eslint-plugin-react-hooks";
import tseslint from "typescript-eslint";

export default tseslint.config(
  {
    ignores: ["dist/", "build/", "host/", "node_modules/", ".tools/", "coverage/", "test-results/"],
  },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ["**/*.{ts,tsx}"],
    rules: {
      "@typescript-eslint/consistent-type-imports": ["error", { fixStyle: "inline-type-imports" }],
      "@typescript-eslint/no-unused-vars": ["error", { argsIgnorePattern: "^_" }],
    },
  },
  {
    files: ["src/**/*.{ts,tsx}"],
    ignores: ["src/**/*.test.{ts,tsx}", "src/**/testContext.ts"],
    plugins: { "react-hooks": reactHooks },
    rules: reactHooks.configs.recommended.rules,
  },
  {
    // The service cleans names of control characters on purpose.
    files: ["service/**/*.ts"],
    rules: { "no-control-regex": "off" },
  },
  {
    // Every request of the page goes through authFetch, its progress variant or plainFetch.
    files: ["src/**/*.{ts,tsx}"],
    ignores: ["src/api/authFetch.ts", "src/**/*.test.{ts,tsx}", "src/test/**"],
    rules: {
      "no-restricted-globals": [
        "error",
        { name: "fetch", message: "Send requests through send(), authFetch or plainFetch." },
        {
          name: "XMLHttpRequest",
          message: "Send requests through sendWithProgress() or authFetchWithProgress.",
        },
      ],
      "no-restricted-properties": [
        "error",
        { object: "window", property: "fetch", message: "Send requests through send()." },
      ],
    },
  },
);
