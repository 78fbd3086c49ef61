// Where a download link from the service may lead: the service's own origin, or an origin that
// the storage pattern of the build's settings admits (the same pattern the page's content policy
// lets it connect to). A link elsewhere is never opened.
import { SERVICE_ORIGIN, STORAGE_ORIGIN_PATTERN } from "../config";

/**
 * Whether `origin` ("https://a.b.example", no path) is one that `pattern` admits, read as a
 * content policy reads a host source: a scheme, a host whose first label may be "*" (one label
 * or more in its place), and a port that defaults to the scheme's.
 */
export function originMatches(origin: string, pattern: string): boolean {
  const parts = /^([a-z][a-z0-9+.-]*):\/\/(\*\.)?([^/:*]+)(?::(\d+))?\/?$/i.exec(pattern);
  if (parts === null) return false;
  const [, scheme, wildcard, host, port] = parts;
  let url: URL;
  try {
    url = new URL(origin);
  } catch {
    return false;
  }
  if (url.protocol !== `${scheme.toLowerCase()}:`) return false;
  if ((url.port || "") !== (port ?? "")) return false;
  const wanted = host.toLowerCase();
  if (wildcard === undefined) return url.hostname === wanted;
  return url.hostname.endsWith(`.${wanted}`) && url.hostname.length > wanted.length + 1;
}

/** Whether a download link may be opened: an http(s) address on the service's or storage's origin. */
export function isAllowedDownload(url: unknown): url is string {
  if (typeof url !== "string") return false;
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    return false;
  }
  if (parsed.protocol !== "http:" && parsed.protocol !== "https:") return false;
  if (parsed.username !== "" || parsed.password !== "") return false;
  return (
    parsed.origin === new URL(SERVICE_ORIGIN).origin ||
    originMatches(parsed.origin, STORAGE_ORIGIN_PATTERN)
  );
}
