// The table's sheet: every class the rows use has its rule, and every icon picture is the icon
// set's own drawing in the design's colour, in the darker colours where more contrast is asked.
import { describe, expect, it } from "vitest";
import { contrastText } from "../styles";
import page from "../../index.html?raw";
import { tableCss } from "./tableSheet";

const css = tableCss();

/** The icon drawn by the first rule of `selector` within `block`: its name and colours. */
function pictureIn(block: string, selector: string) {
  const rule = block.split("\n").find((line) => line.includes(`${selector} {`));
  const data = /url\("data:image\/svg\+xml,([^"]*)"\)/.exec(rule ?? "");
  if (data === null) throw new Error(`no picture for ${selector}`);
  const svg = new DOMParser().parseFromString(decodeURIComponent(data[1]), "image/svg+xml");
  const root = svg.documentElement;
  return {
    icon: root.getAttribute("class")?.split(" ").at(-1),
    stroke: root.getAttribute("stroke"),
    fill: root.getAttribute("fill"),
    width: root.getAttribute("width"),
  };
}

describe("the table's sheet", () => {
  it.each([
    [".kind-folder", "lucide-folder", "#FCD34D", "none", "18"],
    [".kind-pdf", "lucide-file-text", "#f87171", "none", "18"],
    [".kind-archive", "lucide-archive", "#f59e0b", "none", "18"],
    [".mark-favorite", "lucide-star", "#FCD34D", "#FCD34D", "10"],
    [".mark-shared", "lucide-share-2", "#60a5fa", "none", "10"],
    [".action-download", "lucide-download", "#bbb", "none", "13"],
    [".action-unfavorite", "lucide-star-off", "#bbb", "none", "13"],
    [".action-deleteForever", "lucide-trash-2", "#f87171", "none", "13"],
  ])("draws %s as %s in %s", (selector, icon, stroke, fill, width) => {
    expect(pictureIn(css, selector)).toEqual({ icon, stroke, fill, width });
  });

  it("draws the buttons' icons darker where the user asks for more contrast", () => {
    const contrast = css.slice(css.indexOf("@media (prefers-contrast: more)"));
    expect(pictureIn(contrast.replace(/ \./g, "\n."), ".action-restore").stroke).toBe(
      contrastText.subtle,
    );
    expect(pictureIn(contrast.replace(/ \./g, "\n."), ".action-deleteForever").stroke).toBe(
      contrastText.alert,
    );
  });

  it("uses the darker colours the document's base styles give the texts", () => {
    const block = /@media \(prefers-contrast: more\) \{\s*:root \{([^}]*)\}/.exec(page)![1];
    const declared = Object.fromEntries(
      [...block.matchAll(/--text-([a-z-]+): ([^;]+);/g)].map(([, name, value]) => [
        name.replace(/-([a-z])/g, (_, c: string) => c.toUpperCase()),
        value,
      ]),
    );
    expect(declared).toEqual(contrastText);
  });
});
