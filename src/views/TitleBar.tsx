// The title bar: the window's drag region, with the app's name and the sync indicator.
import { Check, Cloud, HardDrive } from "lucide-react";
import type { CSSProperties } from "react";
import { appMarkStyle } from "../styles";

// The host's drag-region script moves the window from presses on an element with this mark.
const DRAG_REGION = { "data-drag-region": "" };
const appRegion = (region: "drag" | "no-drag") => ({ WebkitAppRegion: region }) as CSSProperties;

export function TitleBar({ syncing }: { syncing: boolean }) {
  return (
    <header
      {...DRAG_REGION}
      style={{
        ...appRegion("drag"),
        height: 48,
        display: "flex",
        alignItems: "center",
        justifyContent: "space-between",
        padding: "0 16px",
        userSelect: "none",
      }}
    >
      <div style={{ display: "flex", alignItems: "center", gap: 10 }}>
        <div style={appMarkStyle(28, 8)}>
          <HardDrive size={14} color="#fff" />
        </div>
        <span style={{ fontSize: 14, fontWeight: 700 }}>Orvella Drive</span>
      </div>
      <div style={{ ...appRegion("no-drag"), display: "flex", alignItems: "center", gap: 4 }}>
        {syncing ? <Cloud size={14} color="#FCD34D" /> : <Check size={14} color="#34d399" />}
        <span style={{ fontSize: 11, color: "#999" }}>
          {syncing ? "Sincronizzazione..." : "Aggiornato"}
        </span>
      </div>
    </header>
  );
}
