// The nine requests of the drive protocol as pure descriptions, and the one way they are sent.
import { APP_VERSION, DRIVE_API, SERVICE_ORIGIN } from "../config";
import type { PageState } from "../state";
import {
  authFetch,
  authFetchWithProgress,
  plainFetch,
  type FetchOptions,
  type ProgressOptions,
} from "./authFetch";
import type { ItemUpdate, LoginRequest, NewFolderRequest } from "./types";

export interface ApiRequest {
  url: string;
  options: FetchOptions;
  /** Whether the session's bearer token goes with it (sign-in and the update check never). */
  withToken: boolean;
}

export type ListingSelection = Pick<PageState, "trashMode" | "searchText" | "currentFolderId">;

const JSON_HEADERS = { "Content-Type": "application/json" };

// Bytes that stay as they are in a search text; every other byte is written as %XX.
const UNRESERVED = /^[A-Za-z0-9\-_.!~*'()]$/;

/**
 * Percent-encodes a text byte by byte over its UTF-8 form. A lone surrogate (possible by paste)
 * becomes U+FFFD, as UTF-8 encoding does, instead of failing.
 */
export function encodeSearchText(text: string): string {
  let out = "";
  for (const byte of new TextEncoder().encode(text)) {
    const char = String.fromCharCode(byte);
    out += UNRESERVED.test(char) ? char : `%${byte.toString(16).toUpperCase().padStart(2, "0")}`;
  }
  return out;
}

/** The one query parameter of a listing: trash before search before folder; none at the root. */
export function listingSelector(sel: ListingSelection): string {
  if (sel.trashMode) return "deleted=true";
  if (sel.searchText !== "") return `search=${encodeSearchText(sel.searchText)}`;
  if (sel.currentFolderId !== null) return `parentId=${sel.currentFolderId}`;
  return "";
}

export function loginRequest(email: string, password: string): ApiRequest {
  const body: LoginRequest = { email, password };
  return {
    url: `${SERVICE_ORIGIN}/api/auth/login`,
    options: { method: "POST", headers: { ...JSON_HEADERS }, body: JSON.stringify(body) },
    withToken: false,
  };
}

/** Names the root listing, without the "?" of a listing. */
export function probeRequest(): ApiRequest {
  return { url: `${DRIVE_API}/files`, options: { method: "GET" }, withToken: true };
}

export function listingRequest(sel: ListingSelection): ApiRequest {
  return {
    url: `${DRIVE_API}/files?${listingSelector(sel)}`,
    options: { method: "GET" },
    withToken: true,
  };
}

export function createFolderRequest(name: string, parentId: string | null): ApiRequest {
  const body: NewFolderRequest = { name, parentId };
  return {
    url: `${DRIVE_API}/files`,
    options: { method: "POST", headers: { ...JSON_HEADERS }, body: JSON.stringify(body) },
    withToken: true,
  };
}

/** Multipart body: "file", then "parentId" only inside a folder. The form sets its own type. */
export function uploadRequest(file: File, parentId: string | null): ApiRequest {
  const form = new FormData();
  form.append("file", file, file.name);
  if (parentId !== null) form.append("parentId", parentId);
  return { url: `${DRIVE_API}/files`, options: { method: "POST", body: form }, withToken: true };
}

export function itemReadRequest(uid: string): ApiRequest {
  return { url: `${DRIVE_API}/files/${uid}`, options: { method: "GET" }, withToken: true };
}

export function itemUpdateRequest(uid: string, update: ItemUpdate): ApiRequest {
  return {
    url: `${DRIVE_API}/files/${uid}`,
    options: { method: "PUT", headers: { ...JSON_HEADERS }, body: JSON.stringify(update) },
    withToken: true,
  };
}

export function itemDeleteRequest(uid: string): ApiRequest {
  return { url: `${DRIVE_API}/files/${uid}`, options: { method: "DELETE" }, withToken: true };
}

/** Neither query value is escaped: both are fixed names of this program. */
export function updateCheckRequest(target: string): ApiRequest {
  return {
    url: `${SERVICE_ORIGIN}/api/updates?target=${target}&current_version=${APP_VERSION}`,
    options: { method: "GET" },
    withToken: false,
  };
}

/** Sends a request; rejects when the service is unreachable. */
export function send(token: string, req: ApiRequest): Promise<Response> {
  return req.withToken ? authFetch(token, req.url, req.options) : plainFetch(req.url, req.options);
}

/**
 * Sends a request whose body's progress is followed and which may be aborted; rejects when the
 * service is unreachable or the request aborted. Only requests that carry the token go this way.
 */
export function sendWithProgress(
  token: string,
  req: ApiRequest,
  progress: ProgressOptions,
): Promise<Response> {
  if (!req.withToken) throw new Error("only a request with the token follows its progress");
  return authFetchWithProgress(token, req.url, req.options, progress);
}
