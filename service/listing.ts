// A listing's reply, written a slice at a time with the event loop turning between slices: a
// folder or a search of tens of thousands of items holds no other request up for more than a
// moment. The items are chosen as they are written, from a copy of the candidates taken when
// the request came.
import type { ListingResponse } from "../src/api/types";
import type { DriveStore, Selection } from "./store";

/** Entries written in one turn, and candidates looked at: around a millisecond of work. */
const SLICE_ENTRIES = 500;
const SLICE_CANDIDATES = 4000;

const nextTurn = () => new Promise<void>((resolve) => setImmediate(resolve));

/** The JSON text of a ListingResponse with the selected entries, in pieces. */
export function listingBody(
  store: DriveStore,
  { candidates, keep }: Selection,
  rest: Omit<ListingResponse, "files">,
): ReadableStream<Uint8Array> {
  const encoder = new TextEncoder();
  let at = 0;
  let written = 0;
  let text = '{"files":[';
  return new ReadableStream<Uint8Array>(
    {
      async pull(controller) {
        // A turn that keeps no entry writes nothing: the next one follows at once.
        for (;;) {
          if (at > 0) await nextTurn();
          const entries = [];
          const end = Math.min(candidates.length, at + SLICE_CANDIDATES);
          while (at < end && entries.length < SLICE_ENTRIES) {
            const item = candidates[at]!;
            at += 1;
            if (keep(item)) entries.push(item);
          }
          if (entries.length > 0) {
            if (written > 0) text += ",";
            text += JSON.stringify(store.toWire(entries)).slice(1, -1);
            written += entries.length;
          }
          if (at >= candidates.length) {
            // After the last entries, the rest of the record, its keys in the reply's order.
            controller.enqueue(encoder.encode(`${text}],${JSON.stringify(rest).slice(1)}`));
            controller.close();
            return;
          }
          if (text !== "") {
            controller.enqueue(encoder.encode(text));
            text = "";
            return;
          }
        }
      },
    },
    { highWaterMark: 0 },
  );
}
