// The one way the page sends a drive request. Nothing else in the page calls fetch, but the
// two token-less requests (sign-in and the update check), which use plainFetch.

export interface FetchOptions {
  method?: string;
  headers?: Record<string, string>;
  body?: BodyInit;
}

/** Sends a request with the bearer header when a token is set; rejects when unreachable. */
export function authFetch(
  token: string,
  url: string,
  options: FetchOptions = {},
): Promise<Response> {
  const headers: Record<string, string> = { ...options.headers };
  if (token !== "") {
    for (const name of Object.keys(headers)) {
      if (name.toLowerCase() === "authorization") delete headers[name];
    }
    headers.Authorization = `Bearer ${token}`;
  }
  return plainFetch(url, { ...options, headers });
}

/** Sends a request without any credential: no token, no cookies. */
export function plainFetch(url: string, options: FetchOptions = {}): Promise<Response> {
  const init: RequestInit = { method: options.method ?? "GET", credentials: "omit" };
  if (options.headers !== undefined) init.headers = options.headers;
  if (options.body !== undefined) init.body = options.body;
  return fetch(url, init);
}
