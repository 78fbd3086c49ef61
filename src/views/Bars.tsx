// The regions present only while the record asks for them: the new-folder bar, the upload and
// update banners and the drop overlay.
import { CircleArrowDown, Folder, RefreshCw, Upload, X } from "lucide-react";
import type { CSSProperties } from "react";
import { useField, usePageContext } from "../context";
import { DOWNLOAD_PAGE_URL } from "../config";
import { sentText, timeLeftText } from "../format";
import { createFolder, stopUpload } from "../operations/files";
import { percentSent } from "../operations/uploadProgress";
import type { PageContext } from "../state";
import { bareButtonStyle, palette, rowStyle, rule, textColour } from "../styles";
import { focusFileArea, newFolderOpener, uploadStopButton } from "./openers";

const newFolderBarStyle: CSSProperties = {
  ...rowStyle(8),
  padding: "8px 12px",
  background: palette.surface,
  borderBottom: rule,
};

const nameFieldStyle: CSSProperties = {
  flex: 1,
  padding: "5px 10px",
  border: rule,
  borderRadius: 8,
  fontSize: 13,
  outline: "none",
};

const createButtonStyle: CSSProperties = {
  padding: "4px 12px",
  background: palette.accent,
  border: "none",
  borderRadius: 8,
  fontSize: 12,
  fontWeight: 600,
  cursor: "pointer",
};

/** Closes the new-folder bar, giving the focus back to the button that opened it. */
function closeNewFolderBar(ctx: PageContext) {
  newFolderOpener.current?.focus();
  ctx.set({ newFolderOpen: false });
}

export function NewFolderBar() {
  const ctx = usePageContext();
  const name = useField("newFolderName");
  return (
    <div
      role="region"
      aria-label="Nuova cartella"
      style={newFolderBarStyle}
      onKeyDown={(e) => {
        if (e.key === "Escape") {
          e.preventDefault();
          closeNewFolderBar(ctx);
        }
      }}
    >
      <Folder size={16} color={palette.accent} aria-hidden="true" />
      {/* The bar is built afresh each time it opens, so the field takes the focus every time. */}
      <input
        type="text"
        aria-label="Nome cartella"
        placeholder="Nome cartella"
        autoFocus
        value={name}
        style={nameFieldStyle}
        onChange={(e) => ctx.set({ newFolderName: e.target.value })}
        onKeyDown={(e) => {
          if (e.key === "Enter") void createFolder(ctx);
        }}
      />
      <button type="button" style={createButtonStyle} onClick={() => void createFolder(ctx)}>
        Crea
      </button>
      <button
        type="button"
        aria-label="Chiudi"
        style={{ ...bareButtonStyle, padding: "4px 8px", color: textColour.muted }}
        onClick={() => closeNewFolderBar(ctx)}
      >
        <X size={14} />
      </button>
    </div>
  );
}

const uploadBannerStyle: CSSProperties = {
  ...rowStyle(8),
  padding: "6px 12px",
  background: palette.uploadBannerFill,
  borderBottom: `1px solid ${palette.uploadBannerBorder}`,
  fontSize: 12,
};

const progressTrackStyle: CSSProperties = {
  width: 120,
  height: 6,
  borderRadius: 3,
  background: palette.uploadBannerBorder,
  overflow: "hidden",
  flexShrink: 0,
};

const stopButtonStyle: CSSProperties = {
  ...bareButtonStyle,
  marginLeft: "auto",
  padding: "2px 8px",
  border: `1px solid ${palette.uploadBannerBorder}`,
  borderRadius: 8,
  fontSize: 12,
  color: palette.text,
};

/**
 * Stops the run that the banner shows. The banner goes with the run: a focus inside it moves
 * to the list first, so that it is not lost with the banner.
 */
function stopShownRun(ctx: PageContext, banner: HTMLElement) {
  if (banner.contains(document.activeElement)) focusFileArea();
  stopUpload(ctx);
}

/**
 * The run's progress line, how far its file has got and the stop button. The banner is no
 * live region: the run's start, each file done and its end are announced, never a tick.
 */
export function UploadBanner() {
  const ctx = usePageContext();
  const status = useField("uploadStatus");
  return (
    <div
      role="region"
      aria-label="Caricamento file"
      style={uploadBannerStyle}
      onKeyDown={(e) => {
        if (e.key === "Escape") {
          e.preventDefault();
          stopShownRun(ctx, e.currentTarget);
        }
      }}
    >
      {/* "spin" is defined in the document's base styles: the policy admits only the style
          element that carries the document's nonce, so the banner cannot bring its own. */}
      <RefreshCw
        size={13}
        color={palette.accentDeep}
        style={{ animation: "spin 1s linear infinite" }}
        aria-hidden="true"
      />
      <span id={UPLOAD_STATUS}>{status}</span>
      <FileProgress />
      <button
        type="button"
        ref={uploadStopButton}
        aria-describedby={UPLOAD_STATUS}
        style={stopButtonStyle}
        onClick={(e) => stopShownRun(ctx, e.currentTarget.parentElement!)}
      >
        Interrompi
      </button>
    </div>
  );
}

/** The banner's progress line, which describes its stop button. */
const UPLOAD_STATUS = "upload-status";

/** The figures of the file under way: the only part of the page that a progress tick redraws. */
function FileProgress() {
  const progress = useField("uploadProgress");
  if (progress === null) return null;
  const percent = percentSent(progress);
  const sent = sentText(progress.sent, progress.total);
  const left = progress.secondsLeft === null ? null : timeLeftText(progress.secondsLeft);
  return (
    <>
      <div
        role="progressbar"
        aria-label="Avanzamento del file"
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={percent}
        aria-valuetext={[`${percent}%`, sent, left].filter((t) => t !== null).join(", ")}
        style={progressTrackStyle}
      >
        <div style={{ width: `${percent}%`, height: "100%", background: palette.accentDeep }} />
      </div>
      <span style={{ fontVariantNumeric: "tabular-nums" }}>{percent}%</span>
      <span>{sent}</span>
      {left !== null && <span>{left}</span>}
    </>
  );
}

const updateBannerStyle: CSSProperties = {
  ...rowStyle(8),
  justifyContent: "center",
  padding: "8px 12px",
  background: `linear-gradient(90deg, ${palette.updateBannerFrom}, ${palette.updateBannerTo})`,
  borderTop: `1px solid ${palette.updateBannerBorder}`,
};

const downloadLinkStyle: CSSProperties = {
  fontSize: 11,
  color: textColour.accentDeep,
  fontWeight: 600,
  textDecoration: "none",
  marginLeft: 4,
};

export function UpdateBanner({ version }: { version: string }) {
  const ctx = usePageContext();
  return (
    <div role="region" aria-label="Aggiornamento" style={updateBannerStyle}>
      <CircleArrowDown size={14} color={palette.accentDeep} />
      <span role="status" style={{ fontSize: 12, color: palette.text }}>
        Aggiornamento disponibile: <b>v{version}</b>
      </span>
      <a href={DOWNLOAD_PAGE_URL} target="_blank" rel="noopener" style={downloadLinkStyle}>
        Scarica
      </a>
      <button
        type="button"
        aria-label="Chiudi"
        style={{ ...bareButtonStyle, color: textColour.faint, marginLeft: 4 }}
        onClick={() => {
          // Nothing opened the banner: the focus goes to the list, or the file area without one.
          focusFileArea();
          ctx.set({ availableVersion: null });
        }}
      >
        <X size={12} />
      </button>
    </div>
  );
}

const overlayStyle: CSSProperties = {
  // Drags pass through to the view beneath: an overlay that caught them would, on appearing,
  // raise a drag-leave on the element under the pointer and hide itself at every movement.
  pointerEvents: "none",
  position: "fixed",
  inset: 0,
  zIndex: 999,
  background: palette.dropFill,
  border: `3px dashed ${palette.accent}`,
  borderRadius: 16,
  display: "flex",
  flexDirection: "column",
  alignItems: "center",
  justifyContent: "center",
};

export function DropOverlay() {
  return (
    <div style={overlayStyle}>
      <Upload size={48} color={palette.accentDeep} />
      <p style={{ fontSize: 18, fontWeight: 700, color: palette.text, marginTop: 12 }}>
        Rilascia per caricare
      </p>
    </div>
  );
}
