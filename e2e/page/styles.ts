// Reading what Chromium applied: the computed style of a page element, compared with Chromium's
// own computed form of the values the design gives (so "#FCD34D10" or a gradient need no
// hand-made translation). A value the policy refused shows up as a difference.
import type { Locator, Page } from "playwright-core";
import { expect } from "vitest";

/** Declarations in CSS property names: `{ "border-bottom": "1px solid #E2E1DD" }`. */
export type Declarations = Record<string, string>;

/** Chromium's computed form of each declared value, read from a probe element in the page. */
export function computedForm(page: Page, declared: Declarations): Promise<Declarations> {
  return page.evaluate((declared) => {
    const probe = document.createElement("div");
    for (const [name, value] of Object.entries(declared)) probe.style.setProperty(name, value);
    document.body.append(probe);
    const style = getComputedStyle(probe);
    const form = Object.fromEntries(
      Object.keys(declared).map((name) => [name, style.getPropertyValue(name)]),
    );
    probe.remove();
    return form;
  }, declared);
}

export function styleOf(element: Locator, names: readonly string[]): Promise<Declarations> {
  return element.evaluate(
    (element, names) => {
      const style = getComputedStyle(element);
      return Object.fromEntries(names.map((name) => [name, style.getPropertyValue(name)]));
    },
    [...names],
  );
}

/** Asserts that the element's computed style holds every declaration. */
export async function expectStyle(element: Locator, declared: Declarations): Promise<void> {
  const [applied, wanted] = await Promise.all([
    styleOf(element, Object.keys(declared)),
    computedForm(element.page(), declared),
  ]);
  expect(applied).toEqual(wanted);
}

/** The element's rendered size in CSS pixels. */
export async function sizeOf(element: Locator): Promise<{ width: number; height: number }> {
  const box = (await element.boundingBox())!;
  return { width: Math.round(box.width), height: Math.round(box.height) };
}

/** An icon painted as an element's background: its name in the icon set, colours and size. */
export interface Picture {
  icon: string;
  stroke: string | null;
  fill: string | null;
  size: string | null;
}

/** Reads the icon an element paints as its background image from the image's own markup. */
export function pictureOf(element: Locator): Promise<Picture> {
  return element.evaluate((element) => {
    const image = getComputedStyle(element).backgroundImage;
    const data = /^url\("data:image\/svg\+xml,(.*)"\)$/.exec(image);
    if (data === null) throw new Error(`no icon picture: ${image}`);
    const svg = new DOMParser().parseFromString(
      decodeURIComponent(data[1]),
      "image/svg+xml",
    ).documentElement;
    // The icon's own name comes last, after the set's class and any older name of the icon.
    const icon = svg.getAttribute("class")?.split(" ").at(-1) ?? "";
    return {
      icon: icon.replace(/^lucide-/, ""),
      stroke: svg.getAttribute("stroke"),
      fill: svg.getAttribute("fill"),
      size: getComputedStyle(element).backgroundSize,
    };
  });
}
