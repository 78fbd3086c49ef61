// The file table's style sheet. A long table draws only the rows in view, so scrolling builds a
// screenful of rows at every frame; in WebKitGTK each inline style and each inline SVG icon makes
// that slow (an element with a style of its own shares no computed style, and an SVG is a
// subtree to build, style and paint). The rows therefore carry classes, and their icons are
// pictures made once from the icon set, each painted as an element's background.
import type { CSSProperties, ReactElement } from "react";
import { createElement } from "react";
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import { Download, RefreshCw, Share2, Star, StarOff, Trash2, type LucideIcon } from "lucide-react";
import type { RowAction } from "../derived";
import { ITEM_ICONS, type ItemKind } from "../format";
import { contrastText, fileRowStyles, palette, rowButtonStyle, textColour } from "../styles";

/** The class names the rows are drawn with. */
export const tableClass = {
  row: "file-row",
  nameCell: "file-name-cell",
  nameLine: "file-name-line",
  name: "file-name",
  sizeCell: "file-size",
  modifiedCell: "file-modified",
  actionCell: "file-actions-cell",
  actions: "file-actions",
  button: "row-button",
  kind: (kind: ItemKind) => `kind-${kind}`,
  mark: (mark: Mark) => `mark-${mark}`,
  action: (action: ButtonIcon) => `action-${action}`,
};

export type Mark = "favorite" | "shared";
/** A row button's picture: its action's, and the favourite button's while the item is one. */
export type ButtonIcon = RowAction | "unfavorite";

/** An icon drawn in one colour: stroke, and fill where the design fills it. */
interface Picture {
  Icon: LucideIcon;
  size: number;
  color: string;
  fill?: string;
}

const KIND_SIZE = 18;
const MARK_SIZE = 10;
const BUTTON_ICON_SIZE = 13;

const MARKS: Record<Mark, Picture> = {
  favorite: { Icon: Star, size: MARK_SIZE, color: palette.accent, fill: palette.accent },
  shared: { Icon: Share2, size: MARK_SIZE, color: palette.blue },
};

/** The text colour of a row button: the palette's, darker where the user asks for contrast. */
const BUTTON_COLOUR: Record<ButtonIcon, "subtle" | "alert"> = {
  restore: "subtle",
  deleteForever: "alert",
  download: "subtle",
  favorite: "subtle",
  unfavorite: "subtle",
  moveToTrash: "subtle",
};

const BUTTON_ICONS: Record<ButtonIcon, LucideIcon> = {
  restore: RefreshCw,
  deleteForever: Trash2,
  download: Download,
  favorite: Star,
  unfavorite: StarOff,
  moveToTrash: Trash2,
};

/** The row buttons' icons in their colours from `colours`. */
function buttonPictures(colours: Record<"subtle" | "alert", string>): [ButtonIcon, Picture][] {
  return (Object.entries(BUTTON_ICONS) as [ButtonIcon, LucideIcon][]).map(([icon, Icon]) => [
    icon,
    { Icon, size: BUTTON_ICON_SIZE, color: colours[BUTTON_COLOUR[icon]] },
  ]);
}

/** The icons drawn once as SVG documents, each as a CSS image. */
function pictureUrls(pictures: Picture[]): string[] {
  const holder = document.createElement("div");
  const root = createRoot(holder);
  const icons: ReactElement[] = pictures.map(({ Icon, size, color, fill }, key) =>
    createElement(Icon, { key, size, color, fill: fill ?? "none" }),
  );
  flushSync(() => root.render(icons));
  // The icons carry their SVG namespace as an attribute, so their markup is a document as is.
  const urls = [...holder.children].map(
    (svg) => `url("data:image/svg+xml,${encodeURIComponent(svg.outerHTML)}")`,
  );
  root.unmount();
  return urls;
}

const UNITLESS = new Set(["fontWeight", "opacity", "zIndex", "flex", "lineHeight"]);

/** A style record as declarations, numbers in pixels as React writes them. */
export function declarations(style: CSSProperties): string {
  return Object.entries(style)
    .filter(([, value]) => value !== undefined)
    .map(([name, value]) => {
      const text = typeof value === "number" && !UNITLESS.has(name) ? `${value}px` : String(value);
      return `${name.replace(/[A-Z]/g, (c) => `-${c.toLowerCase()}`)}: ${text};`;
    })
    .join(" ");
}

/** A picture painted as the element's background, in its box without the padding. */
const pictureStyle = (url: string, size: number) =>
  `background: ${url} center / ${size}px ${size}px no-repeat content-box;`;

/** The whole sheet. */
export function tableCss(): string {
  const kinds = Object.entries(ITEM_ICONS) as [ItemKind, (typeof ITEM_ICONS)[ItemKind]][];
  const marks = Object.entries(MARKS) as [Mark, Picture][];
  const plain = buttonPictures(palette);
  const dark = buttonPictures(contrastText).map(([, picture]) => picture);
  const urls = pictureUrls([
    ...kinds.map(([, { Icon, color }]) => ({ Icon, size: KIND_SIZE, color })),
    ...marks.map(([, picture]) => picture),
    ...plain.map(([, picture]) => picture),
    ...dark,
  ]);
  const kindUrls = urls.slice(0, kinds.length);
  const markUrls = urls.slice(kinds.length, kinds.length + marks.length);
  const plainUrls = urls.slice(kinds.length + marks.length, -dark.length);
  const darkUrls = urls.slice(-dark.length);
  const c = tableClass;
  const { row, nameCell, name, sizeCell, modifiedCell, actionCell, actions } = fileRowStyles;
  return [
    `.${c.row} { ${declarations(row)} }`,
    `.${c.row}:hover { background: ${palette.background}; }`,
    `.${c.nameCell} { ${declarations(nameCell)} }`,
    `.${c.nameLine} { display: flex; align-items: center; gap: 8px; }`,
    // The kind's icon stands left of the name, 8 from it, and sets the line's height.
    `.${c.name} { ${declarations(name)} line-height: ${KIND_SIZE}px; padding-left: ${KIND_SIZE + 8}px; }`,
    ...kinds.map(
      ([kind], i) =>
        `.${c.kind(kind)} { background: ${kindUrls[i]} left center / ${KIND_SIZE}px ${KIND_SIZE}px no-repeat; }`,
    ),
    ...marks.map(
      ([mark], i) =>
        `.${c.mark(mark)} { flex: none; width: ${MARK_SIZE}px; height: ${MARK_SIZE}px; ${pictureStyle(markUrls[i], MARK_SIZE)} }`,
    ),
    `.${c.sizeCell} { ${declarations(sizeCell)} }`,
    `.${c.modifiedCell} { ${declarations(modifiedCell)} }`,
    `.${c.actionCell} { ${declarations(actionCell)} }`,
    `.${c.actions} { ${declarations(actions)} }`,
    `.${c.button} { ${declarations(rowButtonStyle)} width: ${BUTTON_ICON_SIZE + 6}px; height: ${BUTTON_ICON_SIZE + 6}px; }`,
    ...plain.map(
      ([icon], i) =>
        `.${c.action(icon)} { color: ${textColour[BUTTON_COLOUR[icon]]}; ${pictureStyle(plainUrls[i], BUTTON_ICON_SIZE)} }`,
    ),
    `@media (prefers-contrast: more) { ${plain
      .map(([icon], i) => `.${c.action(icon)} { ${pictureStyle(darkUrls[i], BUTTON_ICON_SIZE)} }`)
      .join(" ")} }`,
  ].join("\n");
}

const installed = new WeakSet<Document>();

/**
 * Gives the document the sheet, once. A sheet made by the script is not inline markup, so the
 * page's content security policy, which admits only its own style element, leaves it be.
 */
export function installTableSheet(doc: Document = document): void {
  if (installed.has(doc)) return;
  installed.add(doc);
  const css = tableCss();
  if ("adoptedStyleSheets" in doc && typeof CSSStyleSheet.prototype.replaceSync === "function") {
    const sheet = new CSSStyleSheet();
    sheet.replaceSync(css);
    doc.adoptedStyleSheets = [...doc.adoptedStyleSheets, sheet];
    return;
  }
  const style = doc.createElement("style");
  style.textContent = css;
  doc.head.append(style);
}
