// The floor of the large-listing benchmark: the file table's rows with the same markup, styles
// and icons as the page draws them, built with plain DOM calls and no framework.
import { Download, Share2, Star, Trash2, type LucideIcon } from "lucide-react";
import type { CSSProperties } from "react";
import { renderToStaticMarkup } from "react-dom/server";
import type { DriveItem } from "../../src/api/types";
import { formatModified, iconForItem, sizeColumn, textOf } from "../../src/format";
import { fileRowStyles, headerCellStyle, palette, rowButtonStyle, rule } from "../../src/styles";

const UNITLESS = new Set(["fontWeight", "opacity", "zIndex", "flex", "lineHeight"]);

function applyStyle(element: HTMLElement, style: CSSProperties): void {
  for (const [key, value] of Object.entries(style) as [string, unknown][]) {
    if (value === undefined) continue;
    const text = typeof value === "number" && !UNITLESS.has(key) ? `${value}px` : String(value);
    element.style.setProperty(
      key.replace(/[A-Z]/g, (c) => `-${c.toLowerCase()}`),
      text,
    );
  }
}

function element<K extends keyof HTMLElementTagNameMap>(
  tag: K,
  style: CSSProperties | null,
  parent?: Node,
): HTMLElementTagNameMap[K] {
  const node = document.createElement(tag);
  if (style !== null) applyStyle(node, style);
  parent?.appendChild(node);
  return node;
}

// One SVG per icon, size and colour, cloned for every row that shows it.
const icons = new Map<string, SVGElement>();
function icon(Icon: LucideIcon, size: number, color?: string, fill?: string): SVGElement {
  const key = `${Icon.displayName ?? ""}:${size}:${color ?? ""}:${fill ?? ""}`;
  let template = icons.get(key);
  if (template === undefined) {
    const holder = document.createElement("div");
    holder.innerHTML = renderToStaticMarkup(<Icon size={size} color={color} fill={fill} />);
    template = holder.firstElementChild as SVGElement;
    icons.set(key, template);
  }
  return template.cloneNode(true) as SVGElement;
}

const ACTIONS = [
  { title: "Scarica", color: palette.subtle, Icon: Download, files: true },
  { title: "Preferiti", color: palette.subtle, Icon: Star, files: false },
  { title: "Cestina", color: palette.subtle, Icon: Trash2, files: false },
] as const;

function row(item: DriveItem, body: HTMLElement): void {
  const tr = element("tr", { ...fileRowStyles.row, background: "transparent" }, body);
  tr.addEventListener("mouseenter", () => (tr.style.background = palette.background));
  tr.addEventListener("mouseleave", () => (tr.style.background = "transparent"));
  tr.addEventListener("dblclick", () => undefined);

  const nameCell = element("span", { display: "flex", alignItems: "center", gap: 8 });
  element("td", fileRowStyles.nameCell, tr).appendChild(nameCell);
  const { Icon, color } = iconForItem(item.mimeType, item.type);
  nameCell.appendChild(icon(Icon, 18, color));
  element("span", fileRowStyles.name, nameCell).textContent = textOf(item.name);
  if (item.isFavorite === true)
    nameCell.appendChild(icon(Star, 10, palette.accent, palette.accent));
  if (item.en.shares > 0) nameCell.appendChild(icon(Share2, 10, palette.blue));

  element("td", fileRowStyles.sizeCell, tr).textContent = sizeColumn(item);
  element("td", fileRowStyles.modifiedCell, tr).textContent = formatModified(item.updatedAt);
  const actionCell = element("td", fileRowStyles.actionCell, tr);
  actionCell.addEventListener("dblclick", (e) => e.stopPropagation());
  const actions = element("span", fileRowStyles.actions, actionCell);
  for (const action of ACTIONS) {
    if (action.files && item.type !== "file") continue;
    const button = element("button", { ...rowButtonStyle, color: action.color }, actions);
    button.type = "button";
    button.title = action.title;
    button.addEventListener("click", () => undefined);
    button.appendChild(icon(action.Icon, 13));
  }
}

/** Draws the whole view's frame with a file area holding the table of `items`. */
export function drawPlainTable(root: HTMLElement, items: DriveItem[]): void {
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
