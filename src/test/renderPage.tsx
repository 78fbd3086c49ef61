// Opens a page in the test window and draws it as the document does; the page closes when the
// test ends.
import { render } from "@testing-library/react";
import { StrictMode } from "react";
import { onTestFinished } from "vitest";
import { openPage, Page, type OpenPage } from "../App";

/** Under StrictMode, as the document draws it, unless `strict` is false. */
export function renderPage({ strict = true } = {}): OpenPage {
  const page = openPage();
  onTestFinished(() => page.close());
  const drawn = <Page store={page} />;
  render(strict ? <StrictMode>{drawn}</StrictMode> : drawn);
  return page;
}
