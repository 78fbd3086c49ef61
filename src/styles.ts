// The page's palette and the style records that several views share.
import type { CSSProperties } from "react";

/** Every colour the page draws with, spelled as the page writes it. */
export const palette = {
  /** Document and main-view background, start of the sign-in backdrop, row under the pointer. */
  background: "#FAFAF8",
  backdropEnd: "#F5F0E8",
  /** Document text, title-bar name, icon buttons, banner and overlay text. */
  text: "#4A4A4A",
  /** Card, bars and the app mark's icon. */
  surface: "#fff",
  /** Borders of fields and bars, toolbar divider, scrollbar thumb, empty-state icon. */
  border: "#E2E1DD",
  scrollThumbHover: "#CCC",
  /** Breadcrumb chevrons, empty-state hint, update banner close button, sign-out button. */
  faint: "#ccc",
  /** Lines between table rows and the quota meter's track. */
  rowLine: "#f0efec",
  muted: "#999",
  /** Modification column and row action buttons. */
  subtle: "#bbb",
  accent: "#FCD34D",
  accentDeep: "#F59E0B",
  archive: "#f59e0b",
  warning: "#fbbf24",
  alert: "#f87171",
  blue: "#60a5fa",
  violet: "#a78bfa",
  green: "#34d399",
  /** Text on accent buttons. */
  ink: "#1a1a2e",
  uploadBannerFill: "#FCD34D10",
  uploadBannerBorder: "#FCD34D30",
  updateBannerFrom: "#FCD34D20",
  updateBannerTo: "#F59E0B20",
  updateBannerBorder: "#FCD34D50",
  dropFill: "rgba(252,211,77,0.15)",
  cardShadow: "rgba(0,0,0,0.08)",
} as const;

/** The lighter text colours' darker forms, drawn when the user asks the system for more contrast. */
export const contrastText = {
  muted: "#595959",
  subtle: "#595959",
  faint: "#666",
  alert: "#b91c1c",
  accentDeep: "#92400e",
} as const;

/**
 * The palette's lighter text colours as written in styles, each behind a custom property that
 * the document's base styles set to its `contrastText` form when the user asks for more contrast.
 */
export const textColour = {
  muted: `var(--text-muted, ${palette.muted})`,
  subtle: `var(--text-subtle, ${palette.subtle})`,
  faint: `var(--text-faint, ${palette.faint})`,
  alert: `var(--text-alert, ${palette.alert})`,
  accentDeep: `var(--text-accent-deep, ${palette.accentDeep})`,
} as const;

/** The thin line of the bars' edges, the table header and the fields of the bars. */
export const rule = `1px solid ${palette.border}`;

/** A button drawn as its content alone: the close buttons, sign-out and the icon buttons. */
export const bareButtonStyle: CSSProperties = {
  background: "none",
  border: "none",
  cursor: "pointer",
};

/** Toolbar buttons that hold an icon, sometimes followed by a short text. */
export const iconButtonStyle: CSSProperties = {
  ...bareButtonStyle,
  color: palette.text,
  padding: 4,
  borderRadius: 6,
  display: "flex",
  alignItems: "center",
};

export const headerCellStyle: CSSProperties = {
  padding: "8px 12px",
  fontSize: 11,
  fontWeight: 600,
  color: textColour.muted,
  textAlign: "left",
  textTransform: "uppercase",
};

/** The action buttons in a table row's last cell. */
export const rowButtonStyle: CSSProperties = {
  ...bareButtonStyle,
  color: textColour.subtle,
  padding: 3,
  borderRadius: 4,
};

/** The cells of a row of the file table, from the name to the action buttons. */
export const fileRowStyles = {
  row: { borderBottom: `1px solid ${palette.rowLine}`, cursor: "pointer" },
  nameCell: { padding: "8px 12px" },
  name: { fontSize: 13, fontWeight: 500 },
  sizeCell: { padding: 8, fontSize: 12, color: textColour.muted },
  modifiedCell: { padding: 8, fontSize: 11, color: textColour.subtle },
  actionCell: { padding: 8 },
  actions: { display: "flex", gap: 2 },
} satisfies Record<string, CSSProperties>;

/** The app mark's square, drawn large on the sign-in card and small in the title bar. */
export function appMarkStyle(size: number, radius: number): CSSProperties {
  return {
    width: size,
    height: size,
    borderRadius: radius,
    background: `linear-gradient(135deg, ${palette.accent}, ${palette.accentDeep})`,
    display: "flex",
    alignItems: "center",
    justifyContent: "center",
  };
}

/** A row of elements centred vertically, `gap` apart. */
export function rowStyle(gap: number): CSSProperties {
  return { display: "flex", alignItems: "center", gap };
}

/** Present for assistive technology, drawn nowhere. */
export const visuallyHidden: CSSProperties = {
  position: "absolute",
  width: 1,
  height: 1,
  padding: 0,
  margin: -1,
  overflow: "hidden",
  clip: "rect(0 0 0 0)",
  whiteSpace: "nowrap",
  border: 0,
};
