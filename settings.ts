// Build-time settings shared by the page build and the host build.
// ORVELLA_SETTINGS names another settings file (a release build does); the default points at
// the local drive service on loopback.
import { readFileSync } from "node:fs";
import { resolve } from "node:path";

export interface Settings {
  serviceOrigin: string;
  storageOriginPattern: string;
  downloadPageUrl: string;
  updatePublicKey: string;
}

export function settingsPath(): string {
  return resolve(process.env.ORVELLA_SETTINGS ?? resolve(import.meta.dirname, "settings.json"));
}

export function readSettings(path = settingsPath()): Settings {
  const raw = JSON.parse(readFileSync(path, "utf8")) as Record<string, unknown>;
  const keys = ["serviceOrigin", "storageOriginPattern", "downloadPageUrl", "updatePublicKey"];
  for (const key of keys) {
    if (typeof raw[key] !== "string" || raw[key] === "") {
      throw new Error(`${path}: "${key}" must be a non-empty string`);
    }
  }
  return raw as unknown as Settings;
}
