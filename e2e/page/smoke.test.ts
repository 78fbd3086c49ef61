import { describe, expect } from "vitest";
import { DEMO_ENTRIES } from "../../service/seed";
import { DEMO, saveScreenshot, test } from "./fixtures";

describe("the page in Chromium", () => {
  test("loads under its policy with a fresh nonce in header and document", async ({
    page,
    problems,
    harness,
  }) => {
    const first = await page.goto(harness.pageUrl);
    const policy = first!.headers()["content-security-policy"]!;
    expect(policy).toMatch(
      /^default-src 'self'; connect-src 'self' \S+ \S+; img-src 'self' https: data:; style-src 'self' 'unsafe-inline' 'nonce-\d+'; script-src 'self' 'sha256-[A-Za-z0-9+/]{43}='$/,
    );
    const nonce = /'nonce-(\d+)'/.exec(policy)![1];
    expect(await page.evaluate(() => document.querySelector("style")!.nonce)).toBe(nonce);
    const again = await page.reload();
    expect(again!.headers()["content-security-policy"]).not.toContain(`'nonce-${nonce}'`);
    expect(problems).toEqual({ policy: [], script: [] });
  });

  test("reports a style that the policy refuses", async ({ page, problems, harness }) => {
    await page.goto(harness.pageUrl);
    const color = await page.evaluate(() => {
      const style = document.createElement("style");
      style.textContent = "body { color: rgb(255, 0, 0) }";
      document.head.append(style);
      return getComputedStyle(document.body).color;
    });
    expect(color).not.toBe("rgb(255, 0, 0)");
    await expect
      .poll(() => problems.policy)
      .toEqual(expect.arrayContaining([expect.stringMatching(/style-src/)]));
  });

  // The service knows the demo e-mail without blanks only: sent as typed, each is refused.
  test.for([` ${DEMO.email} `, "   "])(
    "sends the e-mail %j exactly as typed, blanks counting as filled",
    async (email, { page, harness }) => {
      await page.goto(harness.pageUrl);
      await page.getByPlaceholder("Email").pressSequentially(email);
      await page.getByPlaceholder("Password").pressSequentially(DEMO.password);
      expect(await page.getByPlaceholder("Email").inputValue()).toBe(email);
      const login = page.waitForRequest((request) => request.url().endsWith("/api/auth/login"));
      await page.getByRole("button", { name: "Accedi" }).click();
      expect((await login).postDataJSON()).toEqual({ email, password: DEMO.password });
      await page.getByText("Email o password errati").waitFor();
    },
  );

  test("signs in with the demo account and lists the demo files", async ({
    signedInPage: page,
    problems,
  }) => {
    for (const { name } of DEMO_ENTRIES) {
      await page.getByText(name, { exact: true }).waitFor();
    }
    await saveScreenshot(page, "main-view");
    expect(problems).toEqual({ policy: [], script: [] });
  });
});
