// @vitest-environment node
import { http, HttpResponse } from "msw";
import { describe, expect, it } from "vitest";
import { DRIVE_API, SERVICE_ORIGIN, TOKEN_KEY } from "../config";
import { gate, makePage } from "../test/page";
import { signIn, signOut, validateStoredToken } from "./session";
import { useDriveService } from "./testContext";

const { server, sent } = useDriveService();
const LOGIN = `${SERVICE_ORIGIN}/api/auth/login`;

const replies = {
  "ok with a token": () => HttpResponse.json({ token: "new-tok" }),
  "ok with an empty token": () => HttpResponse.json({ token: "" }),
  "ok without a token": () => HttpResponse.json({}),
  "ok with a numeric token": () => HttpResponse.json({ token: 7 }),
  "ok with JSON null": () => HttpResponse.json(null),
  "401": () => HttpResponse.json({ error: "no" }, { status: 401 }),
  "500": () => new HttpResponse("boom", { status: 500 }),
  "ok but an HTML page": () => HttpResponse.html("<html>proxy</html>"),
  unreachable: () => HttpResponse.error(),
};
type Reply = keyof typeof replies;

describe("signIn", () => {
  it.each<[Reply, string]>([
    ["ok with an empty token", "Token non ricevuto"],
    ["ok without a token", "Token non ricevuto"],
    ["ok with a numeric token", "Token non ricevuto"],
    ["ok with JSON null", "Token non ricevuto"],
    ["401", "Email o password errati"],
    ["500", "Email o password errati"],
    ["ok but an HTML page", "Errore di connessione"],
    ["unreachable", "Errore di connessione"],
  ])("%s shows %s and stays in the sign-in view", async (reply, error) => {
    server.use(http.post(LOGIN, replies[reply]));
    const page = makePage({ emailInput: " a@b.it", passwordInput: "", loginError: "old" });
    await signIn(page.ctx);
    expect(page.ctx.get()).toMatchObject({
      view: "login",
      authToken: "",
      loginError: error,
      signingIn: false,
      emailInput: " a@b.it",
      passwordInput: "",
    });
    expect(page.storage.has(TOKEN_KEY)).toBe(false);
    expect(await sent[0].request.text()).toBe('{"email":" a@b.it","password":""}');
  });

  it("installs and keeps the token of an ok reply, and enters the main view", async () => {
    server.use(http.post(LOGIN, replies["ok with a token"]));
    const page = makePage({ emailInput: "a", passwordInput: "b", loginError: "old" });
    const pending = signIn(page.ctx);
    expect(page.ctx.get()).toMatchObject({ signingIn: true, loginError: "" });
    await pending;
    expect(page.ctx.get()).toMatchObject({
      view: "main",
      authToken: "new-tok",
      signingIn: false,
      loginError: "",
      emailInput: "a",
      passwordInput: "b",
    });
    expect(page.storage.get(TOKEN_KEY)).toBe("new-tok");
  });

  it("lets the last ok reply of overlapping sign-ins keep its token", async () => {
    const first = gate();
    let calls = 0;
    server.use(
      http.post(LOGIN, async () => {
        const n = ++calls;
        if (n === 1) await first.promise;
        return HttpResponse.json({ token: `tok-${n}` });
      }),
    );
    const page = makePage({ emailInput: "a", passwordInput: "b" });
    const slow = signIn(page.ctx);
    await signIn(page.ctx);
    expect(page.ctx.get()).toMatchObject({ authToken: "tok-2", signingIn: false });
    first.open();
    await slow;
    expect(page.ctx.get()).toMatchObject({ authToken: "tok-1", signingIn: false });
    expect(page.storage.get(TOKEN_KEY)).toBe("tok-1");
  });
});

describe("validateStoredToken", () => {
  const stored = { [TOKEN_KEY]: "kept" };

  it.each<[Reply, { view: string; authToken: string; kept: boolean }]>([
    ["ok with JSON null", { view: "main", authToken: "kept", kept: true }],
    ["ok but an HTML page", { view: "main", authToken: "kept", kept: true }],
    ["401", { view: "login", authToken: "", kept: false }],
    ["500", { view: "login", authToken: "", kept: false }],
    ["unreachable", { view: "login", authToken: "kept", kept: true }],
  ])("%s: %j", async (reply, { view, authToken, kept }) => {
    server.use(http.get(`${DRIVE_API}/files`, replies[reply]));
    const page = makePage({}, stored);
    await validateStoredToken(page.ctx);
    expect(sent.map((r) => [r.url, r.request.headers.get("authorization")])).toEqual([
      [`${DRIVE_API}/files`, "Bearer kept"],
    ]);
    expect(page.ctx.get()).toMatchObject({ view, authToken, loginError: "" });
    expect(page.storage.has(TOKEN_KEY)).toBe(kept);
  });

  it("sends nothing without a kept token", async () => {
    const page = makePage();
    await validateStoredToken(page.ctx);
    expect(sent).toEqual([]);
    expect(page.ctx.get().view).toBe("login");
  });

  it("does not forget a token signed in with while the probe was under way", async () => {
    const probe = gate();
    server.use(
      http.get(`${DRIVE_API}/files`, async () => {
        await probe.promise;
        return new HttpResponse(null, { status: 401 });
      }),
      http.post(LOGIN, replies["ok with a token"]),
    );
    const page = makePage({ emailInput: "a", passwordInput: "b" }, stored);
    const probing = validateStoredToken(page.ctx);
    await signIn(page.ctx);
    probe.open();
    await probing;
    expect(page.ctx.get()).toMatchObject({ view: "main", authToken: "new-tok" });
    expect(page.storage.get(TOKEN_KEY)).toBe("new-tok");
  });

  it("does not enter the main view after a sign-in and sign-out made meanwhile", async () => {
    const probe = gate();
    server.use(
      http.get(`${DRIVE_API}/files`, async () => {
        await probe.promise;
        return HttpResponse.json({});
      }),
      http.post(LOGIN, replies["ok with a token"]),
    );
    const page = makePage({ emailInput: "a", passwordInput: "b" }, stored);
    const probing = validateStoredToken(page.ctx);
    await signIn(page.ctx);
    signOut(page.ctx);
    probe.open();
    await probing;
    expect(page.ctx.get()).toMatchObject({ view: "login", authToken: "" });
  });
});

describe("signOut", () => {
  it("forgets the token, the password and the upload run, and keeps the rest", () => {
    const page = makePage(
      {
        view: "main",
        searchText: "x",
        trashMode: true,
        currentFolderId: "f",
        emailInput: "a",
        passwordInput: "pw",
        uploading: true,
        uploadStatus: "1/2: a.txt",
        sessionEmail: "a",
      },
      { [TOKEN_KEY]: "kept" },
    );
    const before = page.ctx.get();
    signOut(page.ctx);
    expect(page.ctx.get()).toEqual({
      ...before,
      authToken: "",
      view: "login",
      passwordInput: "",
      uploading: false,
      uploadStatus: "",
    });
    expect(page.storage.has(TOKEN_KEY)).toBe(false);
    expect(sent).toEqual([]);
  });
});
