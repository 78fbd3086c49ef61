// The title bar: the window's drag region, with the app's name and the sync indicator.
import { Check, Cloud, HardDrive } from "lucide-react";
import type { CSSProperties } from "react";
import { useField } from "../context";
import { appMarkStyle, palette, rowStyle, rule, textColour } from "../styles";

// The host's drag-region script moves the window on presses that land on the bar itself.
const DRAG_REGION = { "data-drag-region": "" };
const appRegion = (region: "drag" | "no-drag") => ({ WebkitAppRegion: region }) as CSSProperties;

const barStyle: CSSProperties = {
  ...appRegion("drag"),
  ...rowStyle(0),
  justifyContent: "space-between",
  height: 48,
  background: palette.surface,
  borderBottom: rule,
  padding: "0 16px",
  userSelect: "none",
};

export function TitleBar() {
  const syncing = useField("syncing");
  return (
    <header {...DRAG_REGION} style={barStyle}>
      <div style={rowStyle(10)}>
        <div style={appMarkStyle(28, 8)}>
          <HardDrive size={14} color={palette.surface} />
        </div>
        <h1 style={{ fontSize: 14, fontWeight: 700, color: palette.text }}>Orvella Drive</h1>
      </div>
      <div style={{ ...appRegion("no-drag"), ...rowStyle(4) }}>
        {syncing ? (
          <Cloud size={14} color={palette.accent} aria-hidden="true" />
        ) : (
          <Check size={14} color={palette.green} aria-hidden="true" />
        )}
        {/* A status, so that the web view's accessibility tree holds the text and tells of it. */}
        <span role="status" style={{ fontSize: 11, color: textColour.muted }}>
          {syncing ? "Sincronizzazione..." : "Aggiornato"}
        </span>
      </div>
    </header>
  );
}
