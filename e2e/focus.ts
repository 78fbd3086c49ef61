// Where the keyboard focus is, told the same way by the Chromium and the WebKitGTK suites.

/**
 * Runs in the page: "row:<name>", "field:<label>", "button:<name> [pressed]", or the focused
 * element's tag ("main", "body"). It reads nothing outside itself, so that a driver can send it
 * to the page as it stands.
 */
export function describeFocus(): string {
  const at = document.activeElement;
  if (at === null || at === document.body) return "body";
  if (at instanceof HTMLTableRowElement) {
    return `row:${at.cells[0]?.querySelector("span > span")?.textContent ?? ""}`;
  }
  if (at instanceof HTMLInputElement) return `field:${at.getAttribute("aria-label") ?? ""}`;
  if (at instanceof HTMLButtonElement) {
    const pressed = at.getAttribute("aria-pressed");
    const name = at.getAttribute("aria-label") ?? at.getAttribute("title") ?? at.textContent;
    return `button:${(name ?? "").trim()}${pressed === null ? "" : ` [${pressed}]`}`;
  }
  return at.tagName.toLowerCase();
}
