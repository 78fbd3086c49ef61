// The sign-in card: e-mail, password, the error line and the sign-in button.
import { HardDrive } from "lucide-react";
import { signInButton } from "../derived";
import { signIn } from "../operations/session";
import type { PageContext, PageState } from "../state";
import { appMarkStyle } from "../styles";

interface Props {
  state: PageState;
  ctx: PageContext;
}

export function SignInView({ state, ctx }: Props) {
  const button = signInButton(state);
  return (
    <div
      style={{ height: "100vh", display: "flex", alignItems: "center", justifyContent: "center" }}
    >
      <div style={{ width: 360, padding: 40 }}>
        <div style={{ textAlign: "center", marginBottom: 32 }}>
          <div style={{ ...appMarkStyle(64, 16), margin: "0 auto 16px" }}>
            <HardDrive size={32} color="#fff" />
          </div>
          <h1 style={{ fontSize: 22, fontWeight: 700 }}>Orvella Drive</h1>
          <p style={{ fontSize: 13, color: "#999", marginTop: 4 }}>Il tuo cloud storage sicuro</p>
        </div>
        <div style={{ display: "flex", flexDirection: "column", gap: 12 }}>
          <input
            type="text"
            placeholder="Email"
            value={state.emailInput}
            onChange={(e) => ctx.set({ emailInput: e.target.value })}
          />
          <input
            type="password"
            placeholder="Password"
            value={state.passwordInput}
            onChange={(e) => ctx.set({ passwordInput: e.target.value })}
            onKeyDown={(e) => {
              // Enter signs in at once, without the button's conditions.
              if (e.key === "Enter") void signIn(ctx);
            }}
          />
          {state.loginError !== "" && (
            <p role="alert" style={{ color: "#f87171", fontSize: 13, textAlign: "center" }}>
              {state.loginError}
            </p>
          )}
          <button
            type="button"
            disabled={!button.enabled}
            style={{ opacity: button.dimmed ? 0.6 : 1 }}
            onClick={() => void signIn(ctx)}
          >
            {button.label}
          </button>
        </div>
      </div>
    </div>
  );
}
