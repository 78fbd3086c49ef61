// The regions present only while the record asks for them: the new-folder bar, the upload and
// update banners and the drop overlay.
import { CircleArrowDown, Folder, RefreshCw, Upload, X } from "lucide-react";
import { DOWNLOAD_PAGE_URL } from "../config";
import { createFolder } from "../operations/files";
import type { PageContext } from "../state";

export function NewFolderBar({ name, ctx }: { name: string; ctx: PageContext }) {
  return (
    <div style={{ display: "flex", alignItems: "center", gap: 8, padding: "8px 12px" }}>
      <Folder size={16} color="#FCD34D" />
      <input
        type="text"
        placeholder="Nome cartella"
        autoFocus
        value={name}
        style={{ flex: 1, padding: "5px 10px", fontSize: 13 }}
        onChange={(e) => ctx.set({ newFolderName: e.target.value })}
        onKeyDown={(e) => {
          if (e.key === "Enter") void createFolder(ctx);
        }}
      />
      <button type="button" onClick={() => void createFolder(ctx)}>
        Crea
      </button>
      <button
        type="button"
        aria-label="Chiudi"
        style={{ background: "none", border: "none", cursor: "pointer", color: "#999" }}
        onClick={() => ctx.set({ newFolderOpen: false })}
      >
        <X size={14} />
      </button>
    </div>
  );
}

export function UploadBanner({ status }: { status: string }) {
  return (
    <div
      role="status"
      style={{ display: "flex", alignItems: "center", gap: 8, padding: "6px 12px", fontSize: 12 }}
    >
      {/* "spin" is defined in the document's base styles, which carry the page's style nonce. */}
      <RefreshCw size={13} color="#F59E0B" style={{ animation: "spin 1s linear infinite" }} />
      <span>{status}</span>
    </div>
  );
}

export function UpdateBanner({ version, ctx }: { version: string; ctx: PageContext }) {
  return (
    <div
      style={{
        display: "flex",
        alignItems: "center",
        justifyContent: "center",
        gap: 8,
        padding: "8px 12px",
      }}
    >
      <CircleArrowDown size={14} color="#F59E0B" />
      <span style={{ fontSize: 12 }}>
        Aggiornamento disponibile: <b>v{version}</b>
      </span>
      <a
        href={DOWNLOAD_PAGE_URL}
        target="_blank"
        rel="noopener"
        style={{ fontSize: 11, marginLeft: 4 }}
      >
        Scarica
      </a>
      <button
        type="button"
        aria-label="Chiudi"
        style={{
          background: "none",
          border: "none",
          cursor: "pointer",
          color: "#ccc",
          marginLeft: 4,
        }}
        onClick={() => ctx.set({ availableVersion: null })}
      >
        <X size={12} />
      </button>
    </div>
  );
}

export function DropOverlay() {
  return (
    <div
      style={{
        position: "fixed",
        inset: 0,
        zIndex: 999,
        display: "flex",
        flexDirection: "column",
        alignItems: "center",
        justifyContent: "center",
      }}
    >
      <Upload size={48} color="#F59E0B" />
      <p style={{ fontSize: 18, fontWeight: 700, marginTop: 12 }}>Rilascia per caricare</p>
    </div>
  );
}
