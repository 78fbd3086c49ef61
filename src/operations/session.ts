// Sign-in, the start-up probe of a kept token, and sign-out. The token lives in web storage
// when the web view lets the page write there, and for the session in the record in any case.
import { loginRequest, probeRequest, send } from "../api/requests";
import { TOKEN_KEY } from "../config";
import { FIRST_ROW, type PageContext, type PageState } from "../state";

/**
 * Probes the kept token once at start. An ok reply enters the main view; a refusal forgets the
 * token; an unreachable service keeps it for the next start. A reply that comes after the user
 * has signed in or out meanwhile does not undo that: only the probed token is forgotten, and
 * the main view is entered only while a token is set.
 */
export async function validateStoredToken(ctx: PageContext): Promise<void> {
  const token = ctx.get().authToken;
  if (token === "") return;
  let reply: Response;
  try {
    reply = await send(token, probeRequest());
  } catch {
    return;
  }
  if (reply.ok) {
    if (ctx.get().authToken !== "") ctx.set({ view: "main" });
  } else if (ctx.get().authToken === token) {
    forgetStoredToken(ctx);
    ctx.set({ authToken: "" });
  }
}

const LOGIN_ERRORS = {
  noToken: "Token non ricevuto",
  refused: "Email o password errati",
  connection: "Errore di connessione",
} as const;

/**
 * What another account starts with: its root, no search, no trash, and nothing of what the
 * previous account had on show.
 */
const FRESH_SESSION: Partial<PageState> = {
  currentFolderId: null,
  searchText: "",
  trashMode: false,
  items: [],
  crumbs: [],
  usage: null,
  activeRow: FIRST_ROW,
  newFolderOpen: false,
  newFolderName: "",
  notice: null,
  alert: null,
};

/**
 * Signs in with the two fields exactly as typed; each attempt ends with `signingIn` false. The
 * same e-mail as the last sign-in finds the folder, search and trash mode it left; any other,
 * or a sign-in after a session whose account is unknown, starts afresh.
 */
export async function signIn(ctx: PageContext): Promise<void> {
  ctx.set({ signingIn: true, loginError: "" });
  const { emailInput, passwordInput } = ctx.get();
  const token = await requestToken(emailInput, passwordInput);
  if (typeof token === "object") {
    ctx.set({ signingIn: false, loginError: token.error });
    return;
  }
  keepToken(ctx, token);
  const sameAccount = ctx.get().sessionEmail === emailInput;
  ctx.set({
    ...(sameAccount ? {} : FRESH_SESSION),
    signingIn: false,
    authToken: token,
    view: "main",
    sessionEmail: emailInput,
  });
}

/**
 * Stores the token for the next start. A storage that refuses (full, disabled, or denied to
 * the page) leaves the token held for this session only.
 */
function keepToken(ctx: PageContext, token: string): void {
  try {
    ctx.storage.setItem(TOKEN_KEY, token);
  } catch {
    // Kept in the record alone: the next start shows the sign-in view.
  }
}

/** Removes the stored token. A refusal is ignored: the record forgets the token all the same. */
function forgetStoredToken(ctx: PageContext): void {
  try {
    ctx.storage.removeItem(TOKEN_KEY);
  } catch {
    // Nothing to do: the record no longer holds the token either way.
  }
}

/** The issued token, or the error line to show. */
async function requestToken(email: string, password: string): Promise<string | { error: string }> {
  let reply: Response;
  try {
    reply = await send("", loginRequest(email, password));
  } catch {
    return { error: LOGIN_ERRORS.connection };
  }
  if (!reply.ok) return { error: LOGIN_ERRORS.refused };
  let body: unknown;
  try {
    body = await reply.json();
  } catch {
    return { error: LOGIN_ERRORS.connection };
  }
  const token =
    typeof body === "object" && body !== null ? (body as { token?: unknown }).token : undefined;
  return typeof token === "string" && token !== "" ? token : { error: LOGIN_ERRORS.noToken };
}

/**
 * Forgets the token on the page only. The password goes with it, so that the next person at
 * the machine cannot sign in again with one click; an upload run under way stops (its banner
 * goes now, and it sends no further file). The rest is kept for the same account's next sign-in.
 */
export function signOut(ctx: PageContext): void {
  forgetStoredToken(ctx);
  ctx.set({
    authToken: "",
    view: "login",
    passwordInput: "",
    uploading: false,
    uploadStatus: "",
    uploadProgress: null,
  });
}
