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

/** The settings of development and tests: the local drive service on loopback. */
export const DEFAULT_SETTINGS = resolve(import.meta.dirname, "settings.json");

export function settingsPath(): string {
  return resolve(process.env.ORVELLA_SETTINGS ?? DEFAULT_SETTINGS);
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

/**
 * A page build is a release build when it names a settings file of its own and is not built in
 * development mode (`vite build --mode development`); the dev server never is.
 */
export function isReleaseBuild(path: string, mode: string): boolean {
  return path !== DEFAULT_SETTINGS && mode !== "development";
}

/** The addresses that a release build reaches over HTTPS only. */
const SECURE_KEYS = ["serviceOrigin", "downloadPageUrl"] as const;

/**
 * Refuses release settings that would send the token or the user over plain HTTP: the service
 * and the download page must be https: addresses, or http: ones on loopback (a service on the
 * same machine).
 */
export function checkReleaseSettings(settings: Settings, path: string): void {
  const plain = SECURE_KEYS.filter((key) => !isSecureAddress(settings[key]));
  if (plain.length > 0) {
    const keys = plain.map((key) => `"${key}" (${settings[key]})`).join(", ");
    throw new Error(
      `${path}: a release build needs https: addresses (http: on loopback only): ${keys}`,
    );
  }
}

function isSecureAddress(value: string): boolean {
  let url: URL;
  try {
    url = new URL(value);
  } catch {
    return false;
  }
  if (url.protocol === "https:") return url.hostname !== "";
  return url.protocol === "http:" && isLoopback(url.hostname);
}

/** The URL parser has already written any form of an IPv4 address as four decimals. */
function isLoopback(hostname: string): boolean {
  return hostname === "localhost" || hostname === "[::1]" || /^127(\.\d+){3}$/.test(hostname);
}
