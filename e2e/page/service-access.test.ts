import { expect } from "vitest";
import { DEMO, test } from "./fixtures";

test("reaches the drive service from the page's origin, as the page's requests do", async ({
  page,
  problems,
  harness,
}) => {
  await page.goto(harness.pageUrl);
  const statuses = await page.evaluate(
    async ({ origin, email, password }) => {
      const json = { "Content-Type": "application/json" };
      const login = await fetch(`${origin}/api/auth/login`, {
        method: "POST",
        headers: json,
        body: JSON.stringify({ email, password }),
      });
      const { token } = (await login.json()) as { token: string };
      const bearer = { Authorization: `Bearer ${token}` };
      const listing = await fetch(`${origin}/api/drive/files?search=benvenuto`, {
        headers: bearer,
      });
      const [welcome] = ((await listing.json()) as { files: { uid: string }[] }).files;
      const favourite = await fetch(`${origin}/api/drive/files/${welcome!.uid}`, {
        method: "PUT",
        headers: { ...bearer, ...json },
        body: JSON.stringify({ isFavorite: false }),
      });
      const form = new FormData();
      form.append("file", new File(["ciao"], "ciao.txt", { type: "text/plain" }));
      const upload = await fetch(`${origin}/api/drive/files`, {
        method: "POST",
        headers: bearer,
        body: form,
      });
      const update = await fetch(`${origin}/api/updates?target=x&current_version=1.0.0`);
      return [login.status, listing.status, favourite.status, upload.status, update.status];
    },
    { origin: harness.serviceOrigin, email: DEMO.email, password: DEMO.password },
  );
  expect(statuses).toEqual([200, 200, 200, 201, 204]);
  expect(problems).toEqual({ policy: [], script: [] });
});
