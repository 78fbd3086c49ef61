// The one way the page sends a drive request. Nothing else in the page calls fetch or opens an
// XMLHttpRequest, but the two token-less requests (sign-in and the update check), which use
// plainFetch. A request whose body's progress must be followed goes through authFetchWithProgress,
// which applies the same rules over XMLHttpRequest: fetch reports nothing of a body on its way.

export interface FetchOptions {
  method?: string;
  headers?: Record<string, string>;
  body?: BodyInit;
}

/** How far a request's body has been sent: bytes sent of the body's whole length. */
export type ProgressListener = (sent: number, total: number) => void;

export interface ProgressOptions {
  /** Told of each piece of the body that leaves, as the web view reports it. */
  onProgress?: ProgressListener;
  /** Aborting it aborts the request, which then rejects with an "AbortError". */
  signal?: AbortSignal;
}

/** The headers a request goes with: the bearer header, the only one, when a token is set. */
function authHeaders(token: string, given: Record<string, string> | undefined) {
  const headers: Record<string, string> = { ...given };
  if (token !== "") {
    for (const name of Object.keys(headers)) {
      if (name.toLowerCase() === "authorization") delete headers[name];
    }
    headers.Authorization = `Bearer ${token}`;
  }
  return headers;
}

/** Sends a request with the bearer header when a token is set; rejects when unreachable. */
export function authFetch(
  token: string,
  url: string,
  options: FetchOptions = {},
): Promise<Response> {
  return plainFetch(url, { ...options, headers: authHeaders(token, options.headers) });
}

/** Sends a request without any credential: no token, no cookies. */
export function plainFetch(url: string, options: FetchOptions = {}): Promise<Response> {
  const init: RequestInit = { method: options.method ?? "GET", credentials: "omit" };
  if (options.headers !== undefined) init.headers = options.headers;
  if (options.body !== undefined) init.body = options.body;
  return fetch(url, init);
}

/**
 * authFetch for a request whose body's progress is followed and which may be aborted. It gives
 * the reply as a Response, like authFetch, and rejects when unreachable or aborted. No cookies
 * go with it either (withCredentials stays false).
 */
export function authFetchWithProgress(
  token: string,
  url: string,
  options: FetchOptions = {},
  progress: ProgressOptions = {},
): Promise<Response> {
  const { signal, onProgress } = progress;
  return new Promise<Response>((resolve, reject) => {
    const aborted = () => new DOMException("the request was aborted", "AbortError");
    if (signal?.aborted) {
      reject(aborted());
      return;
    }
    const xhr = new XMLHttpRequest();
    xhr.open(options.method ?? "GET", url);
    xhr.withCredentials = false;
    xhr.responseType = "text";
    for (const [name, value] of Object.entries(authHeaders(token, options.headers))) {
      xhr.setRequestHeader(name, value);
    }
    const onAbort = () => xhr.abort();
    const settle = () => signal?.removeEventListener("abort", onAbort);
    signal?.addEventListener("abort", onAbort);
    if (onProgress !== undefined) {
      xhr.upload.onprogress = (e) => {
        if (e.lengthComputable) onProgress(e.loaded, e.total);
      };
    }
    xhr.onload = () => {
      settle();
      try {
        resolve(replyOf(xhr));
      } catch (error) {
        reject(error instanceof Error ? error : new TypeError("unreadable reply"));
      }
    };
    xhr.onerror = xhr.ontimeout = () => {
      settle();
      reject(new TypeError("the service could not be reached"));
    };
    xhr.onabort = () => {
      settle();
      reject(aborted());
    };
    xhr.send(options.body === undefined ? null : (options.body as XMLHttpRequestBodyInit));
  });
}

const NULL_BODY_STATUSES = new Set([101, 103, 204, 205, 304]);

function replyOf(xhr: XMLHttpRequest): Response {
  const headers = new Headers();
  for (const line of xhr
    .getAllResponseHeaders()
    .trim()
    .split(/[\r\n]+/)) {
    const colon = line.indexOf(":");
    if (colon > 0) headers.append(line.slice(0, colon).trim(), line.slice(colon + 1).trim());
  }
  const body = NULL_BODY_STATUSES.has(xhr.status) ? null : xhr.responseText;
  return new Response(body, { status: xhr.status, statusText: xhr.statusText, headers });
}
