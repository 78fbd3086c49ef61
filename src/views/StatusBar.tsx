// The status bar: item count and version, the quota with its meter, and sign-out.
import { LogOut } from "lucide-react";
import { meterColor, meterFill, usagePercent } from "../derived";
import { itemCountText, percentText, quotaText } from "../format";
import { signOut } from "../operations/session";
import type { PageContext, PageState } from "../state";

interface Props {
  state: PageState;
  ctx: PageContext;
}

export function StatusBar({ state, ctx }: Props) {
  const percent = usagePercent(state.usage);
  return (
    <footer
      style={{
        height: 32,
        display: "flex",
        alignItems: "center",
        justifyContent: "space-between",
        padding: "0 12px",
        fontSize: 11,
        color: "#999",
      }}
    >
      <span>{itemCountText(state.items.length)}</span>
      {state.usage !== null && (
        <span style={{ display: "flex", alignItems: "center", gap: 8 }}>
          <span>{quotaText(state.usage.used, state.usage.limit)}</span>
          <span style={{ width: 80, height: 4, background: "#f0efec", borderRadius: 2 }}>
            <span
              role="meter"
              aria-valuenow={meterFill(percent)}
              style={{
                display: "block",
                height: "100%",
                borderRadius: 2,
                width: `${meterFill(percent)}%`,
                background: meterColor(percent),
                transition: "width 0.3s",
              }}
            />
          </span>
          <span>{percentText(percent)}</span>
        </span>
      )}
      <button
        type="button"
        style={{
          background: "none",
          border: "none",
          cursor: "pointer",
          color: "#ccc",
          display: "flex",
          alignItems: "center",
          gap: 4,
          fontSize: 11,
        }}
        onClick={() => signOut(ctx)}
      >
        <LogOut size={12} /> Esci
      </button>
    </footer>
  );
}
