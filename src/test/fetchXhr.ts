// The web view's XMLHttpRequest, for operations tested outside a document: the request goes
// out on the runtime's real fetch (where MSW plays the service), and the body's progress is
// reported as the test paces it. The test's pace stands for the network between page and service.
import { beforeAll, vi } from "vitest";

/** A request whose body is about to leave: the test reports its progress and lets it go on. */
export interface OutgoingBody {
  url: string;
  /** Length of the whole body, the form's own bytes included. */
  total: number;
  /** Reports that `loaded` bytes of the body have left. */
  progress(loaded: number): void;
  /** Whether the page has aborted the request. */
  readonly aborted: boolean;
}

/** Decides when each body leaves; by default at once, with no progress reported. */
export type Pace = (body: OutgoingBody) => Promise<void> | void;

type Handler = ((event: ProgressEvent) => void) | null;

function progressEvent(type: string, loaded: number, total: number): ProgressEvent {
  return { type, loaded, total, lengthComputable: true } as ProgressEvent;
}

/** Installs the request class for the calling test file, after useDriveService; returns the pace to set per test. */
export function useFetchXhr(): { pace: { current: Pace } } {
  const pace: { current: Pace } = { current: () => {} };

  class FetchXhr {
    readonly upload: { onprogress: Handler } = { onprogress: null };
    onload: Handler = null;
    onerror: Handler = null;
    ontimeout: Handler = null;
    onabort: Handler = null;
    withCredentials = false;
    responseType = "";
    status = 0;
    statusText = "";
    responseText = "";
    private method = "GET";
    private url = "";
    private headers: Record<string, string> = {};
    private replyHeaders = "";
    private readonly stopper = new AbortController();
    private done = false;

    open(method: string, url: string) {
      this.method = method;
      this.url = url;
    }

    setRequestHeader(name: string, value: string) {
      this.headers[name] = value;
    }

    getAllResponseHeaders() {
      return this.replyHeaders;
    }

    abort() {
      if (this.done) return;
      this.done = true;
      this.stopper.abort();
      this.onabort?.(progressEvent("abort", 0, 0));
    }

    send(body: BodyInit | null) {
      void this.run(body);
    }

    private async run(body: BodyInit | null) {
      // The body as the web view would send it: a form becomes its multipart bytes and type.
      const request = new Request(this.url, { method: this.method, headers: this.headers, body });
      const bytes = body === null ? null : new Uint8Array(await request.arrayBuffer());
      const total = bytes?.byteLength ?? 0;
      const { signal } = this.stopper;
      await pace.current({
        url: this.url,
        total,
        progress: (loaded) => {
          if (!this.done) this.upload.onprogress?.(progressEvent("progress", loaded, total));
        },
        get aborted() {
          return signal.aborted;
        },
      });
      if (this.done) return;
      this.upload.onprogress?.(progressEvent("progress", total, total));
      let reply: Response;
      try {
        reply = await fetch(this.url, {
          method: this.method,
          headers: Object.fromEntries(request.headers),
          body: bytes,
          signal: this.stopper.signal,
          credentials: this.withCredentials ? "include" : "omit",
        });
        this.responseText = await reply.text();
      } catch {
        if (this.done) return;
        this.done = true;
        this.onerror?.(progressEvent("error", 0, 0));
        return;
      }
      if (this.done) return;
      this.done = true;
      this.status = reply.status;
      this.statusText = reply.statusText;
      this.replyHeaders = [...reply.headers]
        .map(([name, value]) => `${name}: ${value}`)
        .join("\r\n");
      this.onload?.(progressEvent("load", total, total));
    }
  }

  // Installed once the service has started, over the request class that MSW puts in place.
  beforeAll(() => {
    vi.stubGlobal("XMLHttpRequest", FetchXhr);
  });
  return { pace };
}
