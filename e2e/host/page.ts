// Finding what a person sees in the host's page: text, buttons by their name or title, fields
// by their placeholder, and the buttons of a file's row (the table row that holds its name).
//
// The page renders again whenever a listing comes back, so an element found a moment ago may be
// gone by the time the driver acts on it. A target is a selector, found afresh for each action;
// an action that meets a replaced element is tried again on the new one.
import { Key } from "webdriverio";
import { PATIENCE_MS } from "./harness";

type Host = WebdriverIO.Browser;

/** An XPath string literal. */
function literal(text: string): string {
  if (!text.includes('"')) return `"${text}"`;
  return `concat(${text
    .split('"')
    .map((part) => `"${part}"`)
    .join(`, '"', `)})`;
}

const hasText = (text: string) => `normalize-space(.)=${literal(text)}`;
const named = (name: string) =>
  `(normalize-space(.)=${literal(name)} or @title=${literal(name)} or @aria-label=${literal(name)})`;

function isStale(error: unknown): boolean {
  return error instanceof Error && /stale element/i.test(`${error.name} ${error.message}`);
}

const ATTEMPTS = 5;

export class Target {
  constructor(
    readonly host: Host,
    readonly selector: string,
  ) {}

  /** Runs `action` on the element found now, again on a fresh one if the page replaced it. */
  async act<T>(action: (element: WebdriverIO.Element) => Promise<T>): Promise<T> {
    for (let attempt = 1; ; attempt++) {
      try {
        return await action(await this.host.$(this.selector).getElement());
      } catch (error) {
        if (!isStale(error) || attempt === ATTEMPTS) throw error;
      }
    }
  }

  isDisplayed = () => this.act((e) => e.isDisplayed());
  isExisting = () => this.act((e) => e.isExisting());
  click = () => this.act((e) => e.click());
  doubleClick = () => this.act((e) => e.doubleClick());
  setValue = (value: string) => this.act((e) => e.setValue(value));
  addValue = (value: string) => this.act((e) => e.addValue(value));
  getValue = () => this.act((e) => e.getValue());
}

/** The innermost element whose text is `value`. */
export const text = (host: Host, value: string) =>
  new Target(host, `//*[${hasText(value)} and not(*[${hasText(value)}])]`);

/** A button by its visible text, title or accessible label. */
export const button = (host: Host, name: string) =>
  new Target(host, `//button[${named(name)}]`);

/** A link by its text. */
export const link = (host: Host, name: string) => new Target(host, `//a[${named(name)}]`);

/** A text field by its placeholder. */
export const field = (host: Host, placeholder: string) =>
  new Target(host, `//input[@placeholder=${literal(placeholder)}]`);

/** A button of the row of the item called `name`. */
export const rowButton = (host: Host, name: string, title: string) =>
  new Target(host, `//tr[.//*[${hasText(name)}]]//button[@title=${literal(title)}]`);

async function awaitDisplayed(target: Target, displayed: boolean): Promise<void> {
  await target.host.waitUntil(async () => (await target.isDisplayed()) === displayed, {
    timeout: PATIENCE_MS,
    timeoutMsg: `${target.selector} ${displayed ? "not shown" : "still shown"} after ${PATIENCE_MS} ms`,
  });
}

export const shown = (target: Target) => awaitDisplayed(target, true);
export const gone = (target: Target) => awaitDisplayed(target, false);

/** Replaces the text of a field as a person does: select all, then type. */
export async function typeInto(target: Target, value: string): Promise<void> {
  await target.click();
  await target.host.keys([Key.Ctrl, "a"]);
  await target.host.keys(Key.Backspace);
  await target.addValue(value);
}

/** Types the e-mail and password into the sign-in view and presses "Accedi". */
export async function signIn(host: Host, email: string, password: string): Promise<void> {
  await shown(field(host, "Email"));
  await typeInto(field(host, "Email"), email);
  await typeInto(field(host, "Password"), password);
  await button(host, "Accedi").click();
}
