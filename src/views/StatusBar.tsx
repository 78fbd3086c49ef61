// The status bar: item count and version, the quota with its meter, and sign-out.
import { LogOut } from "lucide-react";
import type { CSSProperties } from "react";
import { useField, usePageContext } from "../context";
import { meterColor, meterFill, usagePercent } from "../derived";
import { itemCountText, percentText, quotaText } from "../format";
import { signOut } from "../operations/session";
import { bareButtonStyle, palette, rowStyle, rule, textColour } from "../styles";

// Space between the elements puts the quota group in the middle, and with the group absent the
// count and the sign-out button at the two ends.
const barStyle: CSSProperties = {
  ...rowStyle(0),
  justifyContent: "space-between",
  height: 32,
  background: palette.surface,
  borderTop: rule,
  padding: "0 12px",
  fontSize: 11,
  color: textColour.muted,
};

const meterTrackStyle: CSSProperties = {
  width: 80,
  height: 4,
  background: palette.rowLine,
  borderRadius: 2,
};

const signOutStyle: CSSProperties = {
  ...bareButtonStyle,
  ...rowStyle(4),
  color: textColour.faint,
  fontSize: 11,
};

export function StatusBar() {
  const ctx = usePageContext();
  const count = useField("items").length;
  const usage = useField("usage");
  const percent = usagePercent(usage);
  return (
    <footer style={barStyle}>
      <p>{itemCountText(count)}</p>
      {usage !== null && (
        <div style={rowStyle(8)}>
          <p>{quotaText(usage.used, usage.limit)}</p>
          <div style={meterTrackStyle}>
            <div
              role="meter"
              aria-label="Spazio usato"
              aria-valuemin={0}
              aria-valuemax={100}
              aria-valuenow={meterFill(percent)}
              aria-valuetext={`${percentText(percent)}, ${quotaText(usage.used, usage.limit)}`}
              style={{
                height: "100%",
                borderRadius: 2,
                width: `${meterFill(percent)}%`,
                background: meterColor(percent),
                transition: "width 0.3s",
              }}
            />
          </div>
          <p>{percentText(percent)}</p>
        </div>
      )}
      <button type="button" style={signOutStyle} onClick={() => signOut(ctx)}>
        <LogOut size={12} aria-hidden="true" /> Esci
      </button>
    </footer>
  );
}
