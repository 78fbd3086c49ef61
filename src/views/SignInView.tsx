// The sign-in card: e-mail, password, the error line and the sign-in button.
import { HardDrive } from "lucide-react";
import { useState, type CSSProperties, type DragEvent, type InputHTMLAttributes } from "react";
import { useField, usePageContext } from "../context";
import { signInButton } from "../derived";
import { signIn } from "../operations/session";
import { appMarkStyle, palette, textColour } from "../styles";

const backdropStyle: CSSProperties = {
  height: "100vh",
  display: "flex",
  alignItems: "center",
  justifyContent: "center",
  background: `linear-gradient(135deg, ${palette.background} 0%, ${palette.backdropEnd} 100%)`,
};

const cardStyle: CSSProperties = {
  width: 360,
  background: palette.surface,
  borderRadius: 24,
  padding: 40,
  boxShadow: `0 20px 60px ${palette.cardShadow}`,
};

const buttonStyle: CSSProperties = {
  padding: "12px",
  background: palette.accent,
  color: palette.ink,
  border: "none",
  borderRadius: 12,
  fontSize: 15,
  fontWeight: 700,
  cursor: "pointer",
};

/**
 * The sign-in view takes no files; a file dropped on it must not make the web view open it in
 * place of the page. Text drops into the fields stay the browser's.
 */
function refuseFileDrop(event: DragEvent) {
  if (!event.dataTransfer.types.includes("Files")) return;
  event.preventDefault();
  event.dataTransfer.dropEffect = "none";
}

export function SignInView() {
  const ctx = usePageContext();
  const emailInput = useField("emailInput");
  const passwordInput = useField("passwordInput");
  const loginError = useField("loginError");
  const button = signInButton({ signingIn: useField("signingIn"), emailInput, passwordInput });
  return (
    <main style={backdropStyle} onDragOver={refuseFileDrop} onDrop={refuseFileDrop}>
      <div style={cardStyle}>
        <div style={{ textAlign: "center", marginBottom: 32 }}>
          <div style={{ ...appMarkStyle(64, 16), margin: "0 auto 16px" }}>
            <HardDrive size={32} color={palette.surface} aria-hidden="true" />
          </div>
          <h1 style={{ fontSize: 22, fontWeight: 700, color: palette.text }}>Orvella Drive</h1>
          <p style={{ fontSize: 13, color: textColour.muted, marginTop: 4 }}>
            Il tuo cloud storage sicuro
          </p>
        </div>
        <div style={{ display: "flex", flexDirection: "column", gap: 12 }}>
          <Field
            // A text field, not an e-mail one: an e-mail field trims what it holds, and the
            // e-mail goes to the service exactly as typed (a field of blanks is filled, too).
            type="text"
            inputMode="email"
            aria-label="Email"
            autoComplete="username"
            spellCheck={false}
            autoCapitalize="none"
            // The view is drawn afresh at start and after sign-out: the e-mail field takes the focus.
            autoFocus
            placeholder="Email"
            value={emailInput}
            onChange={(e) => ctx.set({ emailInput: e.target.value })}
          />
          <Field
            type="password"
            aria-label="Password"
            autoComplete="current-password"
            placeholder="Password"
            value={passwordInput}
            onChange={(e) => ctx.set({ passwordInput: e.target.value })}
            onKeyDown={(e) => {
              // Enter signs in at once, without the button's conditions.
              if (e.key === "Enter") void signIn(ctx);
            }}
          />
          {loginError !== "" && (
            <p role="alert" style={{ color: textColour.alert, fontSize: 13, textAlign: "center" }}>
              {loginError}
            </p>
          )}
          <button
            type="button"
            disabled={!button.enabled}
            style={{ ...buttonStyle, opacity: button.dimmed ? 0.6 : 1 }}
            onClick={() => void signIn(ctx)}
          >
            {button.label}
          </button>
        </div>
      </div>
    </main>
  );
}

/** A sign-in field whose border turns to the accent while it holds the focus. */
function Field(props: Omit<InputHTMLAttributes<HTMLInputElement>, "style" | "onFocus" | "onBlur">) {
  const [focused, setFocused] = useState(false);
  return (
    <input
      {...props}
      style={{
        padding: "12px 16px",
        border: `2px solid ${focused ? palette.accent : palette.border}`,
        borderRadius: 12,
        fontSize: 14,
        outline: "none",
      }}
      onFocus={() => setFocused(true)}
      onBlur={() => setFocused(false)}
    />
  );
}
