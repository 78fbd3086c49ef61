// Finding what a person sees in the host's page: text, buttons by their name or title, fields
// by their placeholder, and the buttons of a file's row (the table row that holds its name).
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

/** The innermost element whose text is `value`. */
export const text = (host: Host, value: string) =>
  host.$(`//*[${hasText(value)} and not(*[${hasText(value)}])]`);

/** A button by its visible text, title or accessible label. */
export const button = (host: Host, name: string) => host.$(`//button[${named(name)}]`);

/** A link by its text. */
export const link = (host: Host, name: string) => host.$(`//a[${named(name)}]`);

/** A text field by its placeholder. */
export const field = (host: Host, placeholder: string) =>
  host.$(`//input[@placeholder=${literal(placeholder)}]`);

/** A button of the row of the item called `name`. */
export const rowButton = (host: Host, name: string, title: string) =>
  host.$(`//tr[.//*[${hasText(name)}]]//button[@title=${literal(title)}]`);

export async function shown(element: ChainablePromiseElement): Promise<void> {
  await element.waitForDisplayed({ timeout: PATIENCE_MS });
}

export async function gone(element: ChainablePromiseElement): Promise<void> {
  await element.waitForDisplayed({ timeout: PATIENCE_MS, reverse: true });
}

type ChainablePromiseElement = ReturnType<Host["$"]>;

/** Replaces the text of a field as a person does: select all, then type. */
export async function typeInto(host: Host, element: ChainablePromiseElement, value: string) {
  await element.click();
  await host.keys([Key.Ctrl, "a"]);
  await host.keys(Key.Backspace);
  await element.addValue(value);
}

/** Types the e-mail and password into the sign-in view and presses "Accedi". */
export async function signIn(host: Host, email: string, password: string): Promise<void> {
  await shown(field(host, "Email"));
  await typeInto(host, field(host, "Email"), email);
  await typeInto(host, field(host, "Password"), password);
  await button(host, "Accedi").click();
}
