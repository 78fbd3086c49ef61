// The controls that open a bar, for the focus to go back to when the bar closes.
import type { RefObject } from "react";

export const newFolderOpener: RefObject<HTMLButtonElement | null> = { current: null };

/** Focuses the list's row when a list is drawn, else the file area itself. */
export function focusFileArea(): void {
  const area = document.querySelector<HTMLElement>("main");
  const row = area?.querySelector<HTMLElement>('tbody > tr[tabindex="0"]');
  (row ?? area)?.focus();
}
