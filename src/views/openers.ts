// The controls that open a bar, for the focus to go back to when the bar closes.
import type { RefObject } from "react";

export const newFolderOpener: RefObject<HTMLButtonElement | null> = { current: null };

/** The upload banner's stop button, while the banner is shown. */
export const uploadStopButton: RefObject<HTMLButtonElement | null> = { current: null };

/** Focuses the list's row when a list is drawn, else the file area itself. */
export function focusFileArea(): void {
  const area = document.querySelector<HTMLElement>("main");
  const row = area?.querySelector<HTMLElement>('tbody > tr[tabindex="0"]');
  (row ?? area)?.focus();
}

/**
 * Gives the focus back to the page once its window is active again after the file picker's
 * dialog: to the stop button of the run that the choice started (its description is the
 * banner's progress line), or to the list when the run has already ended. WebKitGTK tells a
 * screen reader nothing of the focus that the window gets back, so the reader stays on the
 * window's frame and takes no part of the page's for it to hear; a move of the focus it does
 * hear, and the list's row that a run's listing lands on says how the run ended.
 */
export function focusAfterPicker(): void {
  const give = () => {
    // After the frame that draws the banner: a reader asked of a button not yet made hears
    // nothing of it.
    requestAnimationFrame(() =>
      setTimeout(() => {
        const stop = uploadStopButton.current;
        if (stop?.isConnected === true) stop.focus();
        else focusFileArea();
      }, 0),
    );
  };
  if (document.hasFocus()) give();
  else window.addEventListener("focus", give, { once: true });
}
