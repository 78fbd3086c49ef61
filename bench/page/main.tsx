// The benchmark page. Its query names the benchmark ("bench"), the side ("side": the drive page
// or plain DOM), the listing's size ("n") and the seconds it may take ("wait"). The drive service
// is played inside the page by a stand-in for fetch, so that the figures hold the page's own
// work only. The result is left in `window.benchResult` and posted to a WebKit message handler
// "result" when there is one; a run that fails or takes too long leaves { error } naming what it
// was waiting for.
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { openPage, Page } from "../../src/App";
import { DRIVE_API, SERVICE_ORIGIN, TOKEN_KEY } from "../../src/config";
import { installTableSheet } from "../../src/views/tableSheet";
import { listingBody, makeItems } from "./listing";
import { drawPlainTable } from "./plainTable";

type Result = Record<string, number | string>;

declare global {
  interface Window {
    benchResult?: Result;
    webkit?: { messageHandlers?: Record<string, { postMessage(message: string): void }> };
  }
}

const query = new URLSearchParams(location.search);
const bench = query.get("bench") ?? "listing";
const side = query.get("side") ?? "page";
const count = Number(query.get("n") ?? "10000");
const waitSeconds = Number(query.get("wait") ?? "600");
const root = document.getElementById("root")!;

/** What the run waits for now, named in its report if it never comes. */
let waitingFor = "the benchmark's start";

/** The run's one report: its result, or what it failed on. */
function report(result: Result): void {
  if (window.benchResult) return;
  window.benchResult = result;
  window.webkit?.messageHandlers?.result?.postMessage(JSON.stringify(result));
}

setTimeout(
  () => report({ error: `${waitingFor} did not come within ${waitSeconds} s` }),
  waitSeconds * 1000,
);

/** The page's element that `selector` finds; a failure names it when there is none. */
function element<T extends Element>(selector: string): T {
  const found = document.querySelector<T>(selector);
  if (found === null) throw new Error(`no ${selector} on the page`);
  return found;
}

/** The time of the next paint: a task posted from a frame callback runs once the frame is out. */
function nextPaint(): Promise<number> {
  return new Promise((resolve) =>
    requestAnimationFrame(() => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => resolve(performance.now());
      channel.port2.postMessage(null);
    }),
  );
}

/** The time of the first paint after `drawn`, named `what`, holds at a frame. */
function paintedWhen(drawn: () => boolean, what: string): Promise<number> {
  waitingFor = what;
  return new Promise((resolve) => {
    const frame = () => {
      if (!drawn()) return requestAnimationFrame(frame);
      const channel = new MessageChannel();
      channel.port1.onmessage = () => resolve(performance.now());
      channel.port2.postMessage(null);
    };
    requestAnimationFrame(frame);
  });
}

const median = (values: number[]) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 === 1 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

type Answer = (url: string) => Promise<Response> | Response;

/** Plays the drive service: the token probe is ok, no update is offered, listings as `answer`. */
function playService(answer: Answer): void {
  window.fetch = async (input: RequestInfo | URL) => {
    const url = String(input instanceof Request ? input.url : input);
    if (url === `${DRIVE_API}/files`) return new Response("{}");
    if (url.startsWith(`${SERVICE_ORIGIN}/api/updates`)) return new Response(null, { status: 204 });
    return answer(url);
  };
}

function mountPage(): void {
  localStorage.setItem(TOKEN_KEY, "bench");
  installTableSheet();
  createRoot(root).render(
    <StrictMode>
      <Page store={openPage()} />
    </StrictMode>,
  );
}

const tableShown = () => document.querySelector("main table tbody") !== null;
/** The footer's count, which the page draws with its listing. */
const countNamed = (n: number) => `the listing of ${n} items drawn (footer "${n} ...")`;
const countShown = (n: number) => () =>
  tableShown() && (document.querySelector("footer")?.textContent ?? "").startsWith(`${n} `);

/** Scrolls the file area down a screen at every frame and gives the mean and worst frame. */
async function scrollFrames(frames: number): Promise<Result> {
  const area = element("main");
  const stamps: number[] = [];
  for (let i = 0; i < frames; i++) {
    area.scrollTop += area.clientHeight;
    stamps.push(await new Promise<number>((resolve) => requestAnimationFrame(resolve)));
  }
  const gaps = stamps.slice(1).map((t, i) => t - stamps[i]);
  return {
    scrollMeanMs: gaps.reduce((a, b) => a + b, 0) / gaps.length,
    scrollWorstMs: Math.max(...gaps),
  };
}

/** Reply to painted table, on the page or with plain DOM calls; then a scroll through it. */
async function largeListing(): Promise<Result> {
  const body = listingBody(makeItems(count));
  let replied = 0;
  playService(() => {
    replied = performance.now();
    return new Response(body);
  });
  if (side === "page") {
    mountPage();
    const painted = await paintedWhen(countShown(count), countNamed(count));
    await sleep(100);
    return { ms: painted - replied, ...(await scrollFrames(60)) };
  }
  const reply = await fetch(`${DRIVE_API}/files?`);
  const { files } = (await reply.json()) as { files: ReturnType<typeof makeItems> };
  drawPlainTable(root, files);
  const painted = await paintedWhen(tableShown, "the plain table drawn");
  await sleep(100);
  return { ms: painted - replied, ...(await scrollFrames(60)) };
}

/** Sets a field's text as typing does, so that the page's change handler sees it. */
function typeInto(field: HTMLInputElement, text: string): void {
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(field, text);
  field.dispatchEvent(new Event("input", { bubbles: true }));
}

/** One drop-overlay flip and one keystroke in the new-folder field, each to its paint. */
async function unrelatedChange(): Promise<Result> {
  const body = listingBody(makeItems(count));
  playService(() => new Response(body));
  mountPage();
  await paintedWhen(countShown(count), countNamed(count));
  await sleep(200);
  const view = root.firstElementChild!;
  const overlayShown = () => document.body.textContent!.includes("Rilascia per caricare");
  const show: number[] = [];
  const hide: number[] = [];
  const keys: number[] = [];
  for (let i = 0; i < 7; i++) {
    let start = performance.now();
    view.dispatchEvent(new DragEvent("dragover", { bubbles: true, cancelable: true }));
    show.push((await paintedWhen(overlayShown, "the drop overlay drawn")) - start);
    start = performance.now();
    view.dispatchEvent(new DragEvent("dragleave", { bubbles: true }));
    hide.push((await paintedWhen(() => !overlayShown(), "the drop overlay gone")) - start);
    await sleep(50);
  }
  element<HTMLButtonElement>('button[title="Nuova cartella"]').click();
  await nextPaint();
  const field = element<HTMLInputElement>('input[placeholder="Nome cartella"]');
  for (let i = 1; i <= 7; i++) {
    const start = performance.now();
    typeInto(field, "cartella".slice(0, i));
    keys.push((await paintedWhen(() => field.value.length === i, `keystroke ${i} drawn`)) - start);
    await sleep(50);
  }
  // The same wait with nothing changed: the engine's own frame, which every figure above holds.
  const idle: number[] = [];
  for (let i = 0; i < 7; i++) {
    const start = performance.now();
    idle.push((await nextPaint()) - start);
    await sleep(50);
  }
  return {
    overlayShowMs: median(show),
    overlayHideMs: median(hide),
    keystrokeMs: median(keys),
    idleFrameMs: median(idle),
  };
}

/**
 * 20 keystrokes 30 ms apart in the search box, against a service that answers each search after
 * a random 0-300 ms; once every reply is in, the listing on show must be the last keystroke's.
 */
async function searchTyping(): Promise<Result> {
  const runs = Number(query.get("runs") ?? "100");
  let pending = 0;
  playService(async (url) => {
    const search = new URL(url).searchParams.get("search");
    pending++;
    await sleep(Math.random() * 300);
    pending--;
    return new Response(listingBody(makeItems(search === null ? count : 3, `esito ${search}`)));
  });
  mountPage();
  await paintedWhen(countShown(count), countNamed(count));
  const field = element<HTMLInputElement>('input[placeholder="Cerca..."]');
  let right = 0;
  for (let run = 0; run < runs; run++) {
    let text = `r${run}-`;
    for (let key = 0; key < 20; key++) {
      text += "abcdefghijklmnopqrst"[key];
      typeInto(field, text);
      await sleep(30);
    }
    waitingFor = `the replies to run ${run + 1}'s searches`;
    while (pending > 0) await sleep(10);
    await nextPaint();
    const first = document.querySelector("main tbody tr")?.textContent ?? "";
    if (first.startsWith(`esito ${text} 0`)) right++;
  }
  return { right, runs };
}

const benches: Record<string, () => Promise<Result>> = {
  listing: largeListing,
  unrelated: unrelatedChange,
  search: searchTyping,
};

benches[bench]().then(report, (error: unknown) => report({ error: String(error) }));
