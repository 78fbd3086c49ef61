// The title bar: the window's drag region, with the app's name and the sync indicator.
import { Check, Cloud, CloudOff, HardDrive } from "lucide-react";
import type { CSSProperties, ReactNode } from "react";
import { useField } from "../context";
import { syncIndicator, type SyncForm } from "../derived";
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

const SYNC_ICONS: Record<SyncForm, ReactNode> = {
  syncing: <Cloud size={14} color={palette.accent} aria-hidden="true" />,
  failed: <CloudOff size={14} color={palette.alert} aria-hidden="true" />,
  upToDate: <Check size={14} color={palette.green} aria-hidden="true" />,
};

export function TitleBar() {
  const syncing = useField("syncing");
  const syncFailed = useField("syncFailed");
  const { form, label } = syncIndicator({ syncing, syncFailed });
  return (
    <header {...DRAG_REGION} style={barStyle}>
      <div style={rowStyle(10)}>
        <div style={appMarkStyle(28, 8)}>
          <HardDrive size={14} color={palette.surface} />
        </div>
        <h1 style={{ fontSize: 14, fontWeight: 700, color: palette.text }}>Orvella Drive</h1>
      </div>
      <div style={{ ...appRegion("no-drag"), ...rowStyle(4) }}>
        {SYNC_ICONS[form]}
        {/* A status, so that the web view's accessibility tree holds the text and tells of it. */}
        <span role="status" style={{ fontSize: 11, color: textColour.muted }}>
          {label}
        </span>
      </div>
    </header>
  );
}
