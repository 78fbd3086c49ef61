// The floor of the large-listing benchmark: the file table's rows with the same markup, classes
// and style sheet as the page draws them, all of them, built with plain DOM calls and no
// framework.
import type { CSSProperties } from "react";
import type { DriveItem } from "../../src/api/types";
import { rowActions } from "../../src/derived";
import { formatModified, itemKind, rowName, sizeColumn, textOf } from "../../src/format";
import { headerCellStyle, palette, rule } from "../../src/styles";
import { tableClass as c, declarations, installTableSheet } from "../../src/views/tableSheet";

function element<K extends keyof HTMLElementTagNameMap>(
  tag: K,
  style: CSSProperties | string | null,
  parent?: Node,
): HTMLElementTagNameMap[K] {
  const node = document.createElement(tag);
  if (typeof style === "string") node.className = style;
  else if (style !== null) node.style.cssText = declarations(style);
  parent?.appendChild(node);
  return node;
}

const TITLES = {
  restore: "Ripristina",
  deleteForever: "Elimina",
  download: "Scarica",
  favorite: "Preferiti",
  moveToTrash: "Cestina",
};

function row(item: DriveItem, body: HTMLElement): void {
  const tr = element("tr", c.row, body);
  tr.tabIndex = -1;
  tr.setAttribute("aria-label", rowName(item));
  tr.addEventListener("dblclick", () => undefined);
  const line = element("span", c.nameLine, element("td", c.nameCell, tr));
  element("span", `${c.name} ${c.kind(itemKind(item.mimeType, item.type))}`, line).textContent =
    textOf(item.name);
  if (item.isFavorite === true) element("span", c.mark("favorite"), line);
  if (item.en.shares > 0) element("span", c.mark("shared"), line);
  element("td", c.sizeCell, tr).textContent = sizeColumn(item);
  element("td", c.modifiedCell, tr).textContent = formatModified(item.updatedAt);
  const actionCell = element("td", c.actionCell, tr);
  actionCell.addEventListener("dblclick", (e) => e.stopPropagation());
  const actions = element("span", c.actions, actionCell);
  for (const action of rowActions(false, item)) {
    const icon = action === "favorite" && item.isFavorite === true ? "unfavorite" : action;
    const button = element("button", `${c.button} ${c.action(icon)}`, actions);
    button.type = "button";
    button.title = TITLES[action];
    button.setAttribute("aria-label", `${TITLES[action]} ${textOf(item.name)}`);
    button.tabIndex = -1;
    button.addEventListener("click", () => undefined);
  }
}

/** Draws the whole view's frame with a file area holding the table of `items`. */
export function drawPlainTable(root: HTMLElement, items: DriveItem[]): void {
  installTableSheet();
  const view = element("div", {
    height: "100vh",
    display: "flex",
    flexDirection: "column",
    background: palette.background,
  });
  element("div", { height: 48, background: palette.surface, borderBottom: rule }, view);
  element("div", { height: 44, background: palette.surface, borderBottom: rule }, view);
  const main = element("main", { flex: 1, overflow: "auto" }, view);
  const table = element("table", { width: "100%", borderCollapse: "collapse" }, main);
  const head = element("tr", { borderBottom: rule }, element("thead", null, table));
  for (const [text, width] of [
    ["Nome", undefined],
    ["Dim.", 80],
    ["Modificato", 120],
    ["", 80],
  ] as const) {
    element("th", { ...headerCellStyle, width }, head).textContent = text;
  }
  const body = element("tbody", null, table);
  for (const item of items) row(item, body);
  element("footer", { height: 32, background: palette.surface, borderTop: rule }, view);
  root.appendChild(view);
}
